/*
 * Gives the game's windows their behaviour by routing each message to a handler chosen by the
 * engine's current mode. The main window and the control bar have fixed thunks that look up an
 * atomic slot per message, while the backdrop has one procedure for all modes. PumpMessages
 * empties the queue through the old procedure and then installs the one for the requested mode;
 * DispatchSentMessage brings in messages sent by other threads. Both take UiLock, and handlers
 * that touch the scene take SceneLock inside it, so code holding SceneLock must not wait for
 * UiLock. InitWindowPump has to run first, since it connects the thunks.
 */
#include "foundation/window_procs.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cursor.h"
#include "foundation/engine_state.h"
#include "foundation/game_input.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "foundation/window_block.h"
#include "foundation/window_messages.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "platform/quit.h"
#include "platform/window.h"
#include "resources/string_table.h"
#include "scene/scene_services.h"
#include "script/script_vm.h"
#include "script/variables.h"

// Null means no mode is installed yet, and the thunks then answer with DefaultWindowProc. The
// slots are atomic because PumpMessages may set them from a thread other than the one dispatching.
std::atomic<plat::WindowProcedure> MainProcSlot{nullptr};
std::atomic<plat::WindowProcedure> ControlBarProcSlot{nullptr};

namespace {

bool Quitting() { return gSystem.QuitFlag.load() != 0; }

void InvalidateWholeScreen() { InvalidateScreenRect(0, 0, 800, 600); }

// The prompts ask a yes/no question, so they show the question icon.
int AskYesNo(uint32_t textId) {
  char text[512];
  LoadStringText(textId, text, sizeof text);
  return plat::ShowMessageBox(text, gWindow.WindowTitle, plat::BoxButtons::YesNo, plat::BoxIcon::Question);
}

// The button set is the low hex digit of the style and the icon the next one, so style 0x24 gives
// 4, YesNo, here and 0x20, Question, in IconOf. A value outside the cases falls back to a plain Ok
// box.
plat::BoxButtons ButtonsOf(uint32_t style) {
  switch (style & BoxStyleButtonMask) {
    case 1: return plat::BoxButtons::OkCancel;
    case 2: return plat::BoxButtons::AbortRetryIgnore;
    case 3: return plat::BoxButtons::YesNoCancel;
    case 4: return plat::BoxButtons::YesNo;
    case 5: return plat::BoxButtons::RetryCancel;
    default: return plat::BoxButtons::Ok;
  }
}

plat::BoxIcon IconOf(uint32_t style) {
  switch (style & BoxStyleIconMask) {
    case 0x10: return plat::BoxIcon::Error;
    case 0x20: return plat::BoxIcon::Question;
    case 0x30: return plat::BoxIcon::Warning;
    case 0x40: return plat::BoxIcon::Information;
    default: return plat::BoxIcon::None;
  }
}

// Pauses the window movie for a prompt; the state records whether it is paused.
void PauseMovieForPrompt() {
  PauseWindowMovie();
  // If the pause did not take hold, the state is set to stopped, so no other value survives into
  // the prompt.
  if (WindowMovieState.load() != WindowMoviePaused) WindowMovieState = WindowMovieStopped;
}

}  // namespace

intptr_t DefaultWindowProc(const plat::WindowMessage&) { return 0; }

intptr_t MainWndProcThunk(const plat::WindowMessage& msg) {
  // A second start of the game knocked: whatever the mode, the window comes to the front.
  if (msg.message == MsgRaiseWindow) {
    plat::ShowWindow(plat::kMainWindow, true);
    return 0;
  }
  // The slot is read once into a local, so a switch on another thread between the null test and
  // the call cannot change which procedure runs.
  plat::WindowProcedure proc = MainProcSlot.load();
  return proc ? proc(msg) : DefaultWindowProc(msg);
}

intptr_t ControlBarWndProcThunk(const plat::WindowMessage& msg) {
  plat::WindowProcedure proc = ControlBarProcSlot.load();
  return proc ? proc(msg) : DefaultWindowProc(msg);
}

int InitWindowPump() {
  // With both slots empty, messages already queued get the default answer while the pump below
  // drains them; StartupWndProc takes over only after that drain.
  MainProcSlot = nullptr;
  ControlBarProcSlot = nullptr;
  plat::SetWindowProcedure(plat::kMainWindow, MainWndProcThunk);
  plat::SetWindowProcedure(plat::kControlBarWindow, ControlBarWndProcThunk);
  plat::SetWindowProcedure(plat::kBackdropWindow, BackdropWndProc);
  plat::SetSendDispatcher(DispatchSentMessage);
  return PumpMessages(PumpModeStartup);
}

intptr_t DispatchSentMessage(const plat::WindowMessage& msg) {
  // A present takes no engine lock, and its sender may hold SceneLock while a thread that
  // holds UiLock waits for SceneLock: under UiLock it could wait for ever.
  if (msg.window == plat::kPresenterTarget) return plat::DispatchMessage(msg);
  LockGuard uiLock(UiLock);
  // The sender gets 0, the same answer DefaultWindowProc gives, so it cannot tell a refused
  // message from an unhandled one.
  if (!uiLock.owns()) return 0;
  return plat::DispatchMessage(msg);
}

int PumpMessages(int mode) {
  // A main thread already inside a dispatched message re-enters the UiLock it owns.
  LockGuard uiLock(UiLock);
  if (!uiLock.owns()) return 1;  // quitting with the lock held elsewhere: nothing to switch
  plat::WindowMessage msg;
  // Draining comes before the switch so that messages queued under the old mode still meet the old
  // procedure. The sleep follows every message, so a backlog of 50 takes at least about 50 ms,
  // with UiLock held throughout.
  while (plat::PeekMessage(&msg, true)) {
    plat::TranslateMessage(msg);
    plat::DispatchMessage(msg);
    plat::SleepMs(1);
  }
  switch (mode) {
    case PumpModeStartup: MainProcSlot = StartupWndProc; break;
    case PumpModeGame: MainProcSlot = MainWndProc; break;
    case PumpModeMovie: MainProcSlot = MovieWndProc; break;
    // Any number without a case of its own, such as 2, is treated as busy too.
    default: MainProcSlot = BusyWndProc; break;
  }
  // Busy mode leaves the control bar's slot alone. The three other modes all set BusyWndProc, so
  // once one of them has run the control bar keeps that procedure until InitWindowPump clears it.
  if (mode == PumpModeStartup || mode == PumpModeGame || mode == PumpModeMovie) ControlBarProcSlot = BusyWndProc;
  return 1;
}

intptr_t StartupWndProc(const plat::WindowMessage& msg) {
  // Once QuitFlag is set, the four switchable procedures answer everything with 0, so no handler
  // starts new work or waits for a lock during shutdown.
  if (Quitting()) return DefaultWindowProc(msg);
  switch (msg.message) {
    case plat::kMsgCreate: return OnCreate();
    // Closing is swallowed here, as in BusyWndProc; only the game and movie modes act on it.
    case plat::kMsgClose: return 0;
    case plat::kMsgSetCursor: return OnSetCursor();
    case MsgSwitchScreenMode: return SwitchScreenMode(msg);
    default: return DefaultWindowProc(msg);
  }
}

intptr_t MainWndProc(const plat::WindowMessage& msg) {
  if (Quitting()) return DefaultWindowProc(msg);
  switch (msg.message) {
    case plat::kMsgCreate: return OnCreate();
    case plat::kMsgActivate: return 0;
    case plat::kMsgPaint: return OnPaint(msg);
    case plat::kMsgClose: return OnClose();
    case plat::kMsgSetCursor: return OnSetCursor();
    case plat::kMsgKeyDown: return OnKeyDown(msg);
    case plat::kMsgKeyUp: return OnKeyUp(msg);
    case plat::kMsgCommand: return 0;
    case plat::kMsgVScroll:
    case plat::kMsgMouseWheel: return OnMouseWheel(msg);
    case plat::kMsgMouseMove: return OnMouseMove(msg);
    case plat::kMsgLButtonDown: return OnLeftButtonDown(msg);
    case plat::kMsgLButtonUp: return OnLeftButtonUp(msg);
    case plat::kMsgRButtonDown: return OnRightButtonDown(msg);
    case plat::kMsgRButtonUp: return OnRightButtonUp(msg);
    // This platform has no exclusive display mode to leave first.
    case MsgLeaveExclusiveAndEnterFullScreen:
    case MsgEnterFullScreen: {
      // Under the pump UiLock is already held here, which fixes the order UiLock, then SceneLock.
      // If SceneLock is not obtained, the switch is skipped and the message still counts as
      // handled.
      SceneLockGuard sceneLock(SceneLock);
      if (sceneLock.owns()) EnterFullScreen();
      return 0;
    }
    case MsgScriptMessageBox: return ScriptMessageBox(msg);
    case MsgSwitchScreenMode: return SwitchScreenMode(msg);
    default: return DefaultWindowProc(msg);
  }
}

intptr_t MovieWndProc(const plat::WindowMessage& msg) {
  if (Quitting()) return DefaultWindowProc(msg);
  switch (msg.message) {
    case plat::kMsgCreate: return OnCreate();
    case plat::kMsgEraseBackground: return 0;
    case plat::kMsgClose: return ConfirmQuitDuringMovie();
    // Return is the only key that acts during a movie. ConfirmMovieSkipByKey tests for itself
    // whether skipping is allowed, whereas for a click the test is made here, and BreakPlayMovie
    // opens the way for the key only.
    case plat::kMsgKeyDown: return msg.wParam == plat::kVkReturn ? ConfirmMovieSkipByKey() : 0;
    case plat::kMsgCommand: return 0;
    case plat::kMsgLButtonDown: return MovieSkippable.load() ? ConfirmMovieSkipByClick() : 0;
    default: return DefaultWindowProc(msg);
  }
}

// Serves both the main window and the control bar. Mouse moves and right-button releases still
// reach their handlers, so a right button pressed before the switch to busy does not lose its
// release.
intptr_t BusyWndProc(const plat::WindowMessage& msg) {
  if (Quitting()) return DefaultWindowProc(msg);
  switch (msg.message) {
    case plat::kMsgClose: return 0;
    case plat::kMsgMouseMove: return OnMouseMove(msg);
    case plat::kMsgRButtonUp: return OnRightButtonUp(msg);
    default: return DefaultWindowProc(msg);
  }
}

intptr_t BackdropWndProc(const plat::WindowMessage& msg) {
  switch (msg.message) {
    case plat::kMsgDestroy:
      plat::DestroyWindow(msg.window);
      return 0;
    case plat::kMsgActivate:
      // A nonzero wParam means the backdrop is being activated; the main window is shown again so
      // that it does not stay behind the backdrop.
      if (msg.wParam != 0 && gWindow.MainWindow) plat::ShowWindow(gWindow.MainWindow, true);
      return 0;
    case plat::kMsgPaint:
      // The border area around the picture is the presenter's to keep black.
      return 0;
    default: return DefaultWindowProc(msg);
  }
}

intptr_t OnCreate() {
  if (gWindow.MainWindow) plat::ShowWindow(gWindow.MainWindow, true);
  return 0;
}

intptr_t OnPaint(const plat::WindowMessage&) {
  const uint32_t state = gSystem.EngineState.load();
  // Outside these two states the handler presents the picture itself, provided a Present function
  // is installed. Within them it paints black at once and only marks the screen dirty, leaving the
  // drawing to the render thread.
  if (state != StateRunning && state != StateSystemScreen) {
    InvalidateWholeScreen();
    if (PresentFunctions.Present) PresentFunctions.Present();
    return 0;
  }
  PaintBlack();
  SceneLockGuard sceneLock(SceneLock);
  if (sceneLock.owns()) InvalidateWholeScreen();  // the render thread draws it in its next frame
  return 0;
}

intptr_t OnClose() {
  // The variable and the input event are set before any early return, so scripts can notice the
  // close request even when nothing else comes of it.
  SetVariableNumber("$SYSTEM_buttondown_close", 1.0);
  SetInputEvent(InputAny, 1);
  if (gSystem.EngineState.load() != StateRunning) {
    plat::SleepMs(100);
    return 0;
  }
  // A close during skip mode only ends the skipping; it takes another close to reach the script or
  // quit step below.
  if (gSystem.SkipMode.load()) {
    SetSkipMode(0);
    return 0;
  }
  char closeScript[ScriptNameSize];
  // A configured close script takes the place of quitting, so the decision is then left to that
  // script. RequestQuit is called directly only when no name is found.
  if (GetScriptName(ScriptNameClose, closeScript, sizeof closeScript)) {
    BeginIntrudeScript(closeScript, nullptr);
  } else {
    RequestQuit();
  }
  plat::SleepMs(100);
  return 0;
}

intptr_t OnSetCursor() {
  ApplyCursor();
  return 0;
}

// Returns the length without the terminator. With capacity 4, the text a, backslash, n, b becomes
// a, line feed, b and the terminator, and 3 is returned; with capacity 3 the b is dropped and the
// result is 2.
size_t ExpandLineBreaks(char* dest, size_t capacity, const char* text) {
  if (!dest || capacity == 0) return 0;
  size_t out = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    // A lead byte directly before the terminator fails the p[1] test and is copied as a single
    // byte, so p does not step over the end of the text.
    if (IsSjisLeadByte(*p) && p[1]) {
      // A two-byte character is copied whole (its second byte may look like a backslash).
      if (out + 2 >= capacity) break;
      dest[out++] = static_cast<char>(p[0]);
      dest[out++] = static_cast<char>(p[1]);
      p += 2;
      continue;
    }
    if (out + 1 >= capacity) break;
    if (p[0] == '\\' && p[1] == 'n') {
      dest[out++] = '\n';
      p += 2;
      continue;
    }
    dest[out++] = static_cast<char>(*p++);
  }
  dest[out] = 0;
  return out;
}

intptr_t ScriptMessageBox(const plat::WindowMessage& msg) {
  // wParam carries an address, so the sender must keep the record alive until the message returns,
  // which sending does and posting would not. The return value hands the player's choice back to
  // it.
  const auto* request = reinterpret_cast<const MessageBoxRequest*>(msg.wParam);
  if (!request) return 0;
  char caption[sizeof request->caption];
  CopyTextBoundedN(caption, sizeof caption, request->caption, sizeof request->caption);
  char text[sizeof request->text];
  CopyTextBoundedN(text, sizeof text, request->text, sizeof request->text);
  // Expansion never lengthens the text, so a buffer of the same size as the request's text field
  // holds any result uncut.
  static char expanded[10240];  // main thread only
  ExpandLineBreaks(expanded, sizeof expanded, text);
  // Only the button set and the icon of the script's style reach the platform's box.
  return plat::ShowMessageBox(expanded, caption, ButtonsOf(request->style), IconOf(request->style));
}

intptr_t SwitchScreenMode(const plat::WindowMessage& msg) {
  SceneLockGuard sceneLock(SceneLock);
  if (!sceneLock.owns()) return 0;
  const bool full = gWindow.FullScreen.load() != 0;
  bool changed = false;
  // Requests that match the current state do nothing: relayout and windowed need full screen to be
  // on, and full screen needs it off and WindowFullLock clear.
  switch (msg.wParam) {
    case ScreenModeRelayout:
      if (full) changed = EnterFullScreen() != 0;
      break;
    case ScreenModeFullScreen:
      if (!full && !gSystem.WindowFullLock.load()) changed = EnterFullScreen() != 0;
      break;
    case ScreenModeWindowed:
      if (full) changed = EnterWindowedMode() != 0;
      break;
    default: break;
  }
  // Runs only after a switch that reported success, and still under SceneLock.
  if (changed) {
    ResumeObjectTimers(0);
    InvalidateWholeScreen();
  }
  return 0;
}

intptr_t ConfirmMovieSkipByClick() {
  PauseMovieForPrompt();
  if (AskYesNo(StringStopMoviePrompt) == plat::kBoxYes) {
    StopWindowMovie();
    WindowMovieState = WindowMovieStopped;
  } else {
    RunWindowMovie();
  }
  return 0;
}

intptr_t ConfirmMovieSkipByKey() {
  if (!MovieSkippable.load() && !gSystem.BreakPlayMovie.load()) return 0;
  PauseWindowMovie();
  if (AskYesNo(StringStopMoviePrompt) == plat::kBoxYes) {
    StopWindowMovie();
  } else {
    RunWindowMovie();
  }
  return 0;
}

// Offered whether or not the movie may be skipped. On yes the movie is stopped and its state
// recorded before quitting is requested; on no it runs on.
intptr_t ConfirmQuitDuringMovie() {
  PauseMovieForPrompt();
  if (AskYesNo(StringQuitPrompt) == plat::kBoxYes) {
    StopWindowMovie();
    WindowMovieState = WindowMovieStopped;
    RequestQuit();
  } else {
    RunWindowMovie();
  }
  return 0;
}
