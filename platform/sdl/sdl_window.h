// Private to the platform layer: the SDL window behind a window id, for the presenter that
// draws into it. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plat::detail {

// Null when the window has no SDL window (absent, or a record-only window).
SDL_Window* SdlWindow(uint32_t window);

}  // namespace plat::detail
