/*
 * Keeps the wanted cursor shape in one shared atomic id and converts pointer positions between
 * screen and game space. A chosen id is stored first, then a posted message leads to its being
 * read back and shown. The two position functions are inverse mappings, so a change to the frame
 * or scale arithmetic in one needs its mirror in the other.
 */
#include "foundation/cursor.h"

#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "platform/messages.h"

CursorState gCursorState;
std::atomic<CursorState*> CursorStatePtr{nullptr};

int InitCursorState(CursorState* record) {
  if (!record) return 0;
  record->cursorId = plat::kCursorArrow;
  // Published after the id is set, so a thread that sees the pointer finds the arrow.
  CursorStatePtr = record;
  return 1;
}

uint32_t GetCursorId() {
  CursorState* state = CursorStatePtr.load();
  return state ? state->cursorId.load() : plat::kCursorArrow;
}

void ChooseCursor(uint32_t cursorId) {
  CursorState* state = CursorStatePtr.load();
  if (!state) return;
  // Stored before the post, so the handler reads the new id.
  state->cursorId = cursorId;
  plat::PostMessage(plat::kMainWindow, plat::kMsgSetCursor, 0, 0);
}

void ApplyCursor() { plat::SetCursorShape(GetCursorId()); }

void GetGameCursorPos(uint32_t window, int32_t* outX, int32_t* outY) {
  plat::Rect rect;
  int cx = 0, cy = 0;
  plat::GetWindowRect(window, &rect);
  plat::GetCursorPos(&cx, &cy);
  const plat::FrameMetrics f = plat::GetFrameMetrics();
  int32_t x = cx - rect.left - f.frameX;
  int32_t y = cy - rect.top - f.caption - f.frameY;
  // Full screen adds the frame back, leaving the plain offset from the window's corner.
  if (window != plat::kControlBarWindow && gWindow.FullScreen.load()) {
    x += f.frameX;
    y += f.caption + f.frameY;
    if (gSystem.AspectFixedMode.load()) {
      const plat::Rect d = gWindow.DisplayRect;
      // An empty rectangle would divide by zero; x and y then stay unscaled.
      if (d.right > 0 && d.bottom > 0) {
        // With d.right 1600, x = 101 gives 50.5 + 0.5 = 51.
        x = static_cast<int32_t>(800.0 / d.right * x + 0.5);
        y = static_cast<int32_t>(600.0 / d.bottom * y + 0.5);
      }
    }
  }
  if (outX) *outX = x;
  if (outY) *outY = y;
}

void SetGameCursorPos(uint32_t window, int32_t x, int32_t y) {
  plat::Rect rect;
  plat::GetWindowRect(window, &rect);
  const plat::FrameMetrics f = plat::GetFrameMetrics();
  int32_t sx = x + rect.left + f.frameX;
  int32_t sy = y + rect.top + f.frameY + f.caption;
  if (gWindow.FullScreen.load()) {
    sx -= f.frameX;
    sy -= f.caption + f.frameY;
    if (gSystem.AspectFixedMode.load()) {
      const plat::Rect d = gWindow.DisplayRect;
      // Replaces the sum above, since only x is scaled, not rect.left: 1600 wide, x = 51 gives
      // rect.left + 102.
      sx = rect.left + static_cast<int32_t>(d.right / 800.0 * x);
      sy = rect.top + static_cast<int32_t>(d.bottom / 600.0 * y);
    }
  }
  plat::SetCursorPos(sx, sy);
}

void RefreshCursorPos(uint32_t window) {
  int32_t x = 0, y = 0;
  GetGameCursorPos(window, &x, &y);
  SetGameCursorPos(window, x, y);
}
