// The window model and the window services on top of it; the backend (SDL or headless) is
// picked per call from the process's backend choice.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/backend.h"
#include "platform/core/present_internal.h"
#include "platform/core/window_internal.h"
#include "platform/messages.h"
#include "platform/text_convert.h"

namespace plat {
namespace {

// Size of the screen the engine sees while a Switched main window is full screen; the point
// conversions below scale between it and the letterbox.
constexpr int kVirtualWidth = 800;
constexpr int kVirtualHeight = 600;
// Window ids index Model::windows directly, so Record and CreateWindow turn away an id of 4 or
// more before touching the array.
constexpr uint32_t kWindowSlots = 4;
constexpr FrameMetrics kDefaultFrame{3, 3, 19};

// A default record is a free slot. DestroyWindow and a failed create assign WindowRecord{}, which
// clears title, icon and full-screen state in one step.
struct WindowRecord {
  bool exists = false;
  bool shown = false;
  bool fullScreen = false;
  FullScreenKind kind = FullScreenKind::Scaled;
  std::string title;
  IconPicture icon;
  // Client area without the frame, in desktop pixels. Only the main window is given a size; the
  // others keep 0 x 0.
  int clientX = 0, clientY = 0, clientW = 0, clientH = 0;
};

// The mutex guards every other field. It is not recursive, and a backend reports back through the
// ModelSet functions, which take it too, so code here lets go of it before calling a backend.
struct Model {
  std::mutex m;
  int desktopW = 1024, desktopH = 768;
  FrameMetrics frame = kDefaultFrame;
  WindowRecord windows[kWindowSlots];
  int pointerX = 0, pointerY = 0;  // desktop pixels
  uint32_t cursor = kCursorArrow;
};

Model& TheModel() {
  static Model model;
  return model;
}

const detail::WindowBackend& ActiveBackend() {
  return IsHeadless() ? detail::HeadlessWindowBackend() : detail::SdlWindowBackend();
}

// The caller holds the mutex and uses the pointer only while holding it, since another thread may
// clear the slot afterwards. Null for an id out of range or a free slot.
WindowRecord* Record(Model& m, uint32_t window) {
  return window < kWindowSlots && m.windows[window].exists ? &m.windows[window] : nullptr;
}

// The caller holds the model's mutex. The engine sees a virtual 800 x 600 screen while the
// main window emulates a display switch.
bool VirtualScreen(const Model& m) {
  const WindowRecord& main = m.windows[kMainWindow];
  return main.exists && main.fullScreen && main.kind == FullScreenKind::Switched;
}

void ScreenSize(const Model& m, int* w, int* h) {
  if (VirtualScreen(m)) {
    *w = kVirtualWidth;
    *h = kVirtualHeight;
  } else {
    *w = m.desktopW;
    *h = m.desktopH;
  }
}

// The result is in screen coordinates, right and bottom exclusive. For a 1920 x 1080 desktop, a
// Scaled full-screen window gives the letterbox {240, 0, 1680, 1080}, while a Switched one gives
// {0, 0, 800, 600}.
Rect ClientRectLocked(const Model& m, const WindowRecord& r, uint32_t window) {
  if (window == kBackdropWindow) {
    int w, h;
    ScreenSize(m, &w, &h);
    return {0, 0, w, h};
  }
  if (r.fullScreen) {
    if (r.kind == FullScreenKind::Switched) return {0, 0, kVirtualWidth, kVirtualHeight};
    return detail::LetterboxRect(m.desktopW, m.desktopH);
  }
  return {r.clientX, r.clientY, r.clientX + r.clientW, r.clientY + r.clientH};
}

// Desktop pixels to the screen the engine sees, and back.
void DesktopToScreen(const Model& m, int x, int y, int* sx, int* sy) {
  if (!VirtualScreen(m)) {
    *sx = x;
    *sy = y;
    return;
  }
  // Floor keeps points in the left and top bars negative, where a plain cast would pull some to 0.
  // On a 1280 x 768 desktop the letterbox starts at x 128 and is 1024 wide, so x 127 gives
  // floor(-0.78) = -1. An empty letterbox gives 0 instead of dividing by zero.
  const Rect l = detail::LetterboxRect(m.desktopW, m.desktopH);
  const int w = l.right - l.left, h = l.bottom - l.top;
  *sx = w > 0 ? static_cast<int>(std::floor((x - l.left) * double(kVirtualWidth) / w)) : 0;
  *sy = h > 0 ? static_cast<int>(std::floor((y - l.top) * double(kVirtualHeight) / h)) : 0;
}

void ScreenToDesktop(const Model& m, int sx, int sy, int* x, int* y) {
  if (!VirtualScreen(m)) {
    *x = sx;
    *y = sy;
    return;
  }
  // The added 0.5 aims at the middle of the virtual pixel, not its edge. With a letterbox 1024
  // wide at left 0, sx 3 gives floor(3.5 x 1.28) = 4, where the edge alone would give 3.
  const Rect l = detail::LetterboxRect(m.desktopW, m.desktopH);
  *x = l.left + static_cast<int>(std::floor((sx + 0.5) * (l.right - l.left) / kVirtualWidth));
  *y = l.top + static_cast<int>(std::floor((sy + 0.5) * (l.bottom - l.top) / kVirtualHeight));
}

// Centres the outer window, then steps in by the frame to get the client place. With frameX and
// frameY 3 and caption 19, an 800 x 600 client on 1024 x 768 is 806 x 625 outside, so the client
// lands at 109 + 3 = 112 and 71 + 22 = 93. A window larger than the screen gets a negative outer
// corner.
void CentreLocked(Model& m, WindowRecord& r) {
  int w, h;
  ScreenSize(m, &w, &h);
  const int outerW = r.clientW + 2 * m.frame.frameX;
  const int outerH = r.clientH + m.frame.caption + 2 * m.frame.frameY;
  r.clientX = ((w - outerW) >> 1) + m.frame.frameX;
  r.clientY = ((h - outerH) >> 1) + m.frame.caption + m.frame.frameY;
}

}  // namespace

namespace detail {

Rect LetterboxRect(int screenW, int screenH) {
  // The height is settled first, by whichever side is tighter. 1920 x 1080 gives h 1080, w 1440
  // and bars of 240 left and right; 1280 x 1024 gives h 960, w 1280 and bars of 32 above and
  // below.
  int h = std::min(screenH, static_cast<int>(screenW * 0.75));
  int w = static_cast<int>(h * 1.3333333 + 0.5);
  if (w > screenW) w = screenW;
  const int left = (screenW - w) >> 1, top = (screenH - h) >> 1;
  return {left, top, left + w, top + h};
}

void ModelSetDesktop(int width, int height) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  // A size that is not positive in both directions is dropped whole, so the last good desktop size
  // stays in force.
  if (width > 0 && height > 0) {
    m.desktopW = width;
    m.desktopH = height;
  }
}

void ModelSetFrame(FrameMetrics frame) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  m.frame = frame;
}

void ModelSetClientOrigin(uint32_t window, int clientX, int clientY) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  // A place reported during full screen is ignored, so it cannot overwrite the windowed one.
  if (WindowRecord* r = Record(m, window); r && !r->fullScreen) {
    r->clientX = clientX;
    r->clientY = clientY;
  }
}

// Stored unconverted; GetCursorPos converts on reading, so a switch of the virtual screen in
// between still gives the right answer.
void ModelSetPointer(int desktopX, int desktopY) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  m.pointerX = desktopX;
  m.pointerY = desktopY;
}

void ModelDrawableToClient(uint32_t window, int dx, int dy, int* cx, int* cy) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  *cx = dx;
  *cy = dy;
  const WindowRecord* r = Record(m, window);
  // A windowed drawable already starts at the client corner, so the point passes through
  // unchanged, as it does for an unknown window.
  if (!r || !r->fullScreen) return;
  const Rect l = LetterboxRect(m.desktopW, m.desktopH);
  int sx, sy;
  DesktopToScreen(m, dx, dy, &sx, &sy);
  const Rect c = ClientRectLocked(m, *r, window);
  // Scaled only shifts by the letterbox corner, Switched also scales. On 1920 x 1080 the point
  // (960, 540) becomes (720, 540) when Scaled and (400, 300) when Switched. Points in the bars
  // come out negative or past the picture.
  if (r->kind == FullScreenKind::Scaled) {
    *cx = dx - l.left;
    *cy = dy - l.top;
  } else {
    *cx = sx - c.left;
    *cy = sy - c.top;
  }
}

void ModelDrawableToDesktop(uint32_t window, int dx, int dy, int* x, int* y) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  // A full-screen drawable starts at the desktop's corner, so its points are desktop points
  // already.
  if (!r || r->fullScreen) {
    *x = dx;
    *y = dy;
    return;
  }
  *x = r->clientX + dx;
  *y = r->clientY + dy;
}

}  // namespace detail

// False when called off the main thread, for a bad or occupied id, for a main window without a
// positive size, or when the backend fails. A null title counts as empty.
bool CreateWindow(uint32_t window, const char* sjisTitle, int clientWidth, int clientHeight) {
  if (!IsMainThread() || window == kNoWindow || window >= kWindowSlots) return false;
  // CanPlaceWindowBelow answers false, so a control bar is refused here and leaves no record.
  if (window == kControlBarWindow && !CanPlaceWindowBelow()) return false;
  Model& m = TheModel();
  {
    std::lock_guard<std::mutex> g(m.m);
    if (m.windows[window].exists) return false;
  }
  const std::string title = sjisTitle ? sjisTitle : "";
  if (window == kMainWindow) {
    if (clientWidth <= 0 || clientHeight <= 0) return false;
    {
      std::lock_guard<std::mutex> g(m.m);
      WindowRecord& r = m.windows[window];
      r = WindowRecord{};
      r.clientW = clientWidth;
      r.clientH = clientHeight;
      r.title = title;
      CentreLocked(m, r);
      // Must be set before the backend runs: ModelSetClientOrigin goes through Record and would
      // drop the real place of a window that does not exist yet.
      r.exists = true;
    }
    // The backend reports the real place (and frame) into the model once the window exists.
    if (!ActiveBackend().create(window, SjisToUtf8(title), clientWidth, clientHeight)) {
      std::lock_guard<std::mutex> g(m.m);
      m.windows[window] = WindowRecord{};
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord& r = m.windows[window];
    // The main window's record is left as it is, because the backend may have written the real
    // place into it; the other windows live in the model alone and start fresh here.
    if (window != kMainWindow) {
      r = WindowRecord{};
      r.title = title;
    }
    r.exists = true;
  }
  // Sent with the mutex released, so a handler can call the window services without deadlock.
  SendMessage(window, kMsgCreate, 0, 0);
  return true;
}

void DestroyWindow(uint32_t window) {
  Model& m = TheModel();
  {
    std::lock_guard<std::mutex> g(m.m);
    if (!Record(m, window)) return;
    // The record goes first, so other threads see the window as gone before the backend tears it
    // down. A second call finds no record and returns.
    m.windows[window] = WindowRecord{};
  }
  if (window == kMainWindow) {
    detail::ClosePresenterOn(window);  // its renderer goes before the window
    ActiveBackend().destroy(window);
  }
}

bool WindowExists(uint32_t window) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  return Record(m, window) != nullptr;
}

// Neither backend can: SDL cannot place a borderless window relative to a framed one on
// every desktop (some refuse to position windows at all), and headless has no windows.
bool CanPlaceWindowBelow() { return false; }

bool SetWindowTitle(uint32_t window, const char* sjisTitle) {
  Model& m = TheModel();
  const std::string title = sjisTitle ? sjisTitle : "";
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    if (!r) return false;
    r->title = title;
  }
  // The model keeps the title in Shift-JIS; the backend takes UTF-8.
  if (window == kMainWindow) ActiveBackend().setTitle(window, SjisToUtf8(title));
  return true;
}

bool SetWindowIcon(uint32_t window, const IconPicture& icon) {
  // Both sides are widened to size_t before multiplying, so large dimensions do not overflow int.
  // An icon whose pixel count differs from width x height is refused before the model changes.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height)) {
    return false;
  }
  Model& m = TheModel();
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    if (!r) return false;
    // Stored before the backend is asked, so GetWindowIcon returns this icon even when the desktop
    // refuses it and the call gives false.
    r->icon = icon;
  }
  // Only the main window is a real one; the others keep their icon in the model.
  return window != kMainWindow || ActiveBackend().setIcon(window, icon);
}

// Hands out a copy made under the mutex, so the caller may keep it after the window is gone.
IconPicture GetWindowIcon(uint32_t window) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  return r ? r->icon : IconPicture{};
}

std::string GetWindowTitle(uint32_t window) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  return r ? r->title : std::string();
}

void ShowWindow(uint32_t window, bool show) {
  Model& m = TheModel();
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    if (!r) return;
    r->shown = show;
  }
  // For the other windows only the flag in the model changes.
  if (window == kMainWindow) ActiveBackend().show(window, show);
}

bool MoveWindow(uint32_t window, int x, int y) {
  Model& m = TheModel();
  int cx, cy;
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    if (!r || window != kMainWindow) return false;
    if (r->fullScreen) return true;  // a full-screen window keeps its place
    // x and y are the outer corner, while the model and the backend work with the client corner.
    // With frameX and frameY 3 and caption 19, (100, 50) becomes (103, 72).
    r->clientX = cx = x + m.frame.frameX;
    r->clientY = cy = y + m.frame.caption + m.frame.frameY;
  }
  ActiveBackend().move(window, cx, cy);
  return true;
}

void CenterWindow(uint32_t window) {
  Model& m = TheModel();
  int cx, cy;
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    if (!r || window != kMainWindow || r->fullScreen) return;
    CentreLocked(m, *r);
    cx = r->clientX;
    cy = r->clientY;
  }
  ActiveBackend().move(window, cx, cy);
}

bool SetWindowFullScreen(uint32_t window, bool fullScreen, FullScreenKind kind) {
  Model& m = TheModel();
  {
    std::lock_guard<std::mutex> g(m.m);
    if (!Record(m, window) || window != kMainWindow) return false;
  }
  // The backend goes first, so a refusal leaves the model in its old state.
  if (!ActiveBackend().setFullScreen(window, fullScreen)) return false;
  {
    std::lock_guard<std::mutex> g(m.m);
    WindowRecord* r = Record(m, window);
    // Looked up again because the mutex was free during the backend call and the window may have
    // been destroyed meanwhile.
    if (!r) return false;
    r->fullScreen = fullScreen;
    r->kind = kind;
  }
  // Has to follow the update above: CenterWindow does nothing while the record still says full
  // screen, and the centring must measure the desktop, not the virtual screen.
  if (!fullScreen) CenterWindow(window);
  return true;
}

bool IsWindowFullScreen(uint32_t window) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  return r && r->fullScreen;
}

bool GetWindowRect(uint32_t window, Rect* out) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  if (!r || !out) return false;
  Rect c = ClientRectLocked(m, *r, window);
  // Only a windowed main window has a frame to add. A client of {112, 93, 912, 693} with frameX
  // and frameY 3 and caption 19 gives {109, 71, 915, 696}.
  if (window == kMainWindow && !r->fullScreen) {
    c.left -= m.frame.frameX;
    c.right += m.frame.frameX;
    c.top -= m.frame.caption + m.frame.frameY;
    c.bottom += m.frame.frameY;
  }
  *out = c;
  return true;
}

bool GetClientRect(uint32_t window, Rect* out) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  if (!r || !out) return false;
  *out = ClientRectLocked(m, *r, window);
  return true;
}

// Where the picture lies in the window's own pixels. Unlike GetClientRect, a windowed picture
// starts at (0, 0), and a Switched window gives the real letterbox instead of 800 x 600.
bool GetPictureRect(uint32_t window, Rect* out) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  const WindowRecord* r = Record(m, window);
  if (!r || !out) return false;
  if (window == kBackdropWindow) {
    *out = {0, 0, m.desktopW, m.desktopH};
  } else if (r->fullScreen) {
    *out = detail::LetterboxRect(m.desktopW, m.desktopH);
  } else {
    *out = {0, 0, r->clientW, r->clientH};
  }
  return true;
}

bool GetDrawableSize(uint32_t window, int* width, int* height) {
  int w = 0, h = 0;
  // On failure the caller's values stay untouched; either pointer may be null.
  if (!WindowExists(window) || !ActiveBackend().drawableSize(window, &w, &h)) return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

std::string GetNativeWindowTitle(uint32_t window) {
  return WindowExists(window) ? ActiveBackend().nativeTitle(window) : std::string();
}

FrameMetrics GetFrameMetrics() {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  return m.frame;
}

// The real desktop, even while the engine is shown the virtual screen.
void GetDesktopSize(int* width, int* height) {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  if (width) *width = m.desktopW;
  if (height) *height = m.desktopH;
}

void SetCursorShape(uint32_t cursorId) {
  // Any id other than wait or hand falls back to the arrow, and GetCursorShape then reports the
  // arrow.
  if (cursorId != kCursorWait && cursorId != kCursorHand) cursorId = kCursorArrow;
  ActiveBackend().setCursorShape(cursorId);
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  m.cursor = cursorId;
}

uint32_t GetCursorShape() {
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  return m.cursor;
}

bool GetCursorPos(int* x, int* y) {
  if (!x || !y) return false;
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  // Answers from the last position reported to the model, without asking the desktop.
  DesktopToScreen(m, m.pointerX, m.pointerY, x, y);
  return true;
}

bool SetCursorPos(int x, int y) {
  int dx, dy;
  {
    Model& m = TheModel();
    std::lock_guard<std::mutex> g(m.m);
    ScreenToDesktop(m, x, y, &dx, &dy);
  }
  // The model's pointer is not changed here; a backend has ModelSetPointer to report the new
  // place.
  return ActiveBackend().warpPointer(dx, dy);
}

void InjectInput(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A range test, so it relies on the mouse message numbers lying between these two.
  const bool pointerMessage = message >= kMsgMouseMove && message <= kMsgMButtonUp;
  if (pointerMessage) {
    Model& m = TheModel();
    std::lock_guard<std::mutex> g(m.m);
    if (const WindowRecord* r = Record(m, window)) {
      const Rect c = ClientRectLocked(m, *r, window);
      // Client point to screen, then to desktop: with the client at (112, 93), a point of (10, 20)
      // puts the pointer at (122, 113). This comes before the post, so a handler that reads the
      // cursor position already finds it.
      ScreenToDesktop(m, c.left + PointX(lParam), c.top + PointY(lParam), &m.pointerX, &m.pointerY);
    }
  }
  // Posted even when the window is unknown; only the pointer update is skipped then.
  PostMessage(window, message, wParam, lParam);
}

void SetHeadlessDesktop(int width, int height, FrameMetrics frame) {
  // A size that is not positive leaves the desktop as it was, but the frame is still replaced.
  detail::ModelSetDesktop(width, height);
  detail::ModelSetFrame(frame);
}

void ResetWindowsForTests() {
  // Runs before the lock below, because DestroyWindow takes the same mutex itself.
  for (uint32_t w = 1; w < kWindowSlots; ++w) DestroyWindow(w);
  Model& m = TheModel();
  std::lock_guard<std::mutex> g(m.m);
  m.desktopW = 1024;
  m.desktopH = 768;
  m.frame = kDefaultFrame;
  m.pointerX = m.pointerY = 0;
  // Resets the model's value only; the backend is not told.
  m.cursor = kCursorArrow;
}

}  // namespace plat
