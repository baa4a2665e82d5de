// The engine's own window message numbers, from the user range up. The messages the platform
// delivers (create, paint, close, cursor, keys, mouse) are numbered in platform/messages.h.
#pragma once

#include <cstdint>

// Start of the user range, where the engine's own messages begin.
constexpr uint32_t MsgUser = 0x0400;

// Sent: leave the exclusive display mode if it is active, then enter full screen.
constexpr uint32_t MsgLeaveExclusiveAndEnterFullScreen = MsgUser + 15;
// Sent: enter full screen.
constexpr uint32_t MsgEnterFullScreen = MsgUser + 16;
// Sent by the expression language's Message(): wParam points to the message box request.
constexpr uint32_t MsgScriptMessageBox = MsgUser + 17;
// Posted or sent: switch between window and full screen; wParam the wanted mode.
constexpr uint32_t MsgSwitchScreenMode = MsgUser + 18;
