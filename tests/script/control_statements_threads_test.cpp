// Control statements on the chain's thread: calls and shifts across files and back, and the
// select's wait on the input events, ended by input, by a quit and by a state change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_state.h"
#include "foundation/file_object.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "platform/event.h"
#include "scene/object_creation.h"
#include "scene/scene_services.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "script/script_vm.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/scene_rendering.h"
#include "tests/support/script_fixture.h"

namespace {

// The button poll: "a" is clicked once the frame's input code is gClickCode, but never at
// the gFirstEntryPolls polls of the select's first entry, which come before any wait.
// gOnFirstPoll runs on the script thread at the first poll.
std::atomic<uint32_t> gClickCode{InputEnter};
std::atomic<int> gPolls{0};
std::atomic<int> gFirstEntryPolls{1};
std::atomic<uint32_t> gSeenCode{0xFFFFFFFFu};
void (*gOnFirstPoll)() = nullptr;

std::mutex gNamesMutex;
std::vector<std::string> gNameObjects;

int PollA(int32_t, ScriptFrame* frame, const char* path, uint32_t) {
  const int poll = ++gPolls;
  if (poll == 1 && gOnFirstPoll) gOnFirstPoll();
  gSeenCode = frame->inputCode;
  const bool clicked = std::strcmp(path, "a") == 0 && frame->inputCode == gClickCode.load();
  return poll > gFirstEntryPolls.load() && clicked ? 1 : 0;
}

int RecordNameObject(int32_t, const char* scope, const char* statement, const char* path) {
  std::lock_guard<std::mutex> hold(gNamesMutex);
  gNameObjects.push_back(std::string(path) + "|" + scope + "|" + statement);
  return 1;
}

double Number(const char* name) { return GetVariableNumber(name, -999); }

class ControlThreads : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    const std::string ini = IniFixture().Section(INI_SCRIPT).Key("start", "start.s").text();
    ApplySystemIniText(ini.c_str(), ini.size());
    saveFolder = (scripts.folder().path() / "save").string();
    SetValueFilesSaveFolder(saveFolder.c_str());
    SetFileSearchPaths("", saveFolder.c_str());
    gClickCode = InputEnter;
    gPolls = 0;
    gFirstEntryPolls = 1;
    gSeenCode = 0xFFFFFFFFu;
    gOnFirstPoll = nullptr;
    gNameObjects.clear();
    gSceneStandinLog.pollButtonHook = PollA;
    NameObjectCreationOverride = RecordNameObject;
  }
  void TearDown() override {
    NameObjectCreationOverride = nullptr;
    RequestQuit();
    StopScriptVM();
    StopAllThreads();
    SetCommandDispatcher(nullptr);
    SetValueFilesSaveFolder("");
    EngineFixture::TearDown();
  }
  // Stops the chain after a script that ended by itself and makes ready for the next start.
  void Restart() {
    SetEngineState(StateStart);
    StopScriptVM();
    SetEngineState(StateRunning);
    ClearGlobalVariables();
    gPolls = 0;
  }
  static bool MainThreadEnded() {
    return !IsThreadRunning(gScriptEngineArea.MainScriptContext.thread, ScriptThread);
  }
  ScriptFixture scripts;
  std::string saveFolder;
};

const char* kOneCase = "\r\nchapter main\r\n{\r\nselect\r\n{\r\n\tcase \"a\": { #p = 1; }\r\n}\r\n#done = 1;\r\n}\r\n";

TEST_F(ControlThreads, CallsAndShiftsAcrossFilesAndBack) {
  scripts.Write("start.s",
                "\r\nchapter main\r\n{\r\n#a = 1;\r\ncall_scene other.s->Intro;\r\n#b = #fromIntro + 1;\r\n"
                "call_chapter next.s;\r\n#c = #fromNext + 1;\r\ncall_scene shift.s;\r\n#d = #two + 1;\r\n#done = 1;\r\n}\r\n");
  scripts.Write("other.s", "\r\nscene Intro\r\n{\r\n#fromIntro = 10;\r\n}\r\n");
  scripts.Write("next.s", "\r\nchapter main\r\n{\r\ncall_scene @->Sub;\r\n#fromNext = #sub + 19;\r\n}\r\n"
                          "scene Sub\r\n{\r\n#sub = 1;\r\n}\r\n");
  scripts.Write("shift.s", "\r\nscene Main\r\n{\r\nshift_scene two.s->Two;\r\n#never = 1;\r\n}\r\n");
  scripts.Write("two.s", "\r\nscene Two\r\n{\r\n#two = 2;\r\n}\r\n");
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return Number("#done") == 1; }));
  EXPECT_EQ(Number("#b"), 11);
  EXPECT_EQ(Number("#c"), 21);
  EXPECT_EQ(Number("#d"), 3);
  EXPECT_FALSE(VariableExists("#never"));
  // The called chapter's context was freed when control came back.
  EXPECT_EQ(gScriptEngineArea.MainScriptContext.next, nullptr);
  std::lock_guard<std::mutex> hold(gNamesMutex);
  EXPECT_EQ(gNameObjects, (std::vector<std::string>{"Intro||CreateName(\"Intro\");", "Sub||CreateName(\"Sub\");",
                                                    "Main||CreateName(\"Main\");", "Two||CreateName(\"Two\");"}));
}

TEST_F(ControlThreads, ASelectWaitsForInputAndTakesTheChosenCase) {
  scripts.Write("start.s",
                "\r\nchapter main\r\n{\r\nselect\r\n{\r\n\tcase \"b\": { #p = 2; }\r\n\tcase \"a\": { #p = 1; }\r\n}\r\n"
                "#done = 1;\r\n}\r\n");
  gFirstEntryPolls = 2;
  ASSERT_EQ(StartScriptVM(), 1);
  // The first entry polls both cases at once; nothing is clicked, so the select waits.
  ASSERT_TRUE(Eventually([] { return gPolls.load() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gPolls.load(), 2);
  EXPECT_FALSE(VariableExists("#done"));
  SetInputEvent(InputEnter, 1);
  ASSERT_TRUE(Eventually([] { return Number("#done") == 1; }));
  EXPECT_EQ(Number("#p"), 1);
  // The select consumed the input.
  EXPECT_FALSE(plat::IsEventSet(GetInputEvent(InputEnter)));
}

TEST_F(ControlThreads, OfSeveralInputsTheEarliestInTheWaitListWins) {
  struct Case {
    const char* name;
    uint32_t first, second;
    uint32_t recorded;  // the frame's input code at the next poll
  };
  const Case cases[] = {
      {"enter before left down", InputLeftDown, InputEnter, InputEnter},
      {"left and right before up and down", InputUp, InputLeft, InputLeft},
      {"end before home", InputHome, InputEnd, InputEnd},
      {"wheel before the arrows", InputDown, InputWheelDown, InputWheelDown},
      {"a pointer move stores no code", InputEnter, InputAny, 0},
  };
  scripts.Write("start.s", kOneCase);
  static uint32_t first, second;
  gOnFirstPoll = [] {
    plat::SetEvent(GetInputEvent(first));
    plat::SetEvent(GetInputEvent(second));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first = c.first;
    second = c.second;
    gClickCode = c.recorded;
    ASSERT_EQ(StartScriptVM(), 1);
    ASSERT_TRUE(Eventually([] { return Number("#done") == 1; }));
    EXPECT_EQ(gSeenCode.load(), c.recorded);
    Restart();
  }
}

TEST_F(ControlThreads, AQuitEndsAWaitingSelectAtOnce) {
  scripts.Write("start.s", kOneCase);
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gPolls.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The select waits without a time limit: only the quit can end it.
  RequestQuit();
  ASSERT_TRUE(Eventually(MainThreadEnded));
  EXPECT_EQ(gPolls.load(), 1);
  EXPECT_FALSE(VariableExists("#done"));
}

TEST_F(ControlThreads, AStateChangeEndsTheSelectAndTheChainStopsCleanly) {
  scripts.Write("start.s", kOneCase);
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gPolls.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetEngineState(StateStart);
  ASSERT_TRUE(Eventually(MainThreadEnded));
  EXPECT_FALSE(VariableExists("#done"));
  // The frame stands on the select, which would run again in a resumed game.
  const ScriptFrame* main = gScriptEngineArea.MainScriptContext.currentFrame;
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::string(main->resumePoint, 6), "select");
  EXPECT_EQ(StopScriptVM(), 1);
  EXPECT_EQ(gScriptEngineArea.MainScriptContext.inUse, 0u);
}

TEST_F(ControlThreads, AStateChangeDuringTheCasesHoldsTheSelectUntilTheGameRunsAgain) {
  // The system screen opens while the cases are polled, before the select resets the state
  // event: the select must not wait (nor resume rendering) in a state its chain does not run.
  scripts.Write("start.s", kOneCase);
  gOnFirstPoll = [] { SetEngineState(StateSystemScreen); };
  ShowSceneRendering(false);
  ASSERT_EQ(StartScriptVM(), 1);
  ASSERT_TRUE(Eventually([] { return gPolls.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(IsRenderRunning(), 0);
  EXPECT_EQ(gPolls.load(), 1);

  SetEngineState(StateRunning);
  // Back in the game the select waits again (resuming rendering first) and takes the input.
  ASSERT_TRUE(Eventually([] { return IsRenderRunning() == 1; }));
  SetInputEvent(InputEnter, 1);
  ASSERT_TRUE(Eventually([] { return Number("#done") == 1; }));
  EXPECT_EQ(Number("#p"), 1);
  StopScriptVM();
  HideSceneRendering();
}

}  // namespace
