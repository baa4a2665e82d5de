/*
 * Finds, watches and drives windows through plain Xlib requests. Searches walk the window tree
 * from the root and keep viewable windows whose title, and process if one is given, match; waiting
 * repeats that search until a deadline. The driving functions send a close message, raise a
 * covering window or fake a key press, and flush or sync so that the request does not linger in
 * Xlib's buffer. X errors are swallowed, so a request on a vanished window shows up only as a
 * failed status.
 */
#include "tests/e2e/x11_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Xlib's default handler ends the process on an error such as BadWindow; returning from this one
// lets the test go on.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string WindowTitle(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length 1024 counts 32-bit units, so at most 4096 bytes of title are read. A missing
  // property or another type falls through to WM_NAME.
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data && type == utf8 && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  // Freed outside the branch above, since data can be set even when the format did not match.
  if (data) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Gives 0 when the property is missing or malformed, which never equals the nonzero pid Collect
// compares with.
long WindowPid(Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    pid = *reinterpret_cast<const long*>(data);  // format-32 items come as longs
  }
  if (data) XFree(data);
  return pid;
}

// Visits each window before its children and descends whether or not it matched, because a window
// manager may wrap a titled window in a frame of its own.
void Collect(Display* d, Window w, const std::string& title, long pid, std::vector<Window>* out) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    if (WindowViewable(d, children[i]) && WindowTitle(d, children[i]) == title &&
        (pid == 0 || WindowPid(d, children[i]) == pid)) {
      out->push_back(children[i]);
    }
    Collect(d, children[i], title, pid, out);
  }
  if (children) XFree(children);
}

}  // namespace

// The handler is process-wide and goes in before the first connection. A failed open leaves
// display_ null, which the destructor and the bool conversion check.
X11Connection::X11Connection() {
  XSetErrorHandler(IgnoreXError);
  display_ = XOpenDisplay(nullptr);
}

X11Connection::~X11Connection() {
  if (display_) XCloseDisplay(display_);
}

std::vector<Window> FindViewableWindows(Display* d, const std::string& utf8Title, long pid) {
  std::vector<Window> found;
  XSync(d, False);
  Collect(d, DefaultRootWindow(d), utf8Title, pid, &found);
  return found;
}

Window WaitForWindow(Display* d, const std::string& utf8Title, int timeoutMs, long pid,
                     const std::vector<Window>& excluded) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (Window w : FindViewableWindows(d, utf8Title, pid)) {
      bool skip = false;
      for (Window e : excluded) skip = skip || e == w;
      if (!skip) return w;
    }
    // Tested after a search, so a timeout of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool WindowViewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

std::vector<Window> TopLevelStack(Display* d) {
  std::vector<Window> stack;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  XSync(d, False);
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) stack.assign(children, children + n);
  if (children) XFree(children);
  return stack;
}

// XQueryTree lists children bottom first, so a higher index is nearer the top: in {5, 9, 7}, 7 is
// above 5. A window that is not a direct child of the root keeps -1 and gives false.
bool IsAbove(Display* d, Window a, Window b) {
  int ia = -1, ib = -1;
  const std::vector<Window> stack = TopLevelStack(d);
  for (size_t i = 0; i < stack.size(); ++i) {
    if (stack[i] == a) ia = static_cast<int>(i);
    if (stack[i] == b) ib = static_cast<int>(i);
  }
  return ia >= 0 && ib >= 0 && ia > ib;
}

void SendDeleteWindow(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created w.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

// If w is gone, the zeroed attributes give a 100 by 100 window at the origin.
Window CoverWindow(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, a.width > 0 ? a.width : 100,
                                           a.height > 0 ? a.height : 100, 0, 0, 0);
  XMapRaised(d, cover);
  XSync(d, False);
  return cover;
}

bool PressKey(Display* d, Window w, unsigned long keysym) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return false;
  // The keyboard focus is the display's, shared by every test running beside this one: a
  // lock per user keeps another test from moving it between our focus and our key press.
  const std::string lockPath = "/tmp/tvs-e2e-keyboard-" + std::to_string(::getuid()) + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Blocks until the other holder is done; closing the descriptor below releases the lock. If the
  // file could not be opened, the key is pressed without it.
  if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  // Focus follows the pointer where no window manager runs: put both on the window.
  XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  // A keycode names a physical key and no modifier is pressed, so XK_A types the same as XK_a.
  const KeyCode key = XKeysymToKeycode(d, static_cast<KeySym>(keysym));
  XTestFakeKeyEvent(d, key, True, CurrentTime);
  XTestFakeKeyEvent(d, key, False, CurrentTime);
  XSync(d, False);  // the server has delivered both events to the focused window
  if (lockFd >= 0) ::close(lockFd);
  return true;
}
