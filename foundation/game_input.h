// The game window's input handlers: keyboard, mouse buttons, wheel and mouse moves. Each one
// first lets the input end a running mode (skip, auto, hidden message window) or advance a
// text window that waits for a click, then writes the system variables through which scripts
// poll the input ("$SYSTEM_keydown_enter", "$SYSTEM_l_button_down", ...), then sets or
// resets the input events that waiting scripts and the text display wake on. Letters start
// shortcut scripts, Up, Page Up and the wheel open the backlog, Esc asks to close and F1 opens
// the save folder.
//
// Threads: all handlers run on the main thread, called by the window procedures while the
// message step holds UiLock; they take SceneLock around redraws. Their sleeps (100 ms, 500 ms)
// hold the main thread on purpose, so that scripts and the render thread see the variables and
// events before the next input arrives. The two words below are written here and read by the
// select statement and the buttons on other threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/messages.h"

// Clock time of the last key or wheel input that was accepted.
extern std::atomic<uint32_t> LastInputTime;
// 1 while Enter or the left button is held.
extern std::atomic<uint32_t> ConfirmButtonHeld;

// A key-down less than this many ms after LastInputTime is ignored entirely; a wheel input
// event needs more than this many ms.
constexpr uint32_t kInputDebounceMs = 64;

// The trigger the key and wheel handlers give OpenBacklog, and the right button's.
constexpr int kBacklogTriggerKey = 38;
constexpr int kBacklogTriggerRightButton = 516;

// Each takes the message as the window procedure received it and returns its result (0).
intptr_t OnKeyDown(const plat::WindowMessage& msg);
intptr_t OnKeyUp(const plat::WindowMessage& msg);
// The wheel message and the vertical-scroll message; wParam read as a signed 32-bit number,
// above 0 meaning up (away from the player).
intptr_t OnMouseWheel(const plat::WindowMessage& msg);
intptr_t OnLeftButtonDown(const plat::WindowMessage& msg);
intptr_t OnLeftButtonUp(const plat::WindowMessage& msg);
intptr_t OnRightButtonDown(const plat::WindowMessage& msg);
intptr_t OnRightButtonUp(const plat::WindowMessage& msg);
intptr_t OnMouseMove(const plat::WindowMessage& msg);
