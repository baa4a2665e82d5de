// Call records of the graphics stand-ins, for tests of code that calls into graphics before
// that subsystem exists. Goes away with graphics_standins.cpp.
#pragma once

#include <cstdint>

struct Sprite;

struct GraphicsStandinLog {
  int invalidateScreenRectCalls = 0;
  int32_t lastInvalidateRect[4] = {};  // x, y, width, height
  int createSpriteFromFileCalls = 0;
  // When set, CreateSpriteFromFile answers through it (the stand-in itself makes no sprite).
  Sprite* (*spriteFromFileHook)(const char* imageName) = nullptr;
};
extern GraphicsStandinLog gGraphicsStandinLog;
