// Private to the platform layer: the table a presenter backend fills. Every entry runs on the
// main thread; the core has clamped the area to the picture and checked it is not empty.
#pragma once

#include <cstdint>

#include "platform/present.h"

namespace plat::detail {

struct PresentBackend {
  // A width x height picture, black. False when it cannot be made.
  bool (*open)(uint32_t window, int width, int height);
  void (*close)();
  // Copies the area of pixels (pitch pixels a row) into the picture and shows the picture.
  void (*show)(const uint32_t* pixels, int pitch, const Rect& area);
  void (*setFilter)(PresentFilter filter);
};

const PresentBackend& HeadlessPresentBackend();
const PresentBackend& SdlPresentBackend();

// Main thread: closes the presenter when it is open on the window (the window is going).
void ClosePresenterOn(uint32_t window);

}  // namespace plat::detail
