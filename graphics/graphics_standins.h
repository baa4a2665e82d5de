// Call records of the graphics stand-ins, for tests of code that calls into graphics before
// that subsystem exists. Goes away with graphics_standins.cpp.
#pragma once

#include <cstdint>

struct GraphicsStandinLog {
  int invalidateScreenRectCalls = 0;
  int32_t lastInvalidateRect[4] = {};  // x, y, width, height
};
extern GraphicsStandinLog gGraphicsStandinLog;
