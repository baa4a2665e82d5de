// The engine's own window message numbers, from the user range up. The messages the platform
// delivers (create, paint, close, cursor, keys, mouse) are numbered in platform/messages.h
// (plat::kMsg...); every poster, sender and window procedure of the engine takes its own
// messages from here.
#pragma once

#include <cstdint>

#include "platform/messages.h"

// Start of the user range, where the engine's own messages begin.
constexpr uint32_t MsgUser = plat::kMsgUser;

// Sent: leave the exclusive display mode if it is active, then enter full screen.
constexpr uint32_t MsgLeaveExclusiveAndEnterFullScreen = MsgUser + 15;
// Sent: enter full screen.
constexpr uint32_t MsgEnterFullScreen = MsgUser + 16;
// Sent by the expression language's Message(): wParam points to the message box request.
constexpr uint32_t MsgScriptMessageBox = MsgUser + 17;
// Posted or sent: switch between window and full screen; wParam the wanted mode.
constexpr uint32_t MsgSwitchScreenMode = MsgUser + 18;
// Posted to the main window only so that the main loop's wait for a message returns and the
// loop looks at QuitFlag and EngineState at once (quit, restart, load). No procedure acts on
// it; the default handling ignores it.
constexpr uint32_t MsgEngineWake = MsgUser + 32;

// Posted to the main window when a second start of the game knocked on the single-instance
// lock: the main window comes to the front.
constexpr uint32_t MsgRaiseWindow = MsgUser + 33;

// The command identifier posted with the command message when WindowFullLock is set while
// the window is full screen; no procedure of the engine handles it.
constexpr uint32_t CommandWindowFullLock = 0x8010;
