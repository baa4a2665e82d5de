// The headless window backend: no window at all. The model in the core keeps the geometry;
// pointer moves simply land.
#include "platform/core/window_internal.h"
#include "platform/text_convert.h"

namespace plat::detail {
namespace {

// Accepts window requests without acting on them, and answers size and title queries from the
// core's model. A pointer warp is the one call that writes to that model.
bool Create(uint32_t, const std::string&, int, int) { return true; }
void Destroy(uint32_t) {}
void SetTitle(uint32_t, const std::string&) {}
bool SetIcon(uint32_t, const IconPicture&) { return true; }
void Show(uint32_t, bool) {}
void Move(uint32_t, int, int) {}
bool SetFullScreen(uint32_t, bool) { return true; }
void SetCursorShape(uint32_t) {}
bool WarpPointer(int x, int y) {
  ModelSetPointer(x, y);
  return true;
}

// Leaves w and h untouched when it returns false. In a window, a picture from left 10 to right 650
// gives width 640.
bool DrawableSize(uint32_t window, int* w, int* h) {
  Rect r;
  if (!GetPictureRect(window, &r)) return false;
  if (IsWindowFullScreen(window)) {
    GetDesktopSize(w, h);
  } else {
    *w = r.right - r.left;
    *h = r.bottom - r.top;
  }
  return true;
}
// SetTitle drops its text, so the title is read from the model and converted from Shift-JIS.
std::string NativeTitle(uint32_t window) { return SjisToUtf8(GetWindowTitle(window)); }

const WindowBackend kHeadless{Create,         Destroy,     SetTitle,     SetIcon,    Show, Move,
                              SetFullScreen,  SetCursorShape, WarpPointer, DrawableSize, NativeTitle};

}  // namespace

const WindowBackend& HeadlessWindowBackend() { return kHeadless; }

}  // namespace plat::detail
