// A running script saved in the middle of a function called from a while loop, freed,
// restored and resumed: it goes on at the statement it stood on, with its loop, its calls, its
// parameters and (for two contexts) its return to the calling chapter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/engine_state.h"
#include "foundation/file_object.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_ini.h"
#include "script/command_dispatcher.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "script/script_state_file.h"
#include "script/script_vm.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

// "Halt;" stops the chain where it stands the gHaltAt-th time it runs, as a load request
// does: the engine leaves the running range and the chain's thread ends behind the statement.
std::atomic<int> gHalts{0};
std::atomic<int> gHaltAt{0};

int HaltingDispatcher(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  if (std::strncmp(*cursor, "Halt;", 5) == 0) {
    *cursor += 5;
    if (++gHalts == gHaltAt.load()) SetEngineState(StateLoading);
    return CommandRan;
  }
  return DispatchStatement(context, frame, cursor);
}

double Number(const char* name) { return GetVariableNumber(name, -999); }
std::string Text(const char* name) {
  char text[256];
  GetVariableText(name, text, sizeof text);
  return text;
}

ScriptContext& Main() { return gScriptEngineArea.MainScriptContext; }

bool ChainThreadEnded() { return !IsThreadRunning(kNoThread, ScriptThread); }

// The scene runs a while loop three times; each pass calls step, which halts between two
// statements and then passes its parameters on to keep. #t records the statements in order.
const char* kLoopScene =
    "scene Sub\r\n{\r\n\t#n = 0;\r\n\t#sum = 0;\r\n\twhile (#n < 3)\r\n\t{\r\n\t\tstep(#n, \"w\");\r\n\t\t#n = #n + 1;\r\n\t}\r\n"
    "\t#t = #t * 10 + 8;\r\n}\r\n"
    "function step(k, \"s\")\r\n{\r\n\t#t = #t * 10 + 2;\r\n\tHalt;\r\n\t#t = #t * 10 + 3;\r\n\tkeep(k, s);\r\n}\r\n"
    "function keep(#k, #s)\r\n{\r\n\t#sum = #sum * 10 + #k;\r\n}\r\n";

class ScriptStateThreads : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    const std::string ini = IniFixture().Section(INI_SCRIPT).Key("start", "start.s").text();
    ApplySystemIniText(ini.c_str(), ini.size());
    gSystem.SaveEnabled = 0;
    SetCommandDispatcher(HaltingDispatcher);
    gHalts = 0;
    gHaltAt = 0;
  }
  void TearDown() override {
    RequestQuit();
    // A restored thread still at its start gate sees the quit once it is let go.
    ResumeRegisteredThread(Main().thread);
    StopScriptVM();
    StopAllThreads();
    SetCommandDispatcher(nullptr);
    EngineFixture::TearDown();
  }
  ScriptFixture scripts;
};

TEST_F(ScriptStateThreads, ARestoredScriptGoesOnWhereItWasSaved) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    size_t contexts;
    double trace;
  };
  const Case cases[] = {
      {"one context",
       {{"start.s", std::string("\r\nchapter main\r\n{\r\n\t#t = 1;\r\n\tcall_scene @->Sub;\r\n\t#t = #t * 10 + 9;\r\n"
                                "\t#done = 1;\r\n}\r\n") + kLoopScene}},
       1,
       123232389},
      {"two contexts",
       {{"start.s", "\r\nchapter main\r\n{\r\n\t#t = 1;\r\n\tcall_chapter next.s;\r\n\t#t = #t * 10 + 9;\r\n"
                    "\t#done = 1;\r\n}\r\n"},
        {"next.s", std::string("\r\nchapter main\r\n{\r\n\tcall_scene @->Sub;\r\n\t#t = #t * 10 + 7;\r\n}\r\n") +
                       kLoopScene}},
       2,
       1232323879},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : c.files) scripts.Write(name, text);
    ClearGlobalVariables();
    gHalts = 0;
    gHaltAt = 2;  // in the second pass of the loop
    SetEngineState(StateRunning);
    ASSERT_EQ(StartScriptVM(), 1);
    ASSERT_TRUE(Eventually(ChainThreadEnded));
    ASSERT_EQ(gSystem.EngineState.load(), StateLoading);
    EXPECT_EQ(Number("#t"), 1232);
    ScriptContext* running = &Main();
    while (running->next) running = running->next;
    ASSERT_NE(running->currentFrame, nullptr);
    CopyTextField(running->currentFrame->textSlots[4], "kept");

    // Saved with the "#" values, as a slot is; then everything the chain had is gone.
    uint32_t size = 0;
    uint8_t* block = SaveScriptState(&size);
    ASSERT_NE(block, nullptr);
    uint32_t valuesSize = 0;
    uint8_t* values = BuildGlobalValImage(&valuesSize);
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(StopScriptVM(), 1);
    ASSERT_EQ(Main().inUse, 0u);
    ClearGlobalVariables();

    ASSERT_EQ(ReadGlobalVals(values, valuesSize), 1);
    ASSERT_EQ(RestoreScriptState(block, size), 1);
    FreeBlock(values);
    FreeBlock(block);
    size_t contexts = 0;
    for (ScriptContext* k = &Main(); k; k = k->next) ++contexts;
    EXPECT_EQ(contexts, c.contexts);
    // The chain stands on the statement behind the halt, in step called from the loop.
    running = &Main();
    while (running->next) running = running->next;
    ASSERT_NE(running->currentFrame, nullptr);
    EXPECT_STREQ(running->currentFrame->name, "step");
    EXPECT_EQ(ScriptFixture::From(running->currentFrame->resumePoint, ";"), "\r\n\t#t = #t * 10 + 3");
    EXPECT_STREQ(running->currentFrame->textSlots[4], "kept");
    EXPECT_EQ(GetThreadState(Main().thread), 2);

    // The load screen lets the chain go once the load is done.
    SetEngineState(StateRunning);
    ASSERT_EQ(ResumeRegisteredThread(Main().thread), 1);
    ASSERT_TRUE(Eventually([] { return Number("#done") == 1; }));
    EXPECT_EQ(Number("#t"), c.trace);
    EXPECT_EQ(Number("#sum"), 12);  // 0, then 1 from the restored parameter, then 2
    EXPECT_EQ(Text("#s"), "w");
    EXPECT_EQ(gHalts.load(), 3);
    // The called chapter's context went when control came back to the first.
    EXPECT_EQ(Main().next, nullptr);

    ASSERT_TRUE(Eventually(ChainThreadEnded));
    SetEngineState(StateStart);
    StopScriptVM();
  }
}

}  // namespace
