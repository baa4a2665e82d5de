// Looking at and driving the X display from the whole-program tests, as a window manager and
// a player would: finding top-level windows by title, asking a window to close, stacking
// order, and key presses through the XTest extension.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// One connection to $DISPLAY. X errors (a window that went away between two requests) are
// counted, never fatal.
class X11Connection {
 public:
  X11Connection();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* display() const { return display_; }
  explicit operator bool() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
};

// Every window whose title (_NET_WM_NAME, else WM_NAME) is utf8Title and that is mapped and
// viewable, in stacking order from the bottom. With a pid, only the windows of that process
// (by _NET_WM_PID), so that tests running side by side on one display never see each other's.
std::vector<Window> FindViewableWindows(Display* d, const std::string& utf8Title, long pid = 0);
// Polls until a viewable window with the title (of the process, with a pid) other than the
// excluded ones exists; 0 after timeoutMs.
Window WaitForWindow(Display* d, const std::string& utf8Title, int timeoutMs, long pid = 0,
                     const std::vector<Window>& excluded = {});
bool WindowViewable(Display* d, Window w);
// The top-level windows (children of the root) in stacking order, bottom first.
std::vector<Window> TopLevelStack(Display* d);
// True when a sits above b among the top-level windows.
bool IsAbove(Display* d, Window a, Window b);

// Sends WM_DELETE_WINDOW as a window manager does when the close box is clicked.
void SendDeleteWindow(Display* d, Window w);
// A plain window of the test's own covering the same place as w, mapped and raised on top.
Window CoverWindow(Display* d, Window w);
// Gives w the keyboard focus and presses and releases the key (an XK_ keysym) through XTest;
// false when the display has no XTest.
bool PressKey(Display* d, Window w, unsigned long keysym);
