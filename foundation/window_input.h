// The game window's input handlers (keys, mouse buttons, wheel, moves), called by the window
// procedures on the main thread while UiLock is held. Each takes the message and returns its
// result (0 unless the handler says otherwise).
#pragma once

#include <cstdint>

#include "platform/messages.h"

intptr_t OnKeyDown(const plat::WindowMessage& msg);
intptr_t OnKeyUp(const plat::WindowMessage& msg);
intptr_t OnMouseWheel(const plat::WindowMessage& msg);
intptr_t OnMouseMove(const plat::WindowMessage& msg);
intptr_t OnLeftButtonDown(const plat::WindowMessage& msg);
intptr_t OnLeftButtonUp(const plat::WindowMessage& msg);
intptr_t OnRightButtonDown(const plat::WindowMessage& msg);
intptr_t OnRightButtonUp(const plat::WindowMessage& msg);
