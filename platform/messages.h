// The main thread's message queue: the engine's window messages (input, close, paint, focus
// and the engine's own user messages) with posting from any thread and sending that blocks
// until the main thread has handled the message.
//
// Window messages are delivered to a window's procedure, set by the engine. A sent message is
// handled inside the main thread's GetMessage/PeekMessage, and inside its lock waits that ask
// for it (lock.h), like a posted one but with the sender waiting for the procedure's result;
// a send from the main thread runs the procedure inline. A send returns 0 without running
// anything once the game has quit or the queue is closed, also when it was already waiting.
#pragma once

#include <cstdint>

namespace plat {

// Message numbers the platform delivers (the Windows-style values the engine's procedures
// switch on; the engine's own user messages start at kMsgUser).
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgActivate = 0x0006;     // wParam 1 activated, 0 deactivated
constexpr uint32_t kMsgSetFocus = 0x0007;
constexpr uint32_t kMsgKillFocus = 0x0008;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgEraseBackground = 0x0014;
constexpr uint32_t kMsgSetCursor = 0x0020;
constexpr uint32_t kMsgKeyDown = 0x0100;      // wParam virtual key; lParam as below
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgChar = 0x0102;
constexpr uint32_t kMsgCommand = 0x0111;
constexpr uint32_t kMsgVScroll = 0x0115;
constexpr uint32_t kMsgMouseMove = 0x0200;    // wParam button flags; lParam client x | y << 16
constexpr uint32_t kMsgLButtonDown = 0x0201;
constexpr uint32_t kMsgLButtonUp = 0x0202;
constexpr uint32_t kMsgRButtonDown = 0x0204;
constexpr uint32_t kMsgRButtonUp = 0x0205;
constexpr uint32_t kMsgMButtonDown = 0x0207;
constexpr uint32_t kMsgMButtonUp = 0x0208;
constexpr uint32_t kMsgMouseWheel = 0x020A;   // wParam delta (120 a notch, up positive) << 16 | buttons
constexpr uint32_t kMsgUser = 0x0400;

// Button flags in the wParam of mouse messages.
constexpr uintptr_t kMouseLeft = 0x0001;
constexpr uintptr_t kMouseRight = 0x0002;
constexpr uintptr_t kMouseShift = 0x0004;
constexpr uintptr_t kMouseControl = 0x0008;
constexpr uintptr_t kMouseMiddle = 0x0010;
constexpr int kWheelNotch = 120;

// Key messages: lParam holds the repeat count (1) in bits 0..15, the scan code in bits 16..23,
// bit 30 set when the key was already down (auto-repeat) and bit 31 set on a key-up.
constexpr intptr_t kKeyWasDown = intptr_t{1} << 30;
constexpr intptr_t kKeyReleased = intptr_t{1} << 31;

// Virtual-key numbers (Windows-style). Letters and digits are their upper-case ASCII codes.
constexpr uint32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkEscape = 0x1B,
                   kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
                   kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
                   kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkNumpad0 = 0x60,
                   kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E,
                   kVkDivide = 0x6F, kVkF1 = 0x70;  // F1..F24 follow in order

inline intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}
inline int PointX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
inline int PointY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// Window ids: the main game window, the full-screen backdrop, the control bar, and the
// presenter's target for presents handed to the main thread (no window: platform/present.h).
enum WindowId : uint32_t {
  kNoWindow = 0,
  kMainWindow = 1,
  kBackdropWindow = 2,
  kControlBarWindow = 3,
  kPresenterTarget = 4,
};

struct WindowMessage {
  uint32_t window = kNoWindow;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;  // NowMs() when queued
};

// A window procedure: returns the message's result (the value a sender receives).
using WindowProcedure = intptr_t (*)(const WindowMessage& msg);

// Main thread. Installs the procedure that handles a window's messages (null: none).
void SetWindowProcedure(uint32_t window, WindowProcedure proc);
WindowProcedure GetWindowProcedure(uint32_t window);

// Main thread. Blocks until a posted message is available (handling sent messages and
// platform events meanwhile). Returns 1 with a message, 0 when the queue was closed (quit),
// -1 on failure.
int GetMessage(WindowMessage* out);
// Main thread, never blocks: 1 with a message (removed when remove is true), else 0.
int PeekMessage(WindowMessage* out, bool remove);
// Main thread: turns key-down messages into character messages where the platform gives one
// (no-op where it does not).
void TranslateMessage(const WindowMessage& msg);
// Main thread: calls the target window's procedure; 0 when it has none.
intptr_t DispatchMessage(const WindowMessage& msg);
// Main thread: installs the routine through which other threads' sends reach DispatchMessage
// (null: DispatchMessage itself), so that the engine handles them under the same lock as
// posted messages.
void SetSendDispatcher(WindowProcedure dispatch);

// Any thread, never blocks. False when the queue is closed.
bool PostMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Any thread. Blocks until the main thread has handled it; 0 when the game quits, the queue
// closes or there is no procedure. On the main thread it runs the procedure inline (0 after
// quit or close, without running it).
intptr_t SendMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Main thread: answers every pending send with 0 and refuses further posts and sends.
void CloseMessageQueue();
// Main thread: while refusing, every pending and new send is answered 0 at once (posts still
// queue). A game restart refuses sends while it stops the old game's threads, so none of them
// waits for the main thread that is waiting for it.
void RefuseSends(bool refuse);
// Tests: reopens the queue and forgets every message, procedure and the send dispatcher.
void ResetMessageQueueForTests();
// Marks the calling thread as the main thread (start-up; tests).
void SetMainThread();
bool IsMainThread();

// Headless backend, tests (any thread): posts an input message as the window system would;
// a mouse message also moves the simulated pointer to its client position.
void InjectInput(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace plat
