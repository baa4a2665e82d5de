// The start-up chain, the game start with its stop sequence, and the teardown, with every
// step replaced by a recording stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/startup.h"

#include <cstdlib>
#include <filesystem>

#include "platform/message_box.h"
#include "resources/string_table.h"
#include "foundation/system_block.h"
#include "script/script_vm.h"

namespace {

std::vector<std::string> gCalls;
std::string gFailing;

// The step names of each table, in order; the recorders look their own name up here.
std::vector<const char*> gNames[4];

// One recorder per table slot: it logs the step's name and fails when asked to.
template <int Table, int Index>
int Record() {
  const std::string name = gNames[Table][Index];
  gCalls.push_back(name);
  if (name == "SetEngineState") gSystem.QuitFlag = 1;  // the main loop then ends at once
  return name == gFailing ? 0 : 1;
}

template <int Table, int... I>
void Install(StartupStep* steps, std::integer_sequence<int, I...>) {
  ((gNames[Table].push_back(steps[I].name), steps[I].run = Record<Table, I>), ...);
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RestoreStartupTables();
    for (auto& n : gNames) n.clear();
    Install<0>(gStartupChain, std::make_integer_sequence<int, kStartupChainLength>());
    Install<1>(gGameStartSteps, std::make_integer_sequence<int, kGameStartLength>());
    Install<2>(gStopSequence, std::make_integer_sequence<int, kStopSequenceLength>());
    Install<3>(gTeardownSteps, std::make_integer_sequence<int, kTeardownLength>());
    gCalls.clear();
    gFailing.clear();
    gSystem.QuitFlag = 0;
    gSystem.EngineState = 0;
    gSystem.PreviousEngineState = 0;
  }
  void TearDown() override {
    RestoreStartupTables();
    gSystem.QuitFlag = 0;
  }
  static std::vector<std::string> Names(int table) {
    return std::vector<std::string>(gNames[table].begin(), gNames[table].end());
  }
  static std::vector<std::string> Teardown() {
    std::vector<std::string> t = Names(2);
    for (const auto& n : Names(3)) t.push_back(n);
    return t;
  }
};

TEST_F(StartupTest, AFullStartRunsEveryStepInOrderThenTheTeardown) {
  EXPECT_EQ(WinMain(), 0);
  std::vector<std::string> expected = Names(0);
  for (const auto& n : Teardown()) expected.push_back(n);
  EXPECT_EQ(gCalls, expected);
  EXPECT_EQ(Names(0), (std::vector<std::string>{"InitEngine", "LuminanceTables", "LoadControlBar", "InitWindowPump",
                                                 "SetUpWindows", "CreateDirect3DDevice", "InitPresenter",
                                                 "ReadSystemInfo", "InitGlyphCache", "InitBacklog",
                                                 "SetEngineState"}));
  // The 3D device and then its object go last, once the engine is shut down.
  EXPECT_EQ(Names(3), (std::vector<std::string>{"ShutdownPresenter", "ReleaseWindows", "ReleaseControlBar",
                                                 "ReleaseBacklog", "ShutdownEngine", "ReleaseDirect3DDevice"}));
}

TEST_F(StartupTest, AFailingStepEndsTheChainTheTeardownStillRunsAndTheExitCodeIs1) {
  for (size_t failing = 0; failing < gNames[0].size(); ++failing) {
    gCalls.clear();
    gSystem.QuitFlag = 0;
    gFailing = gNames[0][failing];
    EXPECT_EQ(WinMain(), 1) << gFailing;
    std::vector<std::string> expected(gNames[0].begin(), gNames[0].begin() + failing + 1);
    for (const auto& n : Teardown()) expected.push_back(n);
    EXPECT_EQ(gCalls, expected) << gFailing;
  }
}

TEST_F(StartupTest, RestartRunsTheStopSequenceFirstStartRunsNone) {
  struct Case {
    uint32_t previous;
    bool stops;
  };
  const Case cases[] = {{0, false}, {StateStart, false}, {StateRunning, true}, {StateSystemScreen, true},
                        {StateLoading, false}};
  for (const Case& c : cases) {
    gCalls.clear();
    gSystem.PreviousEngineState = c.previous;
    EXPECT_EQ(StartGame(), 1);
    std::vector<std::string> expected;
    if (c.stops) expected = Names(2);
    for (const auto& n : Names(1)) expected.push_back(n);
    EXPECT_EQ(gCalls, expected) << c.previous;
    EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
  }
}

TEST_F(StartupTest, AFailingGameStartStepFailsTheStartAndTheMainLoop) {
  gFailing = "StartScriptVM";
  gSystem.EngineState = StateStart;
  EXPECT_EQ(RunMainLoop(), 1);
  EXPECT_EQ(gCalls.back(), "StartScriptVM");
  gSystem.QuitFlag = 1;
  EXPECT_EQ(RunMainLoop(), 0);  // QuitFlag already set on entry
}

TEST(StartupChecks, ProcessorWarningAsksAndYesStops) {
  InstallStringTable();
  setenv("TVS_TEST_NO_CPU_EXTENSIONS", "1", 1);
  for (const int answer : {plat::kBoxYes, plat::kBoxNo}) {
    plat::ShownBoxes(true);
    plat::SetHeadlessBoxPolicy([answer](const plat::ShownBox&) { return answer; });
    EXPECT_EQ(CheckCpuFeatures(), answer == plat::kBoxYes ? 0 : 1);
    const auto boxes = plat::ShownBoxes(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Ashkelvar");
    EXPECT_EQ(boxes[0].text.substr(0, 4), "\x82\xB1\x82\xCC");  // begins with the warning text
    EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::YesNo);
  }
  unsetenv("TVS_TEST_NO_CPU_EXTENSIONS");
  plat::SetHeadlessBoxPolicy(nullptr);
  EXPECT_EQ(CheckCpuFeatures(), 1);  // this machine has the extensions: no box
  EXPECT_TRUE(plat::ShownBoxes(true).empty());
}

TEST(StartupChecks, TeardownReleasesTheInstanceLockOfAFailedStart) {
  // A private runtime folder, so a game the developer is playing does not hold the lock.
  char folder[] = "/tmp/tvs-startup-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const char* previous = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = previous ? previous : "";
  setenv("XDG_RUNTIME_DIR", folder, 1);
  gSystem.SystemBlockFlag = 0;
  ASSERT_EQ(EnsureSingleInstance(&gSystem), 1);
  EXPECT_EQ(EnsureSingleInstance(&gSystem), 0);  // held: a second start is refused
  // Start-up failed before the engine was ready; the teardown still lets the lock go.
  ShutdownEngine();
  EXPECT_EQ(gSystem.SingleInstanceLock, nullptr);
  EXPECT_EQ(EnsureSingleInstance(&gSystem), 1);
  ShutdownEngine();
  if (previous) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(folder);
}

}  // namespace
