/*
 * Checks how the engine's shared state answers requests: state changes, quitting, play speed,
 * skipping, automatic and hidden text, menu flags and the message step. A typical test writes
 * gSystem fields or named variables, calls one engine function, and then checks that the field,
 * the variable that mirrors it and the event or posted message for waiting threads agree. The
 * events stay set until they are reset, so a loop that expects a fresh signal from each case
 * resets the event before the call. The skip tests also need real picture files, which GameFolder
 * supplies.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/engine_wait.h"
#include "foundation/file_object.h"
#include "foundation/window_messages.h"
#include "graphics/graphics_services.h"
#include "platform/event.h"
#include "scene/render_frame.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

using EngineStateTest = EngineFixture;

TEST_F(EngineStateTest, StateChangesRecordThePreviousStateAndWakeTheMainLoopWhenItMustAct) {
  struct Case {
    uint32_t state;
    int wakes;
  };
  // The order matters, because each row's state is the previous state expected by the next row.
  // StateStart and StateLoadRequested post a wake message; the other states here set the event but
  // post nothing.
  const Case cases[] = {{StateStart, 1},       {StateRunning, 0}, {StateSystemScreen, 0},
                        {StateLoadRequested, 1}, {StateLoading, 0}, {StateRunning, 0}};
  uint32_t previous = gSystem.EngineState;
  for (const Case& c : cases) {
    plat::ResetEvent(gSystem.StateChangedEvent);
    ASSERT_EQ(SetEngineState(c.state), 1);
    EXPECT_EQ(gSystem.PreviousEngineState.load(), previous) << c.state;
    EXPECT_EQ(gSystem.EngineState.load(), c.state);
    EXPECT_TRUE(plat::IsEventSet(gSystem.StateChangedEvent)) << c.state;
    // TakePosted has to remove what it counts: the wake from StateStart would otherwise be counted
    // again for StateRunning, which expects 0.
    EXPECT_EQ(TakePosted(MsgEngineWake), c.wakes) << c.state;
    previous = c.state;
  }
}

// The hundred is hexadecimal: 256 to 511 is 0x100 to 0x1FF. So 400 (0x190) counts as running,
// while 255 and 512 fall just outside.
TEST_F(EngineStateTest, RunningMeansTheWholeHundredFamily) {
  const std::pair<uint32_t, int> cases[] = {{0, 0},   {1, 0},   {255, 0}, {256, 1}, {400, 1},
                                            {511, 1}, {512, 0}, {513, 0}, {514, 0}};
  for (auto [state, running] : cases) {
    gSystem.EngineState = state;
    EXPECT_EQ(IsEngineRunning(), running) << state;
  }
}

// A quit request is published in four ways: a flag to poll, an event to wait on, the platform's
// own quit signal and a message for the main loop. Dropping one would leave the code that relies
// on it unaware of the quit.
TEST_F(EngineStateTest, RequestQuitIsStickyAndWakesEverything) {
  RequestQuit();
  EXPECT_EQ(gSystem.QuitFlag.load(), 1u);
  EXPECT_TRUE(plat::IsEventSet(gSystem.QuitEvent));
  EXPECT_TRUE(plat::QuitSignalled());
  EXPECT_EQ(TakePosted(MsgEngineWake), 1);
}

TEST_F(EngineStateTest, PlaySpeedClampsAndMirrorsIntoItsVariable) {
  // SetPlaySpeed updates this variable but does not create it, so it must exist before the loop.
  ASSERT_EQ(SetVariableNumber("#SYSTEM_play_speed", 3), 1);
  struct Case {
    int32_t given;
    uint32_t stored;
    double factor;
  };
  // The index is held within 1 to 12, so 0 and -7 become 1, and 13 becomes 12. The clamp must
  // treat the input as signed, or -7 would turn into a huge number and end up at 12.
  const Case cases[] = {{0, 1, 0.5},   {-7, 1, 0.5}, {1, 1, 0.5},          {3, 3, 1.0},
                        {8, 8, 5.5},   {12, 12, 32.0}, {13, 12, 32.0}, {INT32_MAX, 12, 32.0}};
  for (const Case& c : cases) {
    // The second row goes from index 1 to index 1 and still expects the event, so SetPlaySpeed
    // signals even when the value stays the same. SetSkipMode differs: it is silent when its
    // variable already agrees.
    plat::ResetEvent(gSystem.VariableChangedEvent);
    ASSERT_EQ(SetPlaySpeed(c.given), 1);
    EXPECT_EQ(gSystem.PlaySpeedIndex.load(), c.stored) << c.given;
    EXPECT_EQ(GetVariableNumber("#SYSTEM_play_speed", -1), c.stored) << c.given;
    EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent)) << c.given;
    EXPECT_EQ(GetPlaySpeedFactor(), c.factor) << c.given;
  }
}

TEST_F(EngineStateTest, PlaySpeedWithoutItsVariableCreatesNothing) {
  SetPlaySpeed(5);
  EXPECT_EQ(VariableExists("#SYSTEM_play_speed"), 0);
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
}

// The rules have an order: the system screen's 1.0 beats skipping's 32.0, which beats the factor
// for the index. IsSkipOrAutoMode ignores the engine state and still reports 1 on the system
// screen.
TEST_F(EngineStateTest, SpeedFactorRules) {
  gSystem.PlaySpeedIndex = 6;
  EXPECT_EQ(GetPlaySpeedFactor(), 3.0);
  gSystem.SkipMode = 1;
  EXPECT_EQ(GetPlaySpeedFactor(), 32.0);
  gSystem.EngineState = StateSystemScreen;  // the system screen runs at 1.0 even while skipping
  EXPECT_EQ(GetPlaySpeedFactor(), 1.0);
  EXPECT_EQ(IsSkipOrAutoMode(), 1);
  gSystem.SkipMode = 0;
  gSystem.EngineState = StateRunning;
  // An index written in place is never read past the table.
  for (uint32_t index : {0u, 13u, 400u, 0xFFFFFFFFu}) {
    gSystem.PlaySpeedIndex = index;
    // These indexes bypass SetPlaySpeed's clamp, so the lookup needs a limit of its own. Either
    // end of the table is accepted as an answer.
    const double f = GetPlaySpeedFactor();
    EXPECT_TRUE(f == 0.5 || f == 32.0) << index;
  }
  EXPECT_EQ(IsSkipOrAutoMode(), 0);
  gSystem.TextAutoMode = 1;
  EXPECT_EQ(IsSkipOrAutoMode(), 1);
}

// Express-skip frames load real pictures: each case runs in a game folder of its own that
// holds exactly the files it names, plus decoys that must not be taken.
class GameFolder {
 public:
  explicit GameFolder(const std::vector<std::string>& pictures) {
    SetFileSearchPaths("", "");
    // The same 1x1 bitmap is stored under each name, whether it ends in .png or has no extension,
    // so a frame loads by its content and not by its name.
    const Bytes picture = MakeBmp(1, 1, 24, {1, 2, 3});
    for (const std::string& name : pictures) {
      folder_.Write(name, std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
    }
  }

 private:
  TempGameFolder folder_;
};

TEST_F(EngineStateTest, SkipModeBuildsTheExpressSkipFramesFromTheirPattern) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> files;
    int frames;
  };
  const Case cases[] = {
      {"numbered", "x%d.png#2", {"x0.png", "x1.png", "x2.png", "x3.png"}, 3},
      {"zero padded", "f%03d.png#+1", {"f000.png", "f001.png", "f002.png", "f0.png"}, 2},
      {"a missing file is left out", "m%d#1", {"m1", "m2"}, 1},
      {"no hash names one file", "x.png", {"x.png", "x0.png"}, 1},
      {"hash without a number names one file", "a#b.png", {"a#b.png", "a"}, 1},
      {"format words stay literal", "%s%n%x.png#1", {"%s%n%x.png"}, 2},
      {"two fields name nothing", "a%d%d#3", {"a00", "a0%d", "a%d%d"}, 0},
      {"negative count names nothing", "x%d#-2", {"x0", "x-2", "x%d"}, 0},
  };
  for (const Case& c : cases) {
    GameFolder game(c.files);
    // This must be set again for each case, because leaving skip mode at the end of the loop
    // clears it.
    gSystem.SkipExpress = 1;
    ASSERT_EQ(SetVariableText("#SYSTEM_skip_express_image", c.text), 1);
    plat::ResetEvent(gSystem.SkipChangedEvent);
    ASSERT_EQ(SetSkipMode(1), 1) << c.name;
    EXPECT_EQ(gSystem.SkipMode.load(), 1u);
    EXPECT_TRUE(plat::IsEventSet(gSystem.SkipChangedEvent)) << c.name;
    EXPECT_EQ(ExpressSkipFrameCount, c.frames) << c.name;
    ASSERT_EQ(SetSkipMode(0), 1);
    EXPECT_EQ(ExpressSkipFrameCount, 0) << c.name;  // leaving skip releases the frames
  }
}

TEST_F(EngineStateTest, ExpressSkipFrameCountIsBounded) {
  gSystem.SkipExpress = 1;
  {
    // The count stops at 9999: the last name tried is "m9999".
    GameFolder game({"m9999", "m10000"});
    // The number is too large for 32 bits, so the parser must limit it without overflowing. Of the
    // two files only m9999 is within reach, hence a single frame.
    SetVariableText("#SYSTEM_skip_express_image", "m%d#2147483648999");
    ASSERT_EQ(SetSkipMode(1), 1);
    EXPECT_EQ(ExpressSkipFrameCount, 1);
    SetSkipMode(0);
  }
  // Files that load: no more are made than the scene keeps (a sprite made beyond them would
  // leak and show under the address sanitizer).
  std::vector<std::string> files;
  // This makes kExpressSkipFrameLimit + 3 files, so it is the limit that stops the loading and not
  // a missing picture.
  for (int i = 0; i <= kExpressSkipFrameLimit + 2; ++i) files.push_back("x" + std::to_string(i));
  GameFolder game(files);
  SetVariableText("#SYSTEM_skip_express_image", "x%d#500");
  gSystem.SkipExpress = 1;
  ASSERT_EQ(SetSkipMode(1), 1);
  EXPECT_EQ(ExpressSkipFrameCount, kExpressSkipFrameLimit);
  SetSkipMode(0);
  EXPECT_EQ(ExpressSkipFrameCount, 0);
}

TEST_F(EngineStateTest, LeavingSkipClearsExpressSkipAndMirrorsTheSkipVariable) {
  GameFolder game({"x.png"});
  SetVariableNumber("#SYSTEM_skip_express", 1);
  SetVariableNumber("$SYSTEM_skip", 0);
  gSystem.SkipExpress = 0;  // no frames without express skip, even with the variable
  SetVariableText("#SYSTEM_skip_express_image", "x.png");
  ASSERT_EQ(SetSkipMode(1), 1);
  EXPECT_EQ(ExpressSkipFrameCount, 0);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_skip", -1), 1);
  EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));

  gSystem.SkipExpress = 1;
  // The fixed clock makes the time stamp exact: SkipStartTime reads 5000 below, so leaving skip is
  // what writes it.
  plat::UseFakeClock(true, 5000);
  ASSERT_EQ(SetSkipMode(0), 1);
  EXPECT_EQ(gSystem.SkipMode.load(), 0u);
  EXPECT_EQ(gSystem.SkipExpress.load(), 0u);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_skip_express", -1), 0);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_skip", -1), 0);
  EXPECT_EQ(gSystem.SkipStartTime.load(), 5000u);

  // The variable already agrees: no signal.
  plat::ResetEvent(gSystem.VariableChangedEvent);
  ASSERT_EQ(SetSkipMode(0), 1);
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
  // Leaving skip always makes "#SYSTEM_skip_express" 0, creating it when absent.
  ClearGlobalVariables();
  SetSkipMode(0);
  EXPECT_EQ(VariableExists("#SYSTEM_skip_express"), 1);
}

TEST_F(EngineStateTest, TextAutoFollowsItsVariableUnlessLocked) {
  // True when the recorded dirty rectangle covers the whole 800x600 picture.
  auto redrawn = [] {
    const DirtyRectRecord r = ReadDirtyRect();
    return r.left == 0 && r.top == 0 && r.right == 800 && r.bottom == 600;
  };
  EXPECT_EQ(ApplyTextAuto(), 1);  // absent: nothing happens
  EXPECT_FALSE(redrawn());
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));

  // The fraction is cut off, not rounded: 1.9 gives mode 1.
  SetVariableNumber("$SYSTEM_text_auto", 1.9);
  EXPECT_EQ(ApplyTextAuto(), 1);
  EXPECT_EQ(gSystem.TextAutoMode.load(), 1u);
  EXPECT_TRUE(redrawn());
  EXPECT_EQ(WaitIconAnimations[0].set, 3);  // the auto icon, restarted hidden
  EXPECT_EQ(WaitIconAnimations[0].alpha, 0);
  EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));

  SetVariableNumber("$SYSTEM_text_auto", 0);
  ApplyTextAuto();
  EXPECT_EQ(gSystem.TextAutoMode.load(), 0u);
  EXPECT_EQ(WaitIconAnimations[0].set, 0);

  // Under the lock a request for 1 is refused, and the variable is written back to 0 so that it
  // agrees with the mode.
  gSystem.TextAutoLock = 1;
  SetVariableNumber("$SYSTEM_text_auto", 1);
  // The full-screen rectangle from the earlier changes would otherwise still be recorded and look
  // like a new redraw.
  ClearDirtyRect();
  ApplyTextAuto();
  EXPECT_EQ(gSystem.TextAutoMode.load(), 0u);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_text_auto", -1), 0);
  EXPECT_FALSE(redrawn());
}

TEST_F(EngineStateTest, TextErase) {
  struct Case {
    const char* name;
    uint32_t lock, skip, autoMode;
    int hide;
    uint32_t erased;
    double variable;
    double autoVariable;  // -1: left alone
  };
  // Automatic text ends when hiding succeeds while auto or skip mode is on. In the plain "hide"
  // row both are off, so the auto variable keeps its 1. A refused hide still writes 0 to the erase
  // variable and signals.
  const Case cases[] = {
      {"hide", 0, 0, 0, 1, 1, 1.0, 1},
      {"show", 0, 0, 0, 0, 0, 0.0, 1},
      {"hide refused by the lock", 1, 0, 0, 1, 0, 0.0, 1},
      {"show with the lock", 1, 0, 0, 0, 0, 0.0, 1},
      {"hide ends auto mode", 0, 0, 1, 1, 1, 1.0, 0},
      {"hide in skip ends auto, keeps skip", 0, 1, 0, 1, 1, 1.0, 0},
  };
  for (const Case& c : cases) {
    // -5 is not an expected result, so a 0 or 1 read back must have been written by SetTextErase.
    // The auto variable starts at 1, so an expected 1 means it was left untouched.
    SetVariableNumber("$SYSTEM_text_erase", -5);
    SetVariableNumber("$SYSTEM_text_auto", 1);
    gSystem.TextEraseLock = c.lock;
    gSystem.SkipMode = c.skip;
    gSystem.TextAutoMode = c.autoMode;
    plat::ResetEvent(gSystem.VariableChangedEvent);
    SetTextErase(c.hide);
    EXPECT_EQ(gSystem.TextErased.load(), c.erased) << c.name;
    EXPECT_EQ(GetVariableNumber("$SYSTEM_text_erase", -1), c.variable) << c.name;
    EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent)) << c.name;
    EXPECT_EQ(GetVariableNumber("$SYSTEM_text_auto", -1), c.autoVariable) << c.name;
    EXPECT_EQ(gSystem.TextAutoMode.load(), c.autoVariable == 0 ? 0u : c.autoMode) << c.name;
    EXPECT_EQ(gSystem.SkipMode.load(), c.skip) << c.name;
  }
  // Without the variable, nothing is created and nothing signalled.
  ClearLocalVariables();
  gSystem.SkipMode = 0;
  gSystem.TextAutoMode = 0;
  plat::ResetEvent(gSystem.VariableChangedEvent);
  SetTextErase(1);
  EXPECT_EQ(VariableExists("$SYSTEM_text_erase"), 0);
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
}

// CanOpenMenu needs the running state and both variables absent or 0, while IsMenuUnlocked looks
// at the lock alone. Here 0.5 counts as set, unlike the text auto variable, whose fraction is cut
// off.
TEST_F(EngineStateTest, MenuTests) {
  struct Case {
    const char* name;
    uint32_t state;
    double enable, lock;  // -1: absent
    int canOpen, unlocked;
  };
  const Case cases[] = {
      {"both absent", StateRunning, -1, -1, 1, 1},
      {"both 0", StateRunning, 0, 0, 1, 1},
      {"enable set", StateRunning, 1, -1, 0, 1},
      {"lock set", StateRunning, -1, 2, 0, 0},
      {"fraction counts as set", StateRunning, 0.5, -1, 0, 1},
      {"system screen", StateSystemScreen, -1, -1, 0, 1},
      {"loading", StateLoading, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Removes the '$' variables of the previous row, so that -1 really means absent.
    ClearLocalVariables();
    if (c.enable >= 0) SetVariableNumber("$SYSTEM_menu_enable", c.enable);
    if (c.lock >= 0) SetVariableNumber("$SYSTEM_menu_lock", c.lock);
    gSystem.EngineState = c.state;
    EXPECT_EQ(CanOpenMenu(), c.canOpen) << c.name;
    EXPECT_EQ(IsMenuUnlocked(), c.unlocked) << c.name;
  }
}

TEST_F(EngineStateTest, ClearFlagVariable) {
  EXPECT_EQ(ClearFlagVariable("$flag"), 0);
  EXPECT_EQ(VariableExists("$flag"), 0);
  SetVariableNumber("$flag", 0);
  EXPECT_EQ(ClearFlagVariable("$flag"), 0);
  // This also shows that SetVariableNumber raises no event by itself; the signal comes from the
  // clearing, and only when a value changed.
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
  SetVariableNumber("$flag", 3);
  EXPECT_EQ(ClearFlagVariable("$flag"), 1);
  EXPECT_EQ(GetVariableNumber("$flag", -1), 0);
  EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));
}

TEST_F(EngineStateTest, ClearMenuFlagsEmptiesOnlyTheFlagsThatExist) {
  SetVariableText("$SYSTEM_menu_enable", "on");
  SetVariableNumber("$SYSTEM_load_lock", 1);
  SetVariableNumber("$SYSTEM_other", 1);
  EXPECT_EQ(ClearMenuFlags(), 1);
  // Starts as "x" so that an empty result must have been written by the call.
  char text[16] = "x";
  EXPECT_EQ(GetVariableText("$SYSTEM_menu_enable", text, sizeof text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(GetVariableNumber("$SYSTEM_menu_enable", -1), 0);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_load_lock", -1), 0);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_other", -1), 1);
  EXPECT_EQ(VariableExists("$SYSTEM_save_lock"), 0);
  EXPECT_TRUE(plat::IsEventSet(gSystem.VariableChangedEvent));
}

}  // namespace

namespace {

// Kept at file scope because the window procedure is a plain function and cannot capture a local
// counter.
int gDispatched = 0;
intptr_t CountingProcedure(const plat::WindowMessage& msg) {
  if (msg.message == MsgEngineWake) ++gDispatched;
  return 0;
}

TEST_F(EngineStateTest, OneMessageStepDispatchesOneMessage) {
  gDispatched = 0;
  plat::SetWindowProcedure(plat::kMainWindow, CountingProcedure);
  // These two states are used because both post a wake message, which leaves two messages in the
  // queue.
  SetEngineState(StateStart);
  SetEngineState(StateLoadRequested);
  ProcessOneMessage();
  EXPECT_EQ(gDispatched, 1);
  ProcessOneMessage();
  EXPECT_EQ(gDispatched, 2);
  // A closed queue ends the step without dispatching.
  plat::CloseMessageQueue();
  ProcessOneMessage();
  EXPECT_EQ(gDispatched, 2);
}

}  // namespace
