// The program's own icons, drawn in program_icons.cpp as rows of palette letters: 107 the
// icon of the game's windows (32 x 32), 108 the small icon of the control bar (16 x 16).
// Any thread.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr uint32_t IconProgram = 107;
constexpr uint32_t IconProgramSmall = 108;

// The picture of icon id (pixels 0xAARRGGBB, rows top-down); false for an id the program
// has no icon for.
bool LoadProgramIcon(uint32_t id, plat::IconPicture* out);
