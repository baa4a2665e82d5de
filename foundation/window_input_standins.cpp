// Stand-ins for the game window's input handlers until they exist: a mouse move applies the
// cursor shape, everything else is ignored.
#include "foundation/cursor.h"
#include "foundation/window_input.h"

intptr_t OnKeyDown(const plat::WindowMessage&) { return 0; }
intptr_t OnKeyUp(const plat::WindowMessage&) { return 0; }
intptr_t OnMouseWheel(const plat::WindowMessage&) { return 0; }
intptr_t OnMouseMove(const plat::WindowMessage&) {
  ApplyCursor();
  return 0;
}
intptr_t OnLeftButtonDown(const plat::WindowMessage&) { return 0; }
intptr_t OnLeftButtonUp(const plat::WindowMessage&) { return 0; }
intptr_t OnRightButtonDown(const plat::WindowMessage&) { return 0; }
intptr_t OnRightButtonUp(const plat::WindowMessage&) { return 0; }
