// The mouse cursor: the shape the engine wants shown (any thread chooses it, the main thread
// applies it) and the mapping between screen pixels and the 800 x 600 game space for the
// framed window, the unscaled and the scaled full screen.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window.h"

struct CursorState {
  std::atomic<uint32_t> cursorId{plat::kCursorArrow};  // written by any thread, read by the main one
};

// The engine's one CursorState (start-up hands it to InitCursorState).
extern CursorState gCursorState;
// Null until InitCursorState.
extern std::atomic<CursorState*> CursorStatePtr;

// 1, or 0 for a null record. Start-up.
int InitCursorState(CursorState* record);
// The cursor id; kCursorArrow while there is no CursorState.
uint32_t GetCursorId();
// Any thread: stores the id and posts WM_SETCURSOR to the main window, which applies it. With
// no CursorState nothing is stored or posted.
void ChooseCursor(uint32_t cursorId);
// Main thread: shows the CursorState's shape (WM_SETCURSOR, every mouse move).
void ApplyCursor();

// Any thread. The pointer in game coordinates of the window (no clamping: outside the picture
// the values run beyond 0..799 / 0..599). The control bar skips the full-screen correction.
void GetGameCursorPos(uint32_t window, int32_t* x, int32_t* y);
// Any thread. Moves the pointer to a game position of the window; from another thread the
// move is handed to the main thread, and a move the desktop refuses does nothing.
void SetGameCursorPos(uint32_t window, int32_t x, int32_t y);
// Puts the pointer back on its own game position.
void RefreshCursorPos(uint32_t window);
