// The window procedures on the headless backend: the pump modes, closing, the script message
// box and the movie prompts.
#include <gtest/gtest.h>

#include "foundation/bounded_text.h"
#include "foundation/control_bar.h"
#include "foundation/system_ini.h"
#include "foundation/window_messages.h"
#include "media/media_services.h"
#include "script/script_vm.h"
#include "script/variables.h"
#include "tests/support/window_fixture.h"

namespace {

// Returns what the window procedure answered; the message has been fully handled by then.
intptr_t Send(uint32_t message, uintptr_t wParam = 0) {
  return plat::SendMessage(plat::kMainWindow, message, wParam, 0);
}

// PumpMessages chooses the window procedures by its mode. Mode 7 gets BusyWndProc for the main
// window just as PumpModeBusy does, but leaves the control bar's slot alone.
TEST(WindowProcs, PumpModesSwitchTheSlots) {
  HeadlessWindow window;
  struct Case {
    int mode;
    plat::WindowProcedure main;
  } cases[] = {{PumpModeStartup, StartupWndProc}, {PumpModeGame, MainWndProc},
               {PumpModeMovie, MovieWndProc},     {PumpModeBusy, BusyWndProc},
               {7, BusyWndProc}};
  for (const Case& c : cases) {
    // Cleared before each call, so a mode that doesn't set the slot leaves null and isn't mistaken
    // for one that does.
    ControlBarProcSlot = nullptr;
    PumpMessages(c.mode);
    EXPECT_EQ(MainProcSlot.load(), c.main) << c.mode;
    const bool setsBar = c.mode == 1 || c.mode == 3 || c.mode == 4;
    EXPECT_EQ(ControlBarProcSlot.load(), setsBar ? BusyWndProc : nullptr) << c.mode;
  }
}

// Posting only queues the request; the switch to full screen happens inside PumpMessages, when the
// message is dispatched.
TEST(WindowProcs, PumpDispatchesWhatIsQueued) {
  HeadlessWindow window(1024, 768, PumpModeGame);
  gSystem.AspectFixedMode = 1;
  plat::PostMessage(plat::kMainWindow, MsgSwitchScreenMode, ScreenModeFullScreen, 0);
  PumpMessages(PumpModeGame);
  EXPECT_EQ(gWindow.FullScreen.load(), 1u);
}

// What a close does depends on the state first, then on skip mode, then on the close script. While
// running, an active skip uses up the close: it ends and the game goes on. Without skip, a close
// script is requested in place of quitting. In the loading and system screen states the close
// changes neither the quit flag nor skip mode.
TEST(WindowProcs, CloseDuringPlayQuitsOrStartsTheCloseScriptOrEndsSkip) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t skip;
    const char* closeScript;
    bool quits;
    uint32_t skipAfter;
  } cases[] = {
      {"play quits", StateRunning, 0, "", true, 0},
      {"close script instead", StateRunning, 0, "close.txt", false, 0},
      {"skip ends, nothing else", StateRunning, 1, "", false, 0},
      {"loading ignores it", StateLoading, 0, "", false, 0},
      {"system screen ignores it", StateSystemScreen, 1, "", false, 1},
  };
  for (const Case& c : cases) {
    HeadlessWindow window;
    gSystem.EngineState = c.state;
    gSystem.SkipMode = c.skip;
    SetCloseScript(c.closeScript);
    // Emptied for each row, so that a script requested by an earlier row can't be taken for this
    // one's.
    ResetIntrudeRequestLog();
    Send(plat::kMsgClose);
    EXPECT_EQ(GetIntrudeRequestLog().script, c.closeScript[0] && c.state == StateRunning && !c.skip ? c.closeScript : "")
        << c.name;
    EXPECT_EQ(gSystem.QuitFlag.load() != 0, c.quits) << c.name;
    EXPECT_EQ(gSystem.SkipMode.load(), c.skipAfter) << c.name;
    // The close is recorded in the variable in every row, even where the state ignores it, so a
    // script can still see it.
    EXPECT_EQ(GetVariableNumber("$SYSTEM_buttondown_close", 0), 1.0) << c.name;
    EXPECT_TRUE(plat::WindowExists(plat::kMainWindow)) << c.name;  // close never destroys it
  }
  // These are globals that outlive the window, so they are put back for the tests that follow.
  gSystem.EngineState = 0;
  gSystem.SkipMode = 0;
  SetCloseScript(nullptr);
}

// The engine state is the one in which a close quits during play, so here only the pump mode holds
// the quit back.
TEST(WindowProcs, CloseIsIgnoredInStartupAndBusyModes) {
  for (int mode : {PumpModeStartup, PumpModeBusy}) {
    HeadlessWindow window(1024, 768, mode);
    gSystem.EngineState = StateRunning;
    Send(plat::kMsgClose);
    EXPECT_EQ(gSystem.QuitFlag.load(), 0u) << mode;
  }
  gSystem.EngineState = 0;
}

// The caption and text go through a request block, and the button chosen in the box comes back as
// the result of the message.
TEST(ScriptMessageBox, LineBreaksAndOnlyButtonsAndIconReachTheBox) {
  HeadlessWindow window;
  plat::SetHeadlessBoxPolicy([](const plat::ShownBox&) { return plat::kBoxNo; });
  MessageBoxRequest request;
  request.style = 0x00040000 | 0x00001000 | 0x20 | 4;  // topmost, system-modal, question, yes/no
  CopyTextField(request.caption, "Cap");
  // The text holds a backslash and an n as two characters, which become one line break; the
  // backslash before x stays as written.
  CopyTextField(request.text, "one\\ntwo \\x");
  // The message carries only the address of the local request. That works because the send doesn't
  // return before the box has been answered; a posted message would outlive it.
  EXPECT_EQ(Send(MsgScriptMessageBox, reinterpret_cast<uintptr_t>(&request)), plat::kBoxNo);
  const auto shown = plat::ShownBoxes(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "one\ntwo \\x");
  EXPECT_EQ(shown[0].caption, "Cap");
  EXPECT_EQ(shown[0].buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(shown[0].icon, plat::BoxIcon::Question);
}

TEST(ScriptMessageBox, ExpandLineBreaksKeepsTwoByteCharactersAndBounds) {
  char out[16];
  // "表" is 0x95 0x5C: its second byte is a backslash and must not start a line break.
  EXPECT_EQ(ExpandLineBreaks(out, sizeof out, "\x95\x5Cn\\n"), 4u);
  EXPECT_STREQ(out, "\x95\x5Cn\n");
  // "ab" takes two of the four bytes and the terminator one. The single byte left can't hold a
  // two-byte character, so the text ends before it.
  char small[4];
  EXPECT_EQ(ExpandLineBreaks(small, sizeof small, "ab\x95\x5C"), 2u);  // the character does not fit whole
  EXPECT_STREQ(small, "ab");
}

// With both settings off, neither Enter nor a click brings up a prompt. BreakPlayMovie alone lets
// Enter ask but not the click, so exactly one box is expected from the two messages.
TEST(MoviePrompts, EnterAndClickNeedASkippableOrBreakableMovie) {
  HeadlessWindow window(1024, 768, PumpModeMovie);
  MovieSkippable = 0;
  gSystem.BreakPlayMovie = 0;
  plat::SendMessage(plat::kMainWindow, plat::kMsgKeyDown, plat::kVkReturn, 0);
  plat::SendMessage(plat::kMainWindow, plat::kMsgLButtonDown, 0, 0);
  EXPECT_TRUE(plat::ShownBoxes(true).empty());
  gSystem.BreakPlayMovie = 1;
  plat::SendMessage(plat::kMainWindow, plat::kMsgKeyDown, plat::kVkReturn, 0);
  plat::SendMessage(plat::kMainWindow, plat::kMsgLButtonDown, 0, 0);  // a click still needs skippable
  const auto shown = plat::ShownBoxes(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Halt the currently playing movie?");
  EXPECT_EQ(shown[0].icon, plat::BoxIcon::Question);
  gSystem.BreakPlayMovie = 0;
}

// Unlike in play, a close during a movie asks first, and the quit flag is set only after Yes. The
// policy answers the box at once, so the send doesn't wait for a user.
TEST(MoviePrompts, QuitPromptNoResumesYesQuits) {
  for (int answer : {plat::kBoxNo, plat::kBoxYes}) {
    HeadlessWindow window(1024, 768, PumpModeMovie);
    plat::SetHeadlessBoxPolicy([answer](const plat::ShownBox&) { return answer; });
    gSystem.EngineState = StateRunning;
    Send(plat::kMsgClose);
    const auto shown = plat::ShownBoxes(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Quit Ashkelvar now?");
    EXPECT_EQ(shown[0].caption, gWindow.WindowTitle);
    EXPECT_EQ(gSystem.QuitFlag.load() != 0, answer == plat::kBoxYes);
  }
  gSystem.EngineState = 0;
}

// The whole word must match: "TRU" is too short and "TRUE1" too long. Null and empty values count
// as off.
TEST(ControlBar, EnableWordIsTrueInAnyCaseAndNothingMore) {
  struct Case {
    const char* value;
    int enabled;
  } cases[] = {{"TRUE", 1}, {"true", 1}, {"True", 1}, {"tRuE", 1}, {"TRUE1", 0},
               {"TRU", 0},  {"yes", 0},  {"1", 0},    {"", 0},     {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsControlBarEnableValue(c.value), c.enabled) << (c.value ? c.value : "null");
}

// A disabled bar is not a failure: loading and creating both return 1, and no window is made. A
// caller can't tell from the result of CreateControlBarWindow that a window exists.
TEST(ControlBar, DisabledWithoutSettingsAndNoWindowOfItsOwn) {
  EXPECT_EQ(LoadControlBar(), 1);
  EXPECT_EQ(gControlBar.ControlBarEnabled.load(), 0u);
  EXPECT_EQ(CreateControlBarWindow(), 1);
  EXPECT_FALSE(plat::WindowExists(plat::kControlBarWindow));
}

}  // namespace
