// The engine's windows and the mouse pointer. Every window belongs to the main thread; other
// threads may read positions and the pointer. Coordinates are screen pixels: the desktop, or
// - while a full-screen window emulates the 800 x 600 display mode - a virtual 800 x 600
// screen that the picture is scaled onto (so the engine's arithmetic stays that of a real
// display switch).
//
// The SDL backend makes one real window (the main window). Full screen is desktop full screen
// with the picture letter-boxed in it; the backdrop is that window's border area, so the
// backdrop window id exists only as a record. The headless backend makes no window at all
// but keeps the same geometry (a simulated desktop, frame and pointer) for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The frame of a captioned fixed-size window: left/right frame width, bottom frame height and
// the caption (the top edge is caption + frameY).
struct FrameMetrics {
  int32_t frameX = 0;
  int32_t frameY = 0;
  int32_t caption = 0;
};

enum class FullScreenKind {
  Scaled,    // the window covers the desktop's largest centred 4:3 rectangle
  Switched,  // the screen becomes a virtual 800 x 600 display that the window covers
};

// System cursor shapes (their classic resource numbers, which the engine stores).
constexpr uint32_t kCursorArrow = 32512;
constexpr uint32_t kCursorWait = 32514;
constexpr uint32_t kCursorHand = 32649;

// Main thread. Makes the window: kMainWindow a captioned fixed-size window whose client area
// is clientWidth x clientHeight, centred on the desktop and hidden; kBackdropWindow a record
// covering the desktop (no real window). Sends kMsgCreate to the window's procedure before it
// returns. False when the window cannot be made (or already exists, or the id is unknown).
bool CreateWindow(uint32_t window, const char* sjisTitle, int clientWidth, int clientHeight);
// Main thread. Never fails; unknown or absent windows are ignored.
void DestroyWindow(uint32_t window);
// Any thread.
bool WindowExists(uint32_t window);
// Whether the backend can place a second window (the control bar) under the main one.
bool CanPlaceWindowBelow();

// A window icon: width x height pixels, each 0xAARRGGBB, rows top-down.
struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Main thread. The icon the desktop shows for the window (caption, task bar, switcher). False
// without the window, for a picture whose pixels do not match its size, or when the desktop
// refuses it (the window keeps working either way).
bool SetWindowIcon(uint32_t window, const IconPicture& icon);
// Any thread. The icon last set on the window; an empty picture without the window or before
// any was set.
IconPicture GetWindowIcon(uint32_t window);

// Main thread. Title in Shift-JIS (shown in UTF-8). False when the window does not exist.
bool SetWindowTitle(uint32_t window, const char* sjisTitle);
// Any thread. The title as set (Shift-JIS), empty without the window.
std::string GetWindowTitle(uint32_t window);
// Main thread. Shows or hides; show also raises and focuses. No-op without the window.
void ShowWindow(uint32_t window, bool show);
// Main thread. Moves the window (outer top-left) in windowed mode; false without the window.
bool MoveWindow(uint32_t window, int x, int y);
// Main thread. Centres a windowed window on the screen.
void CenterWindow(uint32_t window);

// Main thread. Switches the window to full screen of the given kind, or back to its framed
// client size (centred). False without the window or when the desktop refuses.
bool SetWindowFullScreen(uint32_t window, bool fullScreen, FullScreenKind kind);
// Any thread.
bool IsWindowFullScreen(uint32_t window);

// Any thread. The window's outer rectangle in screen coordinates (full screen: the picture's
// rectangle). False without the window.
bool GetWindowRect(uint32_t window, Rect* out);
// Any thread. The client area in screen coordinates. False without the window.
bool GetClientRect(uint32_t window, Rect* out);
// Any thread. Where the 800 x 600 picture goes inside the window's drawable, in drawable
// pixels (windowed: the whole client area; full screen: the letter-boxed rectangle).
bool GetPictureRect(uint32_t window, Rect* out);
// Main thread. The size of the window's drawable as the desktop made it (SDL: the real
// window; headless: the client size, or the desktop in full screen). False without it.
bool GetDrawableSize(uint32_t window, int* width, int* height);
// Main thread. The title as the desktop shows it, in UTF-8 (empty without the window).
std::string GetNativeWindowTitle(uint32_t window);
// Any thread. The frame of a captioned window (zeros where the desktop draws none).
FrameMetrics GetFrameMetrics();
// Any thread. The desktop size in pixels (not the virtual screen).
void GetDesktopSize(int* width, int* height);

// Main thread. Shows the given system cursor shape over the windows (unknown ids: arrow).
void SetCursorShape(uint32_t cursorId);
// Any thread. The shape last applied (kCursorArrow before any).
uint32_t GetCursorShape();
// Any thread. The pointer in screen coordinates; false when it cannot be read.
bool GetCursorPos(int* x, int* y);
// Any thread, never blocks. Moves the pointer to a screen position; from another thread the
// move is handed to the main thread. A move the desktop refuses does nothing. False when it
// was refused (or, handed over, when the queue is closed).
bool SetCursorPos(int x, int y);

// Headless backend, tests: the simulated desktop size (default 1024 x 768) and frame. Call
// before windows are made.
void SetHeadlessDesktop(int width, int height, FrameMetrics frame);
// Tests: destroys every window and forgets the headless geometry.
void ResetWindowsForTests();

}  // namespace plat
