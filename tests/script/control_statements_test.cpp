// Control statements stepped on the test thread: targets of calls and shifts, if and else
// chains, while loops with break and return, calls within a file with their scope objects,
// and selects whose case is chosen at the first poll (no wait).
#include "scene/object_creation.h"
#include "script/control_statements.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "script/interpreter.h"
#include "script/variables.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

std::vector<std::string> gNameObjects;  // "path|scope|statement"
// What the recorder answers when asked to make a scope object; 0 stands for failure.
int gNameObjectResult = 1;
std::vector<std::string> gPolled;
std::string gChosen;  // the button path a poll reports clicked

// Takes the place of the real creation, so tests can compare which scope objects were asked for,
// under which scope and in which order.
int RecordNameObject(int32_t, const char* scope, const char* statement, const char* path) {
  gNameObjects.push_back(std::string(path) + "|" + scope + "|" + statement);
  return gNameObjectResult;
}

// Notes every poll, including those that find no click, so the list shows the order of polling and
// where it stopped.
int ChooseButton(int32_t, ScriptFrame*, const char* path, uint32_t) {
  gPolled.emplace_back(path);
  return gChosen == path ? 1 : 0;
}

class ControlStatements : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gNameObjects.clear();
    gNameObjectResult = 1;
    gPolled.clear();
    gChosen.clear();
    NameObjectCreationOverride = RecordNameObject;
    gSceneStandinLog.pollButtonHook = ChooseButton;
  }
  void TearDown() override {
    NameObjectCreationOverride = nullptr;
    // The scanned scripts are released while the engine they belong to is still up.
    scripts.FreeAll();
    EngineFixture::TearDown();
  }

  // Scans a scene "main" with the body followed by further blocks, and runs it on this thread
  // with every block it calls, the way a chain's thread follows the links.
  ScriptContext* Run(const std::string& body, const std::string& rest = "") {
    ScriptContext* context = scripts.Scan("\r\nscene main\r\n{\r\n" + body + "\r\n}\r\n" + rest);
    // Set by hand, because no chain thread is started for this context.
    context->chainState = StateRunning;
    ScriptFrame* frame = ScriptFixture::Frame(context, "main");
    // A select that takes no case waits for input, which no test here gives: quitting ends
    // the wait, so such a fault fails the test instead of hanging it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> hold(mutex);
      if (!done.wait_for(hold, std::chrono::seconds(5), [&] { return finished; })) RequestQuit();
    });
    // Follows the links one step at a time. For main calling c1, which calls c2, the frames run
    // are main, c1, c2, c1, main. The limit of 100 steps ends the loop if the links never run out.
    for (int steps = 0; frame && steps < 100; ++steps) {
      RunScriptStep(context, frame);
      if (ScriptFrame* callee = frame->callee) {
        // Each link is cleared before it is followed, so a frame that is stepped again later does
        // not repeat an old call or return.
        frame->callee = nullptr;
        frame = callee;
      } else if (ScriptFrame* back = frame->returnFrame) {
        frame->returnFrame = nullptr;
        frame = back;
      } else {
        break;
      }
    }
    {
      // Set under the mutex, so that the watchdog cannot test the flag and then miss the
      // notification before it starts to wait.
      std::lock_guard<std::mutex> hold(mutex);
      finished = true;
    }
    done.notify_one();
    watchdog.join();
    // Also reports a run the watchdog had to end, because that sets the quit flag in a test that
    // does not expect it.
    EXPECT_EQ(gSystem.QuitFlag.load(), quitExpected ? 1u : 0u);
    return context;
  }

  // "#a=1 #b=-" for the named variables ("-" for one that does not exist).
  static std::string Values(const std::vector<const char*>& names) {
    std::string out;
    for (const char* name : names) {
      if (!out.empty()) out += ' ';
      out += std::string(name) + "=";
      // The cast drops the decimals, so a value reads "3" and not "3.000000".
      out += VariableExists(name) ? std::to_string(static_cast<int>(GetVariableNumber(name, 0))) : "-";
    }
    return out;
  }

  ScriptFixture scripts;
  bool quitExpected = false;
};

TEST(ControlTargets, TargetsAreCutStrippedAndSplit) {
  ClearLocalVariables();
  SetVariableText("$where", "v.s->V");
  struct Case {
    const char* name;
    std::string text;
    TargetForm form;
    std::string whole, file, label, next;
  };
  const std::string longName(300, 'n');
  // The three forms differ in what they strip. A block target loses quotes and every trailing
  // closer and may name a variable; a call target keeps its quotes and reads no variable; a shift
  // target loses a single semicolon. The text is split at the first arrow, so "f->a->b" gives the
  // file "f" and the label "a->b". A name of 300 bytes is cut to 255, but next still lies behind
  // all of it.
  const Case cases[] = {
      {"quoted file and label", "  \"a.s->Lab\";  \r\nX", TargetForm::Block, "a.s->Lab", "a.s", "Lab", "X"},
      {"every trailing closer", "a.s/;}\"\tX", TargetForm::Block, "a.s", "a.s", "", "X"},
      {"own file", "@->Sub; X", TargetForm::Block, "@->Sub", "@", "Sub", "X"},
      {"call keeps a quote", "c1\"; X", TargetForm::Call, "c1\"", "c1\"", "", "X"},
      {"call takes no opening quote", "\"c1; X", TargetForm::Call, "\"c1", "\"c1", "", "X"},
      {"shift strips one semicolon", "s.s->M;; X", TargetForm::Shift, "s.s->M;", "s.s", "M;", "X"},
      {"variable named by a block target", "$where; X", TargetForm::Block, "v.s->V", "v.s", "V", "X"},
      {"missing variable stays a name", "$nowhere; X", TargetForm::Block, "$nowhere", "$nowhere", "", "X"},
      {"call reads no variable", "$where; X", TargetForm::Call, "$where", "$where", "", "X"},
      {"first arrow splits", "f->a->b X", TargetForm::Block, "f->a->b", "f", "a->b", "X"},
      {"long target cut at 255 bytes", longName + " X", TargetForm::Block, longName.substr(0, 255),
       longName.substr(0, 255), "", "X"},
      // 0x81 0x7D is a two-byte character whose trail byte reads as "}".
      {"a trail byte is no closer", "ab\x81\x7d}; X", TargetForm::Block, "ab\x81\x7d", "ab\x81\x7d", "", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader takes a writable pointer, so each case works on its own copy.
    std::string text = c.text;
    ControlTarget target;
    ReadControlTarget(nullptr, text.data(), c.form, &target);
    EXPECT_EQ(std::string(target.text), c.whole);
    EXPECT_EQ(std::string(target.file), c.file);
    EXPECT_EQ(std::string(target.label), c.label);
    EXPECT_EQ(std::string(target.next), c.next);
  }
  ClearLocalVariables();
}

TEST_F(ControlStatements, BranchesAndLoops) {
  struct Case {
    const char* name;
    std::string body;
    std::string values;  // of #a #b #n #z
  };
  const std::string chain = "if (#n == 1) { #a = 1; } else if (#n == 2) { #a = 2; } else { #a = 3; } #z = 9;";
  // In the side-effect case the condition is evaluated twice on entry, making #a 1 and then 2, and
  // the body runs. The next test makes it 3 and the body runs again, the one after makes it 4 and
  // fails, which leaves #a=4 and #n=2.
  const Case cases[] = {
      {"true if skips its else", "if (1) { #a = 1; } else { #a = 2; } #z = 9;", "#a=1 #b=- #n=- #z=9"},
      {"false if runs its else", "if (0) { #a = 1; } else { #a = 2; } #z = 9;", "#a=2 #b=- #n=- #z=9"},
      {"false if without else", "if (0) { #a = 1; }\r\n#b = 2;", "#a=- #b=2 #n=- #z=-"},
      {"else if after a false if", "#n = 2; " + chain, "#a=2 #b=- #n=2 #z=9"},
      {"else if chain, first true", "#n = 1; " + chain, "#a=1 #b=- #n=1 #z=9"},
      {"else if chain, none true", "#n = 5; " + chain, "#a=3 #b=- #n=5 #z=9"},
      {"lines and braces on their own lines",
       "if (0)\r\n{\r\n\t#a = 1;\r\n}\r\nelse\r\n{\r\n\t#a = 2;\r\n}\r\n#z = 9;", "#a=2 #b=- #n=- #z=9"},
      {"an else-part beginning with i", "#i = 0; if (0) { #a = 1; } else { #i = 7; #a = #i; } #z = 9;",
       "#a=7 #b=- #n=- #z=9"},
      {"while counts", "#a = 0; while (#a < 3) { #n += 2; #a += 1; } #z = 9;", "#a=3 #b=- #n=6 #z=9"},
      {"false while skips its body", "while (0) { #a = 1; } #z = 9;", "#a=- #b=- #n=- #z=9"},
      {"side effect twice on entry, once per pass", "while ((#a += 1) <= 3) { #n += 1; } #z = 9;",
       "#a=4 #b=- #n=2 #z=9"},
      {"nested while with break",
       "while (#a < 3) { #a += 1; #b = 0; while (1) { #b += 1; if (#b == 2) { break; } } #n += #b; } #z = 9;",
       "#a=3 #b=2 #n=6 #z=9"},
      {"break outside any loop", "break; #z = 9;", "#a=- #b=- #n=- #z=9"},
      {"return inside a loop ends the block", "while (1) { #a = 1; return; #b = 1; } #z = 9;", "#a=1 #b=- #n=- #z=-"},
      {"wait, begin and debugmessage are passed", "begin:\r\n#a = 1;\r\ndebugmessage ;\r\n#z = 9;",
       "#a=1 #b=- #n=- #z=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Variables outlive a run, and "-" in the expected values relies on their not existing
    // beforehand.
    ClearGlobalVariables();
    ScriptContext* context = Run(c.body);
    EXPECT_EQ(Values({"#a", "#b", "#n", "#z"}), c.values);
    const ScriptFrame* main = ScriptFixture::Frame(context, "main");
    // However a loop was left, by its condition, break or return, its level must be given back; a
    // start left behind could send a later closing brace back to it.
    EXPECT_EQ(main->whileLevel, 0);
    EXPECT_EQ(main->whileStarts[0], nullptr);
  }
}

TEST_F(ControlStatements, ANinthNestedWhileSharesTheEighthLevel) {
  // Eight loops that run once around one that runs twice; the ninth takes over level 7, so
  // the eighth loop is forgotten and its body runs only once.
  std::string body, closers;
  for (int i = 1; i <= 9; ++i) {
    const std::string v = "#l" + std::to_string(i);
    // Only the eighth loop asks for two passes, so #l8=1 is the value that shows it was forgotten;
    // with a level of its own it would reach 2.
    const int passes = i == 8 ? 2 : 1;
    body += "while (" + v + " < " + std::to_string(passes) + ") { " + v + " += 1; ";
    closers += " }";
  }
  Run(body + "#inner += 1;" + closers + " #z = 9;");
  EXPECT_EQ(Values({"#l7", "#l8", "#l9", "#inner", "#z"}), "#l7=1 #l8=1 #l9=1 #inner=1 #z=9");
}

TEST_F(ControlStatements, CallsWithinTheFileAndTheirScopeObjects) {
  // Each block sets a variable of its own, and #never stands behind a return or a shift, so the
  // values show which blocks ran and where they were left.
  const std::string blocks =
      "cut c1\r\n{\r\n#c1 += 1;\r\ncall_cut c2;\r\n#afterC2 = #c2;\r\n}\r\n"
      "cut c2\r\n{\r\n#c2 = 5;\r\nreturn;\r\n#never = 1;\r\n}\r\n"
      "scene s1\r\n{\r\n#s1 = 1;\r\n}\r\n"
      "cut first\r\n{\r\nshift_cut second;\r\n#never = 1;\r\n}\r\n"
      "cut second\r\n{\r\n#second = 1;\r\n}\r\n";
  struct Case {
    const char* name;
    std::string body;
    std::string values;
    std::vector<std::string> nameObjects;
  };
  // The expected objects read path, scope, statement. call_cut makes an object for c1 and nests c2
  // below it, whereas plain call makes none for c1, so c2 sits directly in the caller's empty
  // scope.
  const Case cases[] = {
      {"call_cut nests scopes and returns", "call_cut c1;\r\n#back = 1;", "#c1=1 #afterC2=5 #never=- #back=1",
       {"c1||CreateName(\"c1\");", "c1/c2|c1|CreateName(\"c2\");"}},
      {"a quoted or variable target", "$t = \"c1\";\r\ncall_cut $t;\r\ncall_cut \"c1\";\r\n#back = 1;",
       "#c1=2 #afterC2=5 #never=- #back=1",
       {"c1||CreateName(\"c1\");", "c1/c2|c1|CreateName(\"c2\");", "c1||CreateName(\"c1\");",
        "c1/c2|c1|CreateName(\"c2\");"}},
      {"call shares the caller's scope", "call c1;\r\n#back = 1;", "#c1=1 #afterC2=5 #never=- #back=1",
       {"c2||CreateName(\"c2\");"}},
      {"a missing block is passed", "call_cut nothing;\r\ncall_scene @->nothing;\r\n#back = 1;",
       "#c1=- #afterC2=- #never=- #back=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearGlobalVariables();
    gNameObjects.clear();
    Run(c.body, blocks);
    EXPECT_EQ(Values({"#c1", "#afterC2", "#never", "#back"}), c.values);
    EXPECT_EQ(gNameObjects, c.nameObjects);
  }

  ClearGlobalVariables();
  gNameObjects.clear();
  // "@" means the script's own file. The cut "first" is replaced by "second", which returns to
  // main and not to "first": #back is set and #never is not.
  Run("call_scene @->s1;\r\ncall_cut first;\r\n#back = 1;", blocks);
  EXPECT_EQ(Values({"#s1", "#second", "#never", "#back"}), "#s1=1 #second=1 #never=- #back=1");
  // The shifted-to cut is scoped under the frame it returns to, as its predecessor was.
  EXPECT_EQ(gNameObjects, (std::vector<std::string>{"s1||CreateName(\"s1\");", "first||CreateName(\"first\");",
                                                    "second||CreateName(\"second\");"}));
}

TEST_F(ControlStatements, AScopeObjectThatCannotBeMadeEndsTheGame) {
  gNameObjectResult = 0;
  // Must be set before Run, which checks the quit flag itself.
  quitExpected = true;
  Run("call_cut c1;\r\n#back = 1;", "cut c1 { #c1 = 1; }\r\n");
  EXPECT_EQ(gSystem.QuitFlag.load(), 1u);
  // The caller does not go on behind the failed call.
  EXPECT_FALSE(VariableExists("#back"));
}

TEST_F(ControlStatements, CasesArePolledUntilOneIsTaken) {
  struct Case {
    const char* name;
    std::string body;
    std::string chosen;
    std::vector<std::string> polled;
    std::string values;  // of #p #q #z
  };
  const std::string cases3 = "case \"a\": { #p = 1; } case \"b\": { #p = 2; } case \"c\": { #p = 3; }";
  // Cases are polled in script order until one reports a click. With "b" chosen the polls are a
  // and b, and c is left alone. A label may be an expression; an empty one is passed without a
  // poll, and so is a case outside any select, even if its button would report a click.
  const Case cases[] = {
      {"the chosen case runs, later ones are not polled", "select { " + cases3 + " } #z = 9;", "b", {"a", "b"},
       "#p=2 #q=- #z=9"},
      {"labels by expression", "$l = \"b\"; $m = \"c\"; select { case $l: { #p = 2; } case $m: { #p = 3; } } #z = 9;",
       "c", {"b", "c"}, "#p=3 #q=- #z=9"},
      {"an empty quoted label is skipped", "select { case \"\": { #q = 1; } case \"b\": { #p = 2; } } #z = 9;", "b",
       {"b"}, "#p=2 #q=- #z=9"},
      {"break leaves the select", "select { case \"a\": { #p = 1; break; #q = 1; } case \"b\": { #p = 2; } } #z = 9;",
       "a", {"a"}, "#p=1 #q=- #z=9"},
      {"a case outside a select is skipped", "case \"a\": { #p = 1; } #z = 9;", "a", {}, "#p=- #q=- #z=9"},
      {"a select in a loop opens afresh",
       "while (#q < 2) { #q += 1; select { case \"a\": { #p += 1; } case \"b\": { #p += 10; } } } #z = 9;", "a",
       {"a", "a"}, "#p=2 #q=2 #z=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearGlobalVariables();
    gPolled.clear();
    gChosen = c.chosen;
    ScriptContext* context = Run(c.body);
    EXPECT_EQ(gPolled, c.polled);
    EXPECT_EQ(Values({"#p", "#q", "#z"}), c.values);
    const ScriptFrame* main = ScriptFixture::Frame(context, "main");
    // As with loops, a select has to give its level back, whether a case ended normally or by
    // break; the looped case depends on it to open its select a second time.
    EXPECT_EQ(main->selectLevel, 0);
    EXPECT_EQ(main->selectStarts[0], nullptr);
  }

  // A case polls its button under the frame's scope.
  ClearGlobalVariables();
  gPolled.clear();
  // Only the full path counts as clicked, so the case is taken only if its label is polled with
  // the scope "menu" in front.
  gChosen = "menu/b";
  Run("call_cut menu;", "cut menu { select { case \"a\": { #p = 1; } case \"b\": { #p = 2; } } }\r\n");
  EXPECT_EQ(gPolled, (std::vector<std::string>{"menu/a", "menu/b"}));
  EXPECT_EQ(Values({"#p"}), "#p=2");
}

TEST_F(ControlStatements, ASelectWithoutItsClosingBraceIsPassed) {
  ScriptContext* context = scripts.Scan("\r\nscene main\r\n{\r\n#a = 1;\r\n}\r\n");
  ScriptFrame* frame = ScriptFixture::Frame(context, "main");
  context->chainState = StateRunning;
  char text[] = "select { case \"a\": { #p = 1; ";
  frame->bodyStart = frame->bodyEnd = nullptr;  // no body bounds the statement
  char* next = StmtSelect(context, frame, text);
  // Only the keyword is passed, and the text goes on at the opening brace. No select is recorded
  // as open, so the case behind it would count as standing outside one.
  EXPECT_EQ(std::string(next), "{ case \"a\": { #p = 1; ");
  EXPECT_EQ(frame->selectStarts[0], nullptr);
  EXPECT_EQ(frame->selectEnds[0], nullptr);
}

}  // namespace
