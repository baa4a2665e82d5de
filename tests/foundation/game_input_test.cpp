/*
 * Feeds hand-built window messages to the key, wheel and mouse handlers and checks what they leave
 * behind: script variables, input events in two banks, and the skip, auto and hidden-window state
 * in gSystem. Most tests are tables. For each row Fresh() rebuilds the engine, arrange() alters
 * the starting state, the messages go to their handlers, ExpectSetCodes() compares the events and
 * check() looks at the rest. Time comes from a fake clock, so debounce gaps and waits inside a
 * handler are exact numbers. All this state is global, so a row can only be trusted to start clean
 * after Fresh().
 */
#include "foundation/game_input.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/cursor.h"
#include "foundation/system_ini.h"
#include "graphics/graphics_services.h"
#include "platform/event.h"
#include "platform/shell_open.h"
#include "script/script_vm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scene_rendering.h"
#include "text/text_standins.h"

namespace {

constexpr uint32_t kStart = 10000;  // the fake clock's start, well past the debounce

// A typed key carries its scan code in lParam.
plat::WindowMessage KeyDown(uint32_t vk) { return Message(plat::kMsgKeyDown, vk, 0x00010001); }
// The released flag in lParam is the only difference from a key-down's lParam, which otherwise
// carries the same repeat count and scan code.
plat::WindowMessage KeyUp(uint32_t vk) {
  return Message(plat::kMsgKeyUp, vk, 0x00010001 | plat::kKeyReleased);
}
// The signed distance travels in the high half of wParam. Converting to unsigned before the shift
// keeps a negative distance well defined: Wheel(-1) puts the low 16 bits of -kWheelNotch there,
// which read back as a negative 16-bit number.
plat::WindowMessage Wheel(int notches) {
  return Message(plat::kMsgMouseWheel,
                 static_cast<uintptr_t>(static_cast<uint32_t>(notches * plat::kWheelNotch) << 16));
}

// Whether code's event is set in bank 1 (the game) or 2 (the system screen).
bool IsSet(uint32_t code, int bank = 1) {
  // Banks are numbered from 1 here while the array starts at 0, so any other bank number would
  // index outside it.
  return plat::IsEventSet(InputEventBanks[bank - 1][InputSlot(code)].load());
}
// The fallback of -1 separates a variable that was never written from one that was written as 0.
// Rows that expect -1 therefore prove that a handler left the variable alone.
double Var(const char* name) { return GetVariableNumber(name, -1); }

// ExpectSetCodes() sees only the codes listed here. A new input code must be added, or an event
// raised by mistake under it goes unnoticed.
const uint32_t kAllCodes[] = {InputEnter,  InputSpace,  InputShift,     InputCtrl,      InputTab,
                              InputEsc,    InputEnterUp, InputAny,      InputLeftDown,  InputRightDown,
                              InputLeftUp, InputRightUp, InputWheelUp,  InputWheelDown, InputUp,
                              InputDown,   InputLeft,    InputRight,    InputPageUp,    InputPageDown,
                              InputHome,   InputEnd,     InputLetter};

// Exactly these codes are set in bank 1, and none in bank 2.
void ExpectSetCodes(std::initializer_list<uint32_t> expected) {
  // Every known code is compared, not just the expected ones, so a stray event fails as surely as
  // a missing one. Bank 2 must be empty as well, which makes this helper unusable for rows that
  // run on the system screen.
  for (uint32_t code : kAllCodes) {
    bool want = false;
    for (uint32_t e : expected) want = want || e == code;
    EXPECT_EQ(IsSet(code), want) << "input code " << code;
    EXPECT_FALSE(IsSet(code, 2)) << "input code " << code << " in bank 2";
  }
}

// An "xdg-open" on the PATH for the F1 rows; with the shell recorder on it is never run.
class FakeXdgOpen {
 public:
  FakeXdgOpen() {
    // The process id in the folder name keeps test processes running at the same time from
    // sharing, and deleting, each other's folder.
    bin_ = std::filesystem::temp_directory_path() / ("tvs_fake_bin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin_);
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before its permissions change.
    std::ofstream(bin_ / "xdg-open") << "#!/bin/sh\n";
    std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
    const char* old = ::getenv("PATH");
    // The value is copied because the setenv call below may invalidate the pointer that getenv
    // returned. The fake folder then goes first in PATH, ahead of a real xdg-open.
    oldPath_ = old ? old : "";
    ::setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    plat::RecordShellOpensForTests(true);
  }
  ~FakeXdgOpen() {
    // Recording stops and PATH is put back before the folder goes, so no later lookup in this
    // process is sent to a folder that no longer exists.
    plat::RecordShellOpensForTests(false);
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::filesystem::remove_all(bin_);
  }

 private:
  std::filesystem::path bin_;
  std::string oldPath_;
};

// Every test starts from the state built by Fresh(). Table tests call it again for each row,
// because handlers change variables, events, modes and the clock.
class GameInputTest : public EngineFixture {
 protected:
  void SetUp() override {
    // The base must be set up first, since Fresh() begins by tearing it down.
    EngineFixture::SetUp();
    Fresh();
  }
  void TearDown() override {
    // What Fresh() added on top of the base fixture is taken away before the base itself is torn
    // down.
    HideSceneRendering();
    ClearSettingsBlock();
    EngineFixture::TearDown();
  }
  // A running game on screen: the object system runs, the menu may open, no mode is on.
  void Fresh() {
    // A full restart of the fixture, not a reset of single fields, is what returns script
    // variables to unwritten and events to reset. Rows depend on it: one expects
    // $SYSTEM_keydown_enter to read -1 although an earlier row set it to 1.
    EngineFixture::TearDown();
    EngineFixture::SetUp();
    // The clock goes back to kStart for each row because some handlers move it. Checks such as
    // kStart + 100 count from here.
    plat::UseFakeClock(true, kStart);
    // With the last input at 0 and the clock at 10000, the gap is far above 64 ms, so the first
    // key of a row is always accepted.
    LastInputTime = 0;
    ConfirmButtonHeld = 0;
    ShowSceneRendering(true);
    ClearSettingsBlock();
    ResetIntrudeRequestLog();
    gTextStandinLog = TextStandinLog{};
    InitCursorState(&gCursorState);
    // The arrow means the pointer is over nothing clickable. The hand cursor changes what a left
    // press does to a hidden text window, so the row that tests this sets it explicitly.
    gCursorState.cursorId = plat::kCursorArrow;
  }
};

// One table row. arrange and check are plain function pointers, so their lambdas cannot capture
// and work on globals only; either may be null. setCodes merely refers to an array that lives as
// long as the braced table, so a row must not be copied out to outlive it.
struct Case {
  const char* label;
  void (*arrange)();
  std::vector<plat::WindowMessage> input;
  std::initializer_list<uint32_t> setCodes;  // bank 1 afterwards; everything else reset
  void (*check)();
};

// Covers how a key-down is shared out. Shift, Space, Ctrl, Esc, the arrows and letters also raise
// InputAny, while Enter and Tab raise only their own event. Keys that act on a mode may be used up
// by it, and an unmapped key must not even touch LastInputTime, so it cannot start a debounce
// period.
TEST_F(GameInputTest, KeyDownsSetVariablesEventsAndEndModes) {
  const Case cases[] = {
      {"shift", nullptr, {KeyDown(plat::kVkShift)}, {InputAny, InputShift},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_shift"), 1); }},
      {"space hides the message window", nullptr, {KeyDown(plat::kVkSpace)}, {InputAny, InputSpace},
       [] {
         // Hiding the window takes more than the flag: a frame is marked as drawn, and the fake
         // clock has moved on by 100 ms when the handler returns.
         EXPECT_EQ(Var("$SYSTEM_keydown_space"), 1);
         EXPECT_EQ(gSystem.TextErased.load(), 1u);
         EXPECT_EQ(FrameDrawn.load(), 1u);
         EXPECT_EQ(plat::NowMs(), kStart + 100);
       }},
      {"space shows a hidden window", [] { gSystem.TextErased = 1; }, {KeyDown(plat::kVkSpace)},
       {InputAny, InputSpace}, [] { EXPECT_EQ(gSystem.TextErased.load(), 0u); }},
      {"space while skipping only ends skip", [] { gSystem.SkipMode = 1; }, {KeyDown(plat::kVkSpace)},
       {InputAny, InputSpace},
       [] {
         // Space both ends skip mode and toggles the window, but one press does only the first.
         // TextErased staying 0 shows that the press went no further, though its event is still
         // raised.
         EXPECT_EQ(gSystem.SkipMode.load(), 0u);
         EXPECT_EQ(gSystem.TextErased.load(), 0u);
       }},
      {"space on the system screen toggles nothing",
       [] { gSystem.EngineState = StateSystemScreen; }, {KeyDown(plat::kVkSpace)}, {},
       [] {
         // The empty code list of this row is not compared, because the loop leaves out
         // ExpectSetCodes() on the system screen. The event is looked for in bank 2 here instead.
         EXPECT_TRUE(IsSet(InputSpace, 2));
         EXPECT_EQ(gSystem.TextErased.load(), 0u);
       }},
      {"enter", nullptr, {KeyDown(plat::kVkReturn)}, {InputEnter}, [] {
         // Enter also counts as the pad's A button, so two variables are written. The press is
         // offered to the text windows exactly once, and with none waiting it goes on to count as
         // a held confirm button.
         EXPECT_EQ(Var("$SYSTEM_XBOX360_button_a_down"), 1);
         EXPECT_EQ(Var("$SYSTEM_keydown_enter"), 1);
         EXPECT_EQ(ConfirmButtonHeld.load(), 1u);
         EXPECT_EQ(gSceneStandinLog.clickTextWindowsCalls, 1);
       }},
      {"enter taken by a waiting text window", [] { gSceneStandinLog.clickTextWindowsResult = 1; },
       {KeyDown(plat::kVkReturn)}, {},
       [] {
         // This pins the order of work: the A button variable is written before the text windows
         // are asked, the Enter variable after. A window that takes the press leaves the first at
         // 1 and the second unwritten.
         EXPECT_EQ(Var("$SYSTEM_XBOX360_button_a_down"), 1);
         EXPECT_EQ(Var("$SYSTEM_keydown_enter"), -1);
         EXPECT_EQ(ConfirmButtonHeld.load(), 0u);
       }},
      {"enter during skip ends it and still counts",
       [] {
         // The text window is ready to take a click, which would swallow the press as in the row
         // above. Ending skip must therefore come first and bypass the offer, or InputEnter would
         // not be raised.
         gSystem.SkipMode = 1;
         gSceneStandinLog.clickTextWindowsResult = 1;
       },
       {KeyDown(plat::kVkReturn)}, {InputEnter},
       [] {
         EXPECT_EQ(gSystem.SkipMode.load(), 0u);
         EXPECT_EQ(gSceneStandinLog.clickTextWindowsCalls, 0);
       }},
      {"enter shows a hidden window", [] { gSystem.TextErased = 1; }, {KeyDown(plat::kVkReturn)},
       {InputEnter}, [] { EXPECT_EQ(gSystem.TextErased.load(), 0u); }},
      {"enter ends auto mode",
       [] {
         // Auto mode is held twice, in a script variable and in gSystem. Both start at 1 so that
         // the check can tell whether both were cleared.
         SetVariableNumber("$SYSTEM_text_auto", 1);
         gSystem.TextAutoMode = 1;
       },
       {KeyDown(plat::kVkReturn)}, {InputEnter},
       [] {
         EXPECT_EQ(gSystem.TextAutoMode.load(), 0u);
         EXPECT_EQ(Var("$SYSTEM_text_auto"), 0);
       }},
      {"enter keeps auto mode when keys do not cancel it",
       [] {
         SetVariableNumber("$SYSTEM_text_auto", 1);
         gSystem.TextAutoMode = 1;
         gSystem.AutoIgnoreKeyCancel = 1;
       },
       {KeyDown(plat::kVkReturn)}, {InputEnter},
       [] {
         // Only the ending of auto mode is suppressed by AutoIgnoreKeyCancel; the same press is
         // still offered to the text windows.
         EXPECT_EQ(gSystem.TextAutoMode.load(), 1u);
         EXPECT_EQ(gSceneStandinLog.clickTextWindowsCalls, 1);
       }},
      {"ctrl starts skip", nullptr, {KeyDown(plat::kVkControl)}, {InputAny, InputCtrl}, [] {
         EXPECT_EQ(Var("$SYSTEM_keydown_ctrl"), 1);
         EXPECT_EQ(gSystem.SkipMode.load(), 1u);
       }},
      {"ctrl while skipping ends skip", [] { gSystem.SkipMode = 1; }, {KeyDown(plat::kVkControl)},
       {InputAny, InputCtrl}, [] { EXPECT_EQ(gSystem.SkipMode.load(), 0u); }},
      {"ctrl under the skip lock", [] { gSystem.SkipLock = 1; }, {KeyDown(plat::kVkControl)},
       {InputAny, InputCtrl}, [] { EXPECT_EQ(gSystem.SkipMode.load(), 0u); }},
      {"ctrl with rendering paused", [] { ShowSceneRendering(false); }, {KeyDown(plat::kVkControl)},
       {InputAny, InputCtrl}, [] { EXPECT_EQ(gSystem.SkipMode.load(), 0u); }},
      {"ctrl shows a hidden window and skips", [] { gSystem.TextErased = 1; },
       {KeyDown(plat::kVkControl)}, {InputAny, InputCtrl},
       [] {
         // One Ctrl press does both things here, unlike Space, which stops after ending a mode.
         EXPECT_EQ(gSystem.TextErased.load(), 0u);
         EXPECT_EQ(gSystem.SkipMode.load(), 1u);
       }},
      {"tab has an event only", nullptr, {KeyDown(plat::kVkTab)}, {InputTab}, nullptr},
      {"left", nullptr, {KeyDown(plat::kVkLeft)}, {InputAny, InputLeft},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_left"), 1); }},
      {"right", nullptr, {KeyDown(plat::kVkRight)}, {InputAny, InputRight},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_right"), 1); }},
      {"down", nullptr, {KeyDown(plat::kVkDown)}, {InputAny, InputDown},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_down"), 1); }},
      {"page down", nullptr, {KeyDown(plat::kVkNext)}, {InputAny, InputPageDown},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_pagedown"), 1); }},
      {"end", nullptr, {KeyDown(plat::kVkEnd)}, {InputAny, InputEnd},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_end"), 1); }},
      {"home", nullptr, {KeyDown(plat::kVkHome)}, {InputAny, InputHome},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_home"), 1); }},
      {"up opens the backlog", [] { gTextStandinLog.openBacklogResult = 1; }, {KeyDown(plat::kVkUp)},
       {},
       [] {
         // The key variable is written whether or not the backlog opens. The event is held back
         // only when it does, so the press that opened the backlog does not also reach a script
         // waiting for it; the next row shows the refused case.
         EXPECT_EQ(Var("$SYSTEM_keydown_up"), 1);
         EXPECT_EQ(gTextStandinLog.lastBacklogTrigger, kBacklogTriggerKey);
       }},
      {"up with the backlog refused", nullptr, {KeyDown(plat::kVkUp)}, {InputAny, InputUp},
       [] { EXPECT_EQ(gTextStandinLog.openBacklogCalls, 1); }},
      {"page up opens the backlog", [] { gTextStandinLog.openBacklogResult = 1; },
       {KeyDown(plat::kVkPrior)}, {}, [] { EXPECT_EQ(Var("$SYSTEM_keydown_pageup"), 1); }},
      {"page up with the backlog refused", nullptr, {KeyDown(plat::kVkPrior)},
       {InputAny, InputPageUp}, nullptr},
      {"esc asks to close", nullptr, {KeyDown(plat::kVkEscape)}, {InputAny, InputEsc}, [] {
         // Closing is requested by a posted message, counted here as exactly one. The row after
         // this sends Esc with lParam 0 while rendering is paused; that raises the same events but
         // posts nothing.
         EXPECT_EQ(Var("$SYSTEM_keydown_esc"), 1);
         EXPECT_EQ(EngineFixture::TakePosted(plat::kMsgClose), 1);
       }},
      {"esc made by the engine while rendering is paused", [] { ShowSceneRendering(false); },
       {Message(plat::kMsgKeyDown, plat::kVkEscape, 0)}, {InputAny, InputEsc},
       [] { EXPECT_EQ(EngineFixture::TakePosted(plat::kMsgClose), 0); }},
      {"letter with a shortcut script", [] { SetShortcutScript('k', "keys.tvs"); },
       {KeyDown('K')}, {InputAny, InputLetter},
       [] {
         // The script is registered under lower-case 'k' while the key code is upper-case 'K', so
         // the handler has to fold the case before the lookup and in the variable name. A shortcut
         // names no flag variable, unlike the menu script.
         EXPECT_EQ(Var("$SYSTEM_keydown_k"), 1);
         EXPECT_EQ(GetIntrudeRequestLog().calls, 1);
         EXPECT_EQ(GetIntrudeRequestLog().script, "keys.tvs");
         EXPECT_EQ(GetIntrudeRequestLog().flagVariable, "");
       }},
      {"letter without a shortcut script", nullptr, {KeyDown('Z')}, {InputAny, InputLetter},
       [] { EXPECT_EQ(Var("$SYSTEM_keydown_z"), 1); }},
      {"a key of no row", nullptr, {KeyDown(plat::kVkInsert)}, {},
       [] { EXPECT_EQ(LastInputTime.load(), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    // This has to follow Fresh(), which would wipe the arranged state.
    if (c.arrange) c.arrange();
    for (const plat::WindowMessage& m : c.input) EXPECT_EQ(OnKeyDown(m), 0);
    // ExpectSetCodes() demands an empty bank 2, and the system screen puts its events there.
    if (gSystem.EngineState != StateSystemScreen) ExpectSetCodes(c.setCodes);
    if (c.check) c.check();
  }
}

// Each release starts with its variable, its event, the confirm button and skip mode all switched
// on. Whatever is off afterwards was switched off by the handler, and whatever is still on was
// rightly left alone.
TEST_F(GameInputTest, KeyUpsClearVariablesAndEvents) {
  struct UpCase {
    const char* label;
    uint32_t key;
    const char* variable;  // null: none
    uint32_t code;         // reset by the release
    std::initializer_list<uint32_t> setCodes;
  };
  const UpCase cases[] = {
      {"enter", plat::kVkReturn, "$SYSTEM_keydown_enter", InputEnter, {InputAny, InputEnterUp}},
      {"space", plat::kVkSpace, "$SYSTEM_keydown_space", InputSpace, {InputAny}},
      {"ctrl", plat::kVkControl, "$SYSTEM_keydown_ctrl", InputCtrl, {InputAny}},
      {"shift", plat::kVkShift, "$SYSTEM_keydown_shift", InputShift, {InputAny}},
      {"esc", plat::kVkEscape, "$SYSTEM_keydown_esc", InputEsc, {InputAny}},
      {"tab", plat::kVkTab, nullptr, InputTab, {InputAny}},
      {"up", plat::kVkUp, "$SYSTEM_keydown_up", InputUp, {InputAny}},
      {"page up", plat::kVkPrior, "$SYSTEM_keydown_pageup", InputPageUp, {InputAny}},
      {"home", plat::kVkHome, "$SYSTEM_keydown_home", InputHome, {InputAny}},
      {"letter", 'Q', "$SYSTEM_keydown_q", InputLetter, {InputAny}},
  };
  for (const UpCase& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    // Starting from 1 makes the later 0 meaningful. Tab has no variable and skips both steps.
    if (c.variable) SetVariableNumber(c.variable, 1);
    SetInputEvent(c.code, 1);
    ConfirmButtonHeld = 1;
    gSystem.SkipMode = 1;
    plat::UseFakeClock(true, kStart + 1);  // within the debounce: releases are never debounced
    // Together with the clock at kStart + 1 this leaves a gap of 1 ms, in which a key-down would
    // be dropped.
    LastInputTime = kStart;
    EXPECT_EQ(OnKeyUp(KeyUp(c.key)), 0);
    ExpectSetCodes(c.setCodes);
    if (c.variable) {
      EXPECT_EQ(Var(c.variable), 0);
    }
    // Enter is the only key here that counts as the confirm button, so releasing another must not
    // let go of it.
    EXPECT_EQ(ConfirmButtonHeld.load(), c.key == plat::kVkReturn ? 0u : 1u);
    // Only releasing Esc ends skip mode.
    EXPECT_EQ(gSystem.SkipMode.load(), c.key == plat::kVkEscape ? 0u : 1u);
  }
  // An unmapped key raises nothing at all on release, not even InputAny.
  Fresh();
  EXPECT_EQ(OnKeyUp(KeyUp(plat::kVkInsert)), 0);
  ExpectSetCodes({});
}

// The limit belongs to the accepted side: after 63 ms the second key is dropped, after 64 ms it
// counts. Left and Right are used because neither changes a mode that could blur the result.
TEST_F(GameInputTest, KeyDownsWithin64MsAreIgnoredCompletely) {
  struct Gap {
    uint32_t ms;
    bool secondCounts;
  };
  for (Gap g : {Gap{50, false}, Gap{63, false}, Gap{64, true}, Gap{70, true}}) {
    SCOPED_TRACE(g.ms);
    Fresh();
    OnKeyDown(KeyDown(plat::kVkLeft));
    plat::AdvanceFakeClock(g.ms);
    OnKeyDown(KeyDown(plat::kVkRight));
    // A dropped key must leave its variable unwritten, hence -1 and not 0.
    EXPECT_EQ(Var("$SYSTEM_keydown_right"), g.secondCounts ? 1 : -1);
    EXPECT_EQ(IsSet(InputRight), g.secondCounts);
  }
  // F1 is never debounced.
  Fresh();
  // F1 opens only a folder that exists, and the temporary folder does. The clock stands still
  // between Left and F1, so the gap is 0 ms, the hardest case for the debounce.
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  CopyTextField(gSettings.SaveFolder, folder.c_str());
  FakeXdgOpen xdgOpen;
  OnKeyDown(KeyDown(plat::kVkLeft));
  OnKeyDown(KeyDown(plat::kVkF1));
  EXPECT_EQ(plat::RecordedShellOpens().calls, 1);
}

// Key repeat of a held Ctrl arrives about every 33 ms; every second repeat passes the
// debounce, so skip toggles about every 66 ms while the key is held.
TEST_F(GameInputTest, HeldCtrlTogglesSkipWithEveryAcceptedRepeat) {
  std::vector<uint32_t> skipAfterEach;
  // Repeats fall at 0, 33, 66, 99, 132 and 165 ms. Those at 0, 66 and 132 are accepted and toggle
  // skip on, off and on; the others come 33 ms after an accepted one. This works only because a
  // dropped repeat does not renew LastInputTime, which would block the key for as long as it is
  // held.
  for (int i = 0; i < 6; ++i) {
    OnKeyDown(KeyDown(plat::kVkControl));
    skipAfterEach.push_back(gSystem.SkipMode.load());
    plat::AdvanceFakeClock(33);
  }
  EXPECT_EQ(skipAfterEach, (std::vector<uint32_t>{1, 1, 0, 0, 1, 1}));
}

TEST_F(GameInputTest, F1OpensOnlyAnExistingSaveFolder) {
  FakeXdgOpen xdgOpen;
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  // A missing folder must not reach the shell. The second press follows without moving the clock,
  // as F1 ignores the debounce, and neither press raises an event.
  CopyTextField(gSettings.SaveFolder, (folder / "tvs_no_such_folder_here").c_str());
  OnKeyDown(KeyDown(plat::kVkF1));
  EXPECT_EQ(plat::RecordedShellOpens().calls, 0);
  CopyTextField(gSettings.SaveFolder, folder.c_str());
  OnKeyDown(KeyDown(plat::kVkF1));
  EXPECT_EQ(plat::RecordedShellOpens().calls, 1);
  ExpectSetCodes({});
}

TEST_F(GameInputTest, Wheel) {
  const Case cases[] = {
      {"up opens the backlog", [] { gTextStandinLog.openBacklogResult = 1; }, {Wheel(1)}, {},
       [] {
         // The wheel reports the same trigger as the Up key. In contrast to that key, its variable
         // stays unwritten when the backlog opens.
         EXPECT_EQ(gTextStandinLog.lastBacklogTrigger, kBacklogTriggerKey);
         EXPECT_EQ(Var("$SYSTEM_mousewheel_up"), -1);
       }},
      {"up with the backlog refused", nullptr, {Wheel(1)}, {InputWheelUp}, [] {
         EXPECT_EQ(Var("$SYSTEM_mousewheel_up"), 1);
         // Writing the variable also has to signal this event, so that whoever waits for a change
         // of variables wakes up.
         EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));
       }},
      {"down", nullptr, {Wheel(-1)}, {InputWheelDown}, [] {
         // Only turning up asks for the backlog. Turning down is offered to a waiting text window
         // instead; the next row shows that this holds back the event but not the variable.
         EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), 1);
         EXPECT_EQ(gTextStandinLog.openBacklogCalls, 0);
       }},
      {"down advances a waiting text window", [] { gSceneStandinLog.clickTextWindowsResult = 1; },
       {Wheel(-1)}, {}, [] { EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), 1); }},
      {"while skipping only ends skip", [] { gSystem.SkipMode = 1; }, {Wheel(-1)}, {}, [] {
         // The notch is used up by ending skip: no variable, no event, and 500 ms have passed on
         // the fake clock when the handler returns.
         EXPECT_EQ(gSystem.SkipMode.load(), 0u);
         EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), -1);
         EXPECT_EQ(plat::NowMs(), kStart + 500);
       }},
      {"with the window hidden only shows it", [] { gSystem.TextErased = 1; }, {Wheel(1)}, {}, [] {
         EXPECT_EQ(gSystem.TextErased.load(), 0u);
         EXPECT_EQ(gTextStandinLog.openBacklogCalls, 0);
       }},
      {"within 64 ms of a key: variable, no event", nullptr,
       {KeyDown(plat::kVkShift), Wheel(-1)}, {InputAny, InputShift},
       [] { EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), 1); }},
      {"rendering paused: variable, no event", [] { ShowSceneRendering(false); }, {Wheel(-1)}, {},
       [] { EXPECT_EQ(Var("$SYSTEM_mousewheel_down"), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    if (c.arrange) c.arrange();
    for (const plat::WindowMessage& m : c.input) {
      // One row sends a key first to start the debounce period, so each message is sent to the
      // handler of its own kind.
      EXPECT_EQ(m.message == plat::kMsgKeyDown ? OnKeyDown(m) : OnMouseWheel(m), 0);
    }
    ExpectSetCodes(c.setCodes);
    if (c.check) c.check();
  }
}

TEST_F(GameInputTest, MouseButtonsAndMoves) {
  const Case cases[] = {
      {"left press", nullptr, {Message(plat::kMsgLButtonDown, plat::kMouseLeft)},
       {InputAny, InputLeftDown},
       [] {
         // A left press counts as the confirm button just as Enter does, but it raises InputAny
         // too.
         EXPECT_EQ(ConfirmButtonHeld.load(), 1u);
         EXPECT_EQ(Var("$SYSTEM_l_button_down"), 1);
       }},
      {"left press advances a waiting text window",
       [] { gSceneStandinLog.clickTextWindowsResult = 1; },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {},
       [] { EXPECT_EQ(Var("$SYSTEM_l_button_down"), -1); }},
      {"left press during skip ends it and counts",
       [] {
         // As with Enter, the waiting window would take the click if it were asked. The raised
         // InputLeftDown proves that a press which ends skip is not offered to it.
         gSystem.SkipMode = 1;
         gSceneStandinLog.clickTextWindowsResult = 1;
       },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny, InputLeftDown},
       [] { EXPECT_EQ(gSystem.SkipMode.load(), 0u); }},
      {"left press with the window hidden only shows it", [] { gSystem.TextErased = 1; },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny},
       [] {
         // The press is spent on showing the window, so script variable and press event are
         // absent. The button is physically down all the same, which is why ConfirmButtonHeld and
         // InputAny are set.
         EXPECT_EQ(gSystem.TextErased.load(), 0u);
         EXPECT_EQ(ConfirmButtonHeld.load(), 1u);
         EXPECT_EQ(Var("$SYSTEM_l_button_down"), -1);
       }},
      {"left press on a clickable object keeps the window hidden",
       [] {
         // Over a clickable object the press belongs to that object: the window stays hidden and
         // the press takes the normal path, including the offer to the text windows.
         gSystem.TextErased = 1;
         gCursorState.cursorId = plat::kCursorHand;
       },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny, InputLeftDown},
       [] {
         EXPECT_EQ(gSystem.TextErased.load(), 1u);
         EXPECT_EQ(gSceneStandinLog.clickTextWindowsCalls, 1);
       }},
      {"left press ends auto mode",
       [] {
         SetVariableNumber("$SYSTEM_text_auto", 1);
         gSystem.TextAutoMode = 1;
       },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny, InputLeftDown},
       [] { EXPECT_EQ(gSystem.TextAutoMode.load(), 0u); }},
      {"left press with no object system ends skip",
       [] {
         // Without the object system the press must still end skip and raise its events.
         HideSceneRendering();
         gSystem.SkipMode = 1;
       },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny, InputLeftDown},
       [] { EXPECT_EQ(gSystem.SkipMode.load(), 0u); }},
      {"left release",
       [] {
         // The state left by a press is built by hand, so the release has something to undo:
         // InputLeftDown must be gone afterwards and InputLeftUp raised. InputAny is not raised by
         // a release.
         SetInputEvent(InputLeftDown, 1);
         SetVariableNumber("$SYSTEM_l_button_down", 1);
         ConfirmButtonHeld = 1;
       },
       {Message(plat::kMsgLButtonUp, 0)}, {InputLeftUp},
       [] {
         EXPECT_EQ(ConfirmButtonHeld.load(), 0u);
         EXPECT_EQ(Var("$SYSTEM_l_button_down"), 0);
         EXPECT_EQ(plat::NowMs(), kStart + 100);
         EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));
       }},
      {"left press after a release", [] { SetInputEvent(InputLeftUp, 1); },
       {Message(plat::kMsgLButtonDown, plat::kMouseLeft)}, {InputAny, InputLeftDown}, nullptr},
      {"right press starts the menu script", [] { SetMenuScript("menu.tvs"); },
       {Message(plat::kMsgRButtonDown, plat::kMouseRight)}, {InputAny, InputRightDown},
       [] {
         // The menu request names a flag variable, which a letter shortcut leaves empty.
         EXPECT_EQ(GetIntrudeRequestLog().script, "menu.tvs");
         EXPECT_EQ(GetIntrudeRequestLog().flagVariable, "$SYSTEM_menu_enable");
         EXPECT_EQ(Var("$SYSTEM_r_button_down"), 1);
       }},
      {"right press on the backlog screen goes to it", [] { gTextStandinLog.backlogShown = 1; },
       {Message(plat::kMsgRButtonDown, plat::kMouseRight)}, {InputAny, InputRightDown},
       [] {
         // The backlog screen takes the right button before the menu does, so no script is
         // requested while it is shown.
         EXPECT_EQ(gTextStandinLog.lastBacklogTrigger, kBacklogTriggerRightButton);
         EXPECT_EQ(GetIntrudeRequestLog().calls, 0);
       }},
      {"right press while skipping only ends skip", [] { gSystem.SkipMode = 1; },
       {Message(plat::kMsgRButtonDown, plat::kMouseRight)}, {InputRightDown},
       [] {
         // Ending skip replaces the menu request. InputRightDown is still raised but InputAny is
         // not, and the handler returns 500 ms later on the fake clock.
         EXPECT_EQ(gSystem.SkipMode.load(), 0u);
         EXPECT_EQ(GetIntrudeRequestLog().calls, 0);
         EXPECT_EQ(plat::NowMs(), kStart + 500);
       }},
      {"right release",
       [] {
         SetInputEvent(InputRightDown, 1);
         SetVariableNumber("$SYSTEM_r_button_down", 1);
       },
       {Message(plat::kMsgRButtonUp, 0)}, {InputRightUp},
       [] {
         EXPECT_EQ(Var("$SYSTEM_r_button_down"), 0);
         EXPECT_EQ(plat::NowMs(), kStart + 100);
       }},
      {"move with the left button held", [] { ConfirmButtonHeld = 1; },
       {Message(plat::kMsgMouseMove, plat::kMouseLeft)}, {InputAny},
       [] { EXPECT_EQ(ConfirmButtonHeld.load(), 1u); }},
      {"move without buttons", [] { ConfirmButtonHeld = 1; }, {Message(plat::kMsgMouseMove, 0)},
       {InputAny}, [] { EXPECT_EQ(ConfirmButtonHeld.load(), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    if (c.arrange) c.arrange();
    for (const plat::WindowMessage& m : c.input) {
      intptr_t r = -1;
      switch (m.message) {
        case plat::kMsgLButtonDown: r = OnLeftButtonDown(m); break;
        case plat::kMsgLButtonUp: r = OnLeftButtonUp(m); break;
        case plat::kMsgRButtonDown: r = OnRightButtonDown(m); break;
        case plat::kMsgRButtonUp: r = OnRightButtonUp(m); break;
        // Any message not named above is treated as a move, so a row with a new kind of message
        // needs its own case here.
        default: r = OnMouseMove(m); break;
      }
      EXPECT_EQ(r, 0);
    }
    ExpectSetCodes(c.setCodes);
    if (c.check) c.check();
  }
}

// On the system screen input goes to the second bank; the frozen game's bank stays quiet.
TEST_F(GameInputTest, SystemScreenUsesTheSecondBank) {
  gSystem.EngineState = StateSystemScreen;
  OnLeftButtonDown(Message(plat::kMsgLButtonDown, plat::kMouseLeft));
  OnKeyDown(KeyDown(plat::kVkReturn));
  for (uint32_t code : {InputAny, InputLeftDown, InputEnter}) {
    EXPECT_TRUE(IsSet(code, 2)) << code;
    EXPECT_FALSE(IsSet(code, 1)) << code;
  }
  // Menus cannot open there: Enter offers no click and Ctrl starts no skip.
  EXPECT_EQ(gSceneStandinLog.clickTextWindowsCalls, 0);
  // Without this step the debounce could drop Ctrl, and skip staying off would prove nothing about
  // the system screen.
  plat::AdvanceFakeClock(100);
  OnKeyDown(KeyDown(plat::kVkControl));
  EXPECT_EQ(gSystem.SkipMode.load(), 0u);
}

}  // namespace
