// The headless presenter: the window's picture is a block of memory that tests and the
// end-to-end runner read back.
#include <mutex>

#include "platform/core/present_internal.h"

namespace plat {
namespace detail {
namespace {

// Holds one process-wide picture: Open sizes and zeroes it, Show copies an area into it, and the
// functions after the backend table read it out. One mutex covers the picture, its size and the
// present record, so a reader gets a finished present. Open has to come before Show, which writes
// into the buffer Open sized.
struct Shown {
  std::mutex m;
  std::vector<uint32_t> picture;
  int width = 0;
  int height = 0;
  uint32_t presents = 0;
  Rect last;
};

Shown& TheShown() {
  static Shown s;
  return s;
}

bool Open(uint32_t, int width, int height) {
  Shown& s = TheShown();
  std::lock_guard<std::mutex> g(s.m);
  s.picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  s.width = width;
  s.height = height;
  s.presents = 0;
  s.last = Rect{};
  return true;
}

// The present count and last area survive closing; the next Open resets them.
void Close() {
  Shown& s = TheShown();
  std::lock_guard<std::mutex> g(s.m);
  s.picture.clear();
  s.width = s.height = 0;
}

// The area must fit the opened size, as nothing is clipped here. Pitch counts pixels: with pitch
// 640 and width 320, row 2 is read from index 1280 and written at 640.
void Show(const uint32_t* pixels, int pitch, const Rect& area) {
  Shown& s = TheShown();
  std::lock_guard<std::mutex> g(s.m);
  for (int y = area.top; y < area.bottom; ++y) {
    const uint32_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    uint32_t* to = s.picture.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width);
    for (int x = area.left; x < area.right; ++x) to[x] = from[x];
  }
  ++s.presents;
  s.last = area;
}

void SetFilter(PresentFilter) {}

const PresentBackend kHeadless{Open, Close, Show, SetFilter};

}  // namespace

const PresentBackend& HeadlessPresentBackend() { return kHeadless; }

}  // namespace detail

std::vector<uint32_t> ShownPicture(int* width, int* height) {
  detail::Shown& s = detail::TheShown();
  std::lock_guard<std::mutex> g(s.m);
  if (width) *width = s.width;
  if (height) *height = s.height;
  return s.picture;
}

uint32_t ShownPresentCount() {
  detail::Shown& s = detail::TheShown();
  std::lock_guard<std::mutex> g(s.m);
  return s.presents;
}

Rect LastShownArea() {
  detail::Shown& s = detail::TheShown();
  std::lock_guard<std::mutex> g(s.m);
  return s.last;
}

}  // namespace plat
