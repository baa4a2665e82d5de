// The SDL2 window backend: the main window on the main thread, SDL events turned into the
// engine's window messages, and the wake-up of the SDL event loop for messages posted and
// sent from other threads (a user event through SDL's own thread-safe queue).
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/core/queue_internal.h"
#include "platform/core/window_internal.h"
#include "platform/messages.h"
#include "platform/sdl/sdl_window.h"

namespace plat::detail {
namespace {

// Turns SDL events into window messages and keeps the window model in step with the real window.
// Create makes the hidden window and installs kQueue; from then on Poll drains SDL's queue into
// Translate, which updates the model and posts messages through PostFromBackend. Other threads get
// in only through PushUser, whose user event ends a Wait or carries a pointer move. One window
// exists at a time: gMain is null outside Create and Destroy, and the calls that take a window id
// turn away anything but kMainWindow.
SDL_Window* gMain = nullptr;
// Atomic because PushUser reads it on other threads while Create and Destroy write it.
std::atomic<uint32_t> gUserEvent{0};  // 0 until registered; (uint32_t)-1 when SDL refused
constexpr Sint32 kWakeCode = 0;
constexpr Sint32 kWarpCode = 1;
uint32_t gButtons = 0;  // kMouse* flags of the buttons held
// Slot 0 is the arrow, 1 the wait cursor, 2 the hand. SetCursorShape fills a slot on first use and
// Destroy frees them.
SDL_Cursor* gCursors[3] = {};

uint32_t ModifierFlags() {
  const SDL_Keymod mod = SDL_GetModState();
  uint32_t flags = 0;
  if (mod & KMOD_SHIFT) flags |= kMouseShift;
  if (mod & KMOD_CTRL) flags |= kMouseControl;
  return flags;
}

// Letters and digits go by the layout's symbol first, so they follow the player's keyboard: SDLK_c
// gives 'c' - 'a' + 'A' = 'C'. The scancode is the fallback, so a layout without Latin letters
// still yields A to Z by position. Returns 0 for a key with no mapping, which Translate drops.
uint32_t VirtualKey(const SDL_Keysym& key) {
  const SDL_Keycode c = key.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<uint32_t>(c - SDLK_a + 'A');
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<uint32_t>(c);
  const SDL_Scancode s = key.scancode;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<uint32_t>(s - SDL_SCANCODE_A + 'A');
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return kVkF1 + (s - SDL_SCANCODE_F1);
  // SDL's scancodes for F13 to F24 do not follow F12 directly, so they need a range of their own;
  // F13 becomes kVkF1 + 12.
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return kVkF1 + 12 + (s - SDL_SCANCODE_F13);
  // SDL numbers keypad 0 after keypad 9, so it is mapped in the switch below instead.
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return kVkNumpad0 + 1 + (s - SDL_SCANCODE_KP_1);
  switch (s) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kVkControl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kVkMenu;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    case SDL_SCANCODE_PAGEUP: return kVkPrior;
    case SDL_SCANCODE_PAGEDOWN: return kVkNext;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    case SDL_SCANCODE_KP_0: return kVkNumpad0;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_PERIOD: return kVkDecimal;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    default: return 0;
  }
}

// Copies the window's border sizes and position into the model. The third frame value is how much
// thicker the top is than the bottom: top 30 and bottom 4 give 26, and it never drops below 0.
void ReadPlace() {
  if (!gMain) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(gMain, &top, &left, &bottom, &right) == 0) {
    ModelSetFrame({left, bottom, top > bottom ? top - bottom : 0});
  }
  // The position is skipped in full screen, so the model keeps the origin the window had on the
  // desktop.
  if (!(SDL_GetWindowFlags(gMain) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(gMain, &x, &y);
    ModelSetClientOrigin(kMainWindow, x, y);
  }
}

intptr_t ClientPoint(int dx, int dy) {
  int cx, cy;
  ModelDrawableToClient(kMainWindow, dx, dy, &cx, &cy);
  return PackPoint(cx, cy);
}

void TrackPointer(int dx, int dy) {
  int x, y;
  ModelDrawableToDesktop(kMainWindow, dx, dy, &x, &y);
  ModelSetPointer(x, y);
}

uint32_t ButtonFlag(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kMouseLeft;
    case SDL_BUTTON_RIGHT: return kMouseRight;
    case SDL_BUTTON_MIDDLE: return kMouseMiddle;
    default: return 0;
  }
}

// Handles one event. The user event is tested ahead of the switch because its number is assigned
// at run time and cannot be a case label. A wake event needs no action here: its arrival has
// already ended the Wait.
void Translate(const SDL_Event& e) {
  const uint32_t user = gUserEvent.load();
  if (user != 0 && e.type == user) {
    if (e.user.code == kWarpCode && gMain) {
      const intptr_t packed = reinterpret_cast<intptr_t>(e.user.data1);
      // Undoes the packing in WarpPointer: x in the low 32 bits, y in the high ones. The int32_t
      // casts bring back the sign, so 0xFFFFFFFB becomes -5, as on a monitor left of the main one.
      const int x = static_cast<int32_t>(packed & 0xFFFFFFFF), y = static_cast<int32_t>(packed >> 32);
      if (SDL_WarpMouseGlobal(x, y) == 0) ModelSetPointer(x, y);
    }
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      PostFromBackend(kMainWindow, kMsgClose, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (!gMain || e.window.windowID != SDL_GetWindowID(gMain)) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MOVED: ReadPlace(); break;
        case SDL_WINDOWEVENT_EXPOSED: PostFromBackend(kMainWindow, kMsgPaint, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: PostFromBackend(kMainWindow, kMsgClose, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          PostFromBackend(kMainWindow, kMsgActivate, 1, 0);
          PostFromBackend(kMainWindow, kMsgSetFocus, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // A button released while another window has the focus may not be reported here; keeping
          // the flag would make later moves look like drags.
          gButtons = 0;
          PostFromBackend(kMainWindow, kMsgActivate, 0, 0);
          PostFromBackend(kMainWindow, kMsgKillFocus, 0, 0);
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint32_t vk = VirtualKey(e.key.keysym);
      if (vk == 0) break;
      // Repeat count 1 in the low bits and the low byte of SDL's scancode from bit 16: Return,
      // scancode 40, gives 0x00280001. These are SDL's numbers, not the keyboard's hardware codes.
      intptr_t lParam = 1 | (static_cast<intptr_t>(e.key.keysym.scancode & 0xFF) << 16);
      if (e.type == SDL_KEYUP) {
        lParam |= kKeyWasDown | kKeyReleased;
      } else if (e.key.repeat) {
        lParam |= kKeyWasDown;
      }
      PostFromBackend(kMainWindow, e.type == SDL_KEYDOWN ? kMsgKeyDown : kMsgKeyUp, vk, lParam);
      break;
    }
    case SDL_MOUSEMOTION:
      TrackPointer(e.motion.x, e.motion.y);
      PostFromBackend(kMainWindow, kMsgMouseMove, gButtons | ModifierFlags(), ClientPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint32_t flag = ButtonFlag(e.button.button);
      if (!flag) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // Updated before the message is posted, so a press includes its own button in the flags and
      // a release does not.
      gButtons = down ? (gButtons | flag) : (gButtons & ~flag);
      TrackPointer(e.button.x, e.button.y);
      uint32_t message = 0;
      if (flag == kMouseLeft) message = down ? kMsgLButtonDown : kMsgLButtonUp;
      if (flag == kMouseRight) message = down ? kMsgRButtonDown : kMsgRButtonUp;
      if (flag == kMouseMiddle) message = down ? kMsgMButtonDown : kMsgMButtonUp;
      PostFromBackend(kMainWindow, message, gButtons | ModifierFlags(), ClientPoint(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int notches = e.wheel.y;
      // SDL reports a flipped wheel with the sign reversed; this restores the usual direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      const int16_t delta = static_cast<int16_t>(notches * kWheelNotch);
      // The signed distance sits in the upper 16 bits, the button and modifier flags below it.
      const uintptr_t wParam =
          (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | gButtons | ModifierFlags();
      int x = 0, y = 0;
      GetCursorPos(&x, &y);  // wheel messages carry screen coordinates
      PostFromBackend(kMainWindow, kMsgMouseWheel, wParam, PackPoint(x, y));
      break;
    }
    default: break;
  }
}

void Poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
}

// With a null event pointer SDL leaves the event in its queue, so the next Poll still translates
// it.
void Wait(uint32_t timeoutMs) { SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs)); }

// Any thread. False before Create has registered the event type, after Destroy, or when SDL does
// not queue the event. data travels as a bare value and is never dereferenced here.
bool PushUser(Sint32 code, void* data) {
  const uint32_t type = gUserEvent.load();
  if (type == 0 || type == static_cast<uint32_t>(-1)) return false;
  SDL_Event e{};
  e.type = type;
  e.user.code = code;
  e.user.data1 = data;
  return SDL_PushEvent(&e) > 0;
}

void Wake() { PushUser(kWakeCode, nullptr); }

const QueueBackend kQueue{Poll, Wait, Wake};

bool Create(uint32_t window, const std::string& utf8Title, int clientW, int clientH) {
  if (window != kMainWindow || gMain) return false;
  // Otherwise SDL would add SDL_QUIT to the close event of the last window, and one click would
  // post kMsgClose twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The click that brings the window to the front is also delivered as a button press.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  if (gUserEvent.load() == 0) gUserEvent.store(SDL_RegisterEvents(1));
  gMain = SDL_CreateWindow(utf8Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientW, clientH,
                           SDL_WINDOW_HIDDEN);
  if (!gMain) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(gMain), &mode) == 0) ModelSetDesktop(mode.w, mode.h);
  ReadPlace();
  // Installed last, so the queue does not start polling SDL until the window exists.
  SetQueueBackend(&kQueue);
  return true;
}

// The queue backend is detached first so that the queue no longer polls through it, and the
// cursors are freed while SDL is still running. Clearing gUserEvent lets the next Create register
// a new type.
void Destroy(uint32_t window) {
  if (window != kMainWindow || !gMain) return;
  SetQueueBackend(nullptr);
  SDL_DestroyWindow(gMain);
  gMain = nullptr;
  for (SDL_Cursor*& c : gCursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  // The window is the only user of SDL's video and events; shutting them down also releases
  // what the desktop connection (X11, D-Bus) holds.
  gUserEvent.store(0);
  SDL_Quit();
}

void SetTitle(uint32_t window, const std::string& utf8Title) {
  if (window == kMainWindow && gMain) SDL_SetWindowTitle(gMain, utf8Title.c_str());
}

// The surface borrows icon.pixels rather than copying them, and its pitch of width * 4 bytes
// requires rows without padding.
bool SetIcon(uint32_t window, const IconPicture& icon) {
  if (window != kMainWindow || !gMain) return false;
  // SDL copies the pixels into the window's own icon, so the surface may go at once.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  SDL_SetWindowIcon(gMain, surface);
  SDL_FreeSurface(surface);
  return true;
}

void Show(uint32_t window, bool show) {
  if (window != kMainWindow || !gMain) return;
  if (show) {
    SDL_ShowWindow(gMain);
    SDL_RaiseWindow(gMain);
    // The window manager may add borders or choose a place only when the window appears, so what
    // Create read can be out of date.
    ReadPlace();
  } else {
    SDL_HideWindow(gMain);
  }
}

void Move(uint32_t window, int clientX, int clientY) {
  if (window == kMainWindow && gMain) SDL_SetWindowPosition(gMain, clientX, clientY);
}

bool SetFullScreen(uint32_t window, bool fullScreen) {
  if (window != kMainWindow || !gMain) return false;
  return SDL_SetWindowFullscreen(gMain, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

// An id other than wait or hand gets the arrow. If SDL cannot create the shape, the current cursor
// stays.
void SetCursorShape(uint32_t cursorId) {
  if (!gMain) return;
  int index = 0;
  SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
  if (cursorId == kCursorWait) {
    index = 1;
    shape = SDL_SYSTEM_CURSOR_WAIT;
  } else if (cursorId == kCursorHand) {
    index = 2;
    shape = SDL_SYSTEM_CURSOR_HAND;
  }
  if (!gCursors[index]) gCursors[index] = SDL_CreateSystemCursor(shape);
  if (gCursors[index]) SDL_SetCursor(gCursors[index]);
}

// On the main thread the result says whether the pointer moved; on another it says only that the
// request was queued, and the model changes when Translate handles it.
bool WarpPointer(int x, int y) {
  if (IsMainThread()) {
    if (!gMain || SDL_WarpMouseGlobal(x, y) != 0) return false;
    ModelSetPointer(x, y);
    return true;
  }
  // x goes through uint32_t so that a negative value cannot spread its sign bits into y's half: x
  // = -5, y = 10 packs to 0x0000000AFFFFFFFB.
  const intptr_t packed = static_cast<intptr_t>((static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) |
                                                static_cast<uint32_t>(x));
  return PushUser(kWarpCode, reinterpret_cast<void*>(packed));
}

// Gives the size in SDL's window units, the same units as the mouse events. On false, w and h are
// left untouched.
bool DrawableSize(uint32_t window, int* w, int* h) {
  if (window != kMainWindow || !gMain) return false;
  SDL_GetWindowSize(gMain, w, h);
  return true;
}

std::string NativeTitle(uint32_t window) {
  if (window != kMainWindow || !gMain) return std::string();
  const char* title = SDL_GetWindowTitle(gMain);
  return title ? title : "";
}

// Filled by position, so the order must match the members of WindowBackend.
const WindowBackend kSdl{Create,        Destroy,        SetTitle,    SetIcon,      Show, Move,
                         SetFullScreen, SetCursorShape, WarpPointer, DrawableSize, NativeTitle};

}  // namespace

const WindowBackend& SdlWindowBackend() { return kSdl; }

// The pointer is only lent: Destroy ends its life, and before Create or after Destroy the result
// is null.
SDL_Window* SdlWindow(uint32_t window) { return window == kMainWindow ? gMain : nullptr; }

}  // namespace plat::detail
