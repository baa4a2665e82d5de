// The window procedures and the pump. All windows belong to the main thread: its procedures
// run there, under UiLock (the main loop's message step, PumpMessages and the dispatch of sent
// messages take it), and other threads reach them only through posted and sent messages. The main window's procedure is a
// switchable slot, so the engine changes its behaviour between start-up, play, a window movie
// and busy phases.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/messages.h"

// Procedure modes of PumpMessages.
constexpr int PumpModeBusy = 0;
constexpr int PumpModeStartup = 1;
constexpr int PumpModeGame = 3;
constexpr int PumpModeMovie = 4;

extern std::atomic<plat::WindowProcedure> MainProcSlot;
extern std::atomic<plat::WindowProcedure> ControlBarProcSlot;

// Clears both slots, installs the class procedures and the send dispatcher and runs
// PumpMessages(1). 1. Main thread.
int InitWindowPump();
// Main thread: hands a message another thread sent to its procedure under UiLock, as posted
// messages are dispatched; 0 without running it when UiLock cannot be had (quitting).
intptr_t DispatchSentMessage(const plat::WindowMessage& msg);
// Any thread: drains the main window's messages (only the main thread finds any) and sets
// the slots for the mode. 1.
int PumpMessages(int mode);

// The class procedures: forward to the slots.
intptr_t MainWndProcThunk(const plat::WindowMessage& msg);
intptr_t ControlBarWndProcThunk(const plat::WindowMessage& msg);

intptr_t StartupWndProc(const plat::WindowMessage& msg);
intptr_t MainWndProc(const plat::WindowMessage& msg);
intptr_t MovieWndProc(const plat::WindowMessage& msg);
intptr_t BusyWndProc(const plat::WindowMessage& msg);
intptr_t BackdropWndProc(const plat::WindowMessage& msg);
// What a message does that no procedure handles.
intptr_t DefaultWindowProc(const plat::WindowMessage& msg);

intptr_t OnCreate();
intptr_t OnPaint(const plat::WindowMessage& msg);
intptr_t OnClose();
intptr_t OnSetCursor();
intptr_t ScriptMessageBox(const plat::WindowMessage& msg);
intptr_t SwitchScreenMode(const plat::WindowMessage& msg);
intptr_t ConfirmMovieSkipByClick();
intptr_t ConfirmMovieSkipByKey();
intptr_t ConfirmQuitDuringMovie();

// The request record of the expression language's Message(): the style flags, the caption
// and the text, sent with WM_USER+17 (wParam its address).
struct MessageBoxRequest {
  uint32_t style = 0;
  char caption[512] = {};
  char text[10240] = {};  // the message box's text limit
};

// Message-box style bits a script may pass (the classic values); only the button set and the
// icon are used.
constexpr uint32_t BoxStyleButtonMask = 0x0000000F;
constexpr uint32_t BoxStyleIconMask = 0x000000F0;

// Copies text into dest (capacity bytes) turning every backslash-"n" into a line feed; cut at
// the limit without splitting a two-byte character. Returns the bytes written.
size_t ExpandLineBreaks(char* dest, size_t capacity, const char* text);
