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
// and counts its tries; "Gated();" gives way while the CommandGate is held.
std::atomic<bool> gHold{false};
std::atomic<int> gHoldTries{0};
std::atomic<int> gGatedTries{0};

int TestDispatcher(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  if (std::strncmp(*cursor, "Hold();", 7) == 0) {
    ++gHoldTries;
    if (gHold.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return CommandGaveWay;
    }
    *cursor += 7;
    return CommandRan;
  }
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
    gGatedTries = 0;
    ResetIntrudeRequestLog();
  }
  void TearDown() override {
    gHold = false;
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
  scripts.Write("start.s", "\r\nchapter main\r\n{\r\n#m = 1;\r\nHold();\r\n#m2 = #seen + 1;\r\nHold();\r\n}\r\n");
  scripts.Write("menu.s", "\r\nscene main\r\n{\r\n#seen = #m + 100;\r\n#state = $SYSTEM_intrude;\r\n}\r\n");
  gHold = true;
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gHoldTries.load() > 0; }));
  EXPECT_EQ(Number("#m"), 1);
  const ThreadHandle mainThread = gScriptEngineArea.MainScriptContext.thread;

  ShowSceneRendering(true);  // rendering runs: the game can be frozen
  ASSERT_EQ(BeginIntrudeScript("menu.s", nullptr), 1);
  const int triesWhileFrozen = gHoldTries.load();
  ASSERT_TRUE(Eventually([] { return gSystem.EngineState.load() == StateRunning && Number("#state") == 1; }));
  EXPECT_EQ(Number("#seen"), 101);
  EXPECT_EQ(Number("#state"), 1);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
  EXPECT_EQ(gScriptEngineArea.IntrudeScriptContext.inUse, 0u);
  // The main chain did not step meanwhile: a chain that ran on would retry its held statement
  // about once a millisecond; a few tries may still fall before the freeze takes hold.
  EXPECT_LE(gHoldTries.load() - triesWhileFrozen, 10);
  // The main chain goes on at the statement where it stood.
  gHold = false;
  // (A variable exists a moment before its value is stored: wait for the value.)
  EXPECT_TRUE(Eventually([] { return Number("#m2") == 102; }));

  // Two requests within 300 ms start one script; a missing script leaves the game running.
  // The freeze paused rendering, and so does the end of the main script's block: once the
  // chain has ended, rendering runs again as the next scene's wait would have it.
  ASSERT_TRUE(Eventually([&] { return !IsThreadRunning(mainThread, nullptr); }));
  ShowSceneRendering(true);
  ResetIntrudeRequestLog();
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 1);
  EXPECT_EQ(BeginIntrudeScript("missing.s", nullptr), 0);
  EXPECT_EQ(gSystem.EngineState.load(), StateRunning);
  EXPECT_EQ(Number("$SYSTEM_intrude"), 0);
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
  const int before = gGatedTries.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // One retry per millisecond at most (a spin would make hundreds of thousands).
  EXPECT_LE(gGatedTries.load() - before, 150);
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
