// Whole scripts on their threads: the start script's "main" block, function calls, Exit with
// the global values written, the intruding chain over the frozen game, and the stop of the
// chains.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/engine_state.h"
#include "foundation/file_object.h"
#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/scene_services.h"
#include "script/command_gate.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "script/script_vm.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scene_rendering.h"
#include "tests/support/eventually.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

// "Hold();" gives way while the test holds it (as a command gives way to a held CommandGate)
// and counts its tries, apart those made while the game is frozen for an intruding script;
// "Pause();" does the same for the intruding chain; "Park();" gives way until the test ends,
// so that a chain never reaches its end (where its thread takes the CommandGate);
// "Gated();" gives way while the CommandGate is held.
std::atomic<bool> gHold{false};
std::atomic<int> gHoldTries{0};
std::atomic<int> gHoldTriesFrozen{0};
std::atomic<bool> gPause{false};
std::atomic<int> gPauseTries{0};
std::atomic<int> gGatedTries{0};

// A statement that gives way while held is true; the cursor passes it once held is false.
int GiveWayWhile(const std::atomic<bool>& held, char** cursor, size_t length) {
  if (held.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CommandGaveWay;
  }
  *cursor += length;
  return CommandRan;
}

int TestDispatcher(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  static const std::atomic<bool> kForever{true};
  if (std::strncmp(*cursor, "Hold();", 7) == 0) {
    ++gHoldTries;
    if (gSystem.EngineState.load() == StateSystemScreen) ++gHoldTriesFrozen;
    return GiveWayWhile(gHold, cursor, 7);
  }
  if (std::strncmp(*cursor, "Pause();", 8) == 0) {
    ++gPauseTries;
    return GiveWayWhile(gPause, cursor, 8);
  }
  if (std::strncmp(*cursor, "Park();", 7) == 0) return GiveWayWhile(kForever, cursor, 7);
  if (std::strncmp(*cursor, "Gated();", 8) == 0) {
    ++gGatedTries;
    if (!TryTakeCommandGate(0)) return CommandGaveWay;
    ReleaseCommandGate();
    *cursor += 8;
    return CommandRan;
  }
  if (const int result = DispatchSystemCommand(context, frame, cursor)) return result;
  *cursor = CallScriptFunction(context, frame, *cursor);
  return CommandNone;
}

double Number(const char* name) { return GetVariableNumber(name, -999); }
std::string Text(const char* name) {
  char text[256];
  GetVariableText(name, text, sizeof text);
  return text;
}

class ScriptThreads : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    const std::string ini = IniFixture().Section(INI_SCRIPT).Key("start", "start.s").text();
    ApplySystemIniText(ini.c_str(), ini.size());
    saveFolder = (scripts.folder().path() / "save").string();
    SetValueFilesSaveFolder(saveFolder.c_str());
    SetFileSearchPaths("", saveFolder.c_str());  // the write policy admits the save folder
    SetCommandDispatcher(TestDispatcher);
    gHold = false;
    gHoldTries = 0;
    gHoldTriesFrozen = 0;
    gPause = false;
    gPauseTries = 0;
    gGatedTries = 0;
    ResetIntrudeRequestLog();
  }
  void TearDown() override {
    gHold = false;
    gPause = false;
    RequestQuit();
    StopScriptVM();
    StopAllThreads();  // reaps the threads that ended on their own, as the teardown does
    SetCommandDispatcher(nullptr);
    SetValueFilesSaveFolder("");
    HideSceneRendering();
    EngineFixture::TearDown();
  }
  ScriptFixture scripts;
  std::string saveFolder;
};

TEST_F(ScriptThreads, MainRunsWithNestedCallsAndExitWritesTheGlobalValues) {
  scripts.Write("start.s",
                "// start\r\nchapter main\r\n{\r\n\t#a = 5;\r\n\touter(41, \"hi\");\r\n\t#after = #a + #back;\r\n"
                "\tExit();\r\n\t#never = 1;\r\n}\r\n"
                "function outer(n, \"s\")\r\n{\r\n\tinner(n, s);\r\n\t#back = #sum * 2;\r\n}\r\n"
                "function inner(v, \"t\")\r\n{\r\n\tkeepNumber(v);\r\n\tkeepText(t);\r\n\t#sum = #num + 1;\r\n}\r\n"
                "function keepNumber(#num) { }\r\nfunction keepText(#text) { }\r\n");
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gSystem.QuitFlag.load() != 0; }));
  ASSERT_EQ(StopScriptVM(), 1);
  EXPECT_EQ(gScriptEngineArea.MainScriptContext.inUse, 0u);
  // What the script assigned, read back from the values file it wrote.
  ClearGlobalVariables();
  ASSERT_EQ(LoadCommonValueFile(), 1);
  EXPECT_EQ(Number("#num"), 41);
  EXPECT_EQ(Text("#text"), "hi");
  EXPECT_EQ(Number("#sum"), 42);
  EXPECT_EQ(Number("#back"), 84);
  EXPECT_EQ(Number("#after"), 89);
  EXPECT_FALSE(VariableExists("#never"));
}

TEST_F(ScriptThreads, TheStartNeedsAChapterOrSceneNamedMain) {
  struct Case {
    const char* name;
    std::string text;
    int started;
  };
  const Case cases[] = {
      {"chapter", "\r\nchapter main\r\n{\r\n}\r\n", 1},
      {"scene with blanks", "// intro\r\nscene   main\r\n{ }", 1},
      {"other name", "\r\nchapter mainly { }", 0},
      {"in a comment", "\r\n/* chapter main { } */ scene other { }", 0},
      {"cut is not an entry", "\r\ncut main { }", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripts.Write("start.s", c.text);
    EXPECT_EQ(StartScriptVM(), c.started);
    SetEngineState(StateStart);
    StopScriptVM();
    EXPECT_EQ(gScriptEngineArea.MainScriptContext.inUse, 0u);
    SetEngineState(StateRunning);
  }
}

TEST_F(ScriptThreads, AnIntrudingScriptRunsInState400WhileTheMainChainWaits) {
  // The main chain ends parked, so that nothing but the intruding chain takes the CommandGate.
  scripts.Write("start.s", "\r\nchapter main\r\n{\r\n#m = 1;\r\nHold();\r\n#m2 = #seen + 1;\r\nPark();\r\n}\r\n");
  scripts.Write("menu.s", "\r\nscene main\r\n{\r\n#seen = #m + 100;\r\nPause();\r\n#state = $SYSTEM_intrude;\r\n}\r\n");
  gHold = true;
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gHoldTries.load() > 0; }));
  EXPECT_EQ(Number("#m"), 1);

  ShowSceneRendering(true);  // rendering runs: the game can be frozen
  gPause = true;
  ASSERT_EQ(BeginIntrudeScript("menu.s", nullptr), 1);
  // The intruding chain retries its held statement about once a millisecond; a main chain that
  // ran on meanwhile would retry its own as often. Only a try that had begun before the freeze
  // may fall inside it.
  ASSERT_TRUE(Eventually([] { return gPauseTries.load() >= 20; }));
  EXPECT_EQ(gSystem.EngineState.load(), StateSystemScreen);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 1);
  EXPECT_LE(gHoldTriesFrozen.load(), 1);
  gPause = false;
  ASSERT_TRUE(Eventually([] { return gSystem.EngineState.load() == StateRunning && Number("#state") == 1; }));
  EXPECT_EQ(Number("#seen"), 101);
  EXPECT_EQ(Number("#state"), 1);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
  EXPECT_EQ(gScriptEngineArea.IntrudeScriptContext.inUse, 0u);
  // The main chain goes on at the statement where it stood.
  gHold = false;
  // (A variable exists a moment before its value is stored: wait for the value.)
  EXPECT_TRUE(Eventually([] { return Number("#m2") == 102; }));
  // A missing script leaves the game running (the repeat window is another test's). The
  // intruding chain's thread lets the CommandGate go last of all. The freeze paused rendering:
  // it runs again as the next scene's wait would have it.
  EXPECT_TRUE(Eventually([] { return plat::IsEventSet(gSystem.CommandGate); }));
  ShowSceneRendering(true);
  ResetIntrudeRequestLog();
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 1);
  EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
}

TEST_F(ScriptThreads, RequestsWithin300MsStartOneIntrudingScript) {
  // On the fake clock, so that no request falls out of the window by the machine's slowness;
  // the missing script leaves the game running each time it is started.
  plat::UseFakeClock(true, 5000);
  ShowSceneRendering(true);
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 1);
  EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
  ASSERT_LE(plat::NowMs(), 5299u);  // the request's own sleeps move the clock too
  plat::AdvanceFakeClock(5299 - plat::NowMs());
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 0);
  plat::AdvanceFakeClock(1);
  ShowSceneRendering(true);  // the freeze of the first request paused rendering
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 1);
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 0);
  EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
}

TEST_F(ScriptThreads, AnIntrudingScriptWhoseThreadCannotStartUnfreezesTheGame) {
  scripts.Write("menu.s", "\r\nscene main { #x = 1; }\r\n");
  ASSERT_EQ(SetEngineState(StateSystemScreen), 1);
  StopAllThreads();  // refuses every new thread until the registry is opened again
  EXPECT_EQ(StartIntrudeScript("menu.s"), 0);
  EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
  EXPECT_EQ(gScriptEngineArea.IntrudeScriptContext.inUse, 0u);
  InitThreadsAndLocks();
}

TEST_F(ScriptThreads, AStatementGivingWayToTheGateYieldsBeforeItsRetry) {
  scripts.Write("start.s", "\r\nchapter main\r\n{\r\nGated();\r\n#done = 1;\r\n}\r\n");
  ASSERT_EQ(TryTakeCommandGate(0), 1);
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gGatedTries.load() > 0; }));
  const auto start = std::chrono::steady_clock::now();
  const int before = gGatedTries.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int after = gGatedTries.load();
  const auto spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Every retry waits a millisecond for the gate first, so the tries counted within the
  // window are at most one more than its milliseconds (a spin would make hundreds of
  // thousands), however long this thread slept.
  EXPECT_LE(after - before, spentMs.count() + 2);
  ReleaseCommandGate();
  EXPECT_TRUE(Eventually([] { return Number("#done") == 1; }));
}

TEST_F(ScriptThreads, StopEndsEveryChainWithoutAbandoningAThread) {
  scripts.Write("start.s", "\r\nchapter main\r\n{\r\nHold();\r\n}\r\n");
  gHold = true;
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gHoldTries.load() > 0; }));
  const ThreadHandle thread = gScriptEngineArea.MainScriptContext.thread;
  ASSERT_TRUE(thread);
  const int abandoned = CountAbandonedThreads();
  // A restart: the state leaves the running range and the held statement stops retrying.
  SetEngineState(StateStart);
  EXPECT_EQ(StopScriptVM(), 1);
  EXPECT_FALSE(IsThreadRunning(thread, ScriptThread));
  EXPECT_EQ(gScriptEngineArea.MainScriptContext.inUse, 0u);
  EXPECT_EQ(CountAbandonedThreads(), abandoned);
}

}  // namespace
