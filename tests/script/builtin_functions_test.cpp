/*
 * Evaluates script expressions that call built-in functions and checks the number and the text
 * they leave. Statements run beforehand set up variables, Evaluate returns an Outcome with both
 * results, and StateOf reads the variables back to show what a call changed. Engine settings, the
 * window procedure and the message box policy are shared by the whole process, so TearDown resets
 * those the tests alter. Functions that reach files run on a second fixture, which adds a
 * temporary game folder and archives.
 */
#include "script/builtin_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/file_object.h"
#include "foundation/system_block.h"
#include "foundation/window_messages.h"
#include "foundation/window_procs.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "script/expression.h"
#include "script/script_context.h"
#include "script/variables.h"
#include "tests/support/archive_builder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/expression_probe.h"
#include "tests/support/scene_rendering.h"
#include "tests/support/script_fixture.h"

namespace {

// Both results are compared in each row, so a function that yields a number must also leave the
// text empty. They can change apart: "!" turns the value of Substr("abc",0,1) into 1 while the
// text stays "a".
struct Case {
  const char* expression;
  double value;
  const char* text;
};

// Rows run in order against the same variables, so a row may read what an earlier one stored.
// Without a frame the expression is evaluated with a null one.
void ExpectCases(const std::vector<Case>& cases, ScriptFrame* frame = nullptr) {
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.expression, frame);
    EXPECT_EQ(o.value, c.value) << c.expression;
    EXPECT_EQ(o.text, c.text) << c.expression;
  }
}

class Builtins : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The evaluator goes in before the statements run. Tests on both fixtures then find $s as the
    // text "abc" and $n as the number 5.
    InstallExpressionEvaluator();
    RunStatements({"$s=\"abc\"", "$n=5"});
  }
  void TearDown() override {
    plat::UseFakeTimeSeconds(false);
    plat::SetWindowProcedure(plat::kMainWindow, nullptr);
    // Policies set by the tests can refer to their local variables, so none may stay installed
    // once a test is over.
    plat::SetHeadlessBoxPolicy(nullptr);
    // Passing true also empties the record of shown boxes, so the next test starts counting from
    // zero.
    plat::ShownBoxes(true);
    VideoLocked = 0;
    ObjectSystemRunning = 0;
    gSystem.OsVersionCode = 0;
    // The base fixture is torn down last, after the state set on top of it has been reset.
    EngineFixture::TearDown();
  }
};

TEST_F(Builtins, StrlenStrstrAndSubstrCountCharacters) {
  // Strstr counts from 1 and keeps 0 for "not found". Behind one two-byte character "cd" is at
  // place 2, although its byte offset is already 2 and would give 3. The literals are split after
  // "\xa0" because the letters b, c and d would otherwise be read as further digits of the hex
  // escape.
  ExpectCases({
      {"Strlen(\"abc\")", 3, ""},
      {"Strlen(\"\")", 0, ""},
      {"Strlen($n)", 0, ""},  // a number variable counts as empty
      {"Strlen($s)", 3, ""},
      {"Strlen(\"\x82\xa0" "b\")", 2, ""},  // a two-byte character counts once
      {"-Strlen(\"abc\")", 3, ""},          // the minus has no effect on a built-in
      {"-(Strlen(\"abc\"))", -3, ""},
      {"!Strlen(\"\")", 1, ""},
      {"Strlen(\"ab\")*2", 4, ""},
      {"Strstr(\"abcd\",\"cd\")", 3, ""},
      {"Strstr(\"abcd\",\"ab\")", 1, ""},
      {"Strstr(\"abcd\",\"x\")", 0, ""},
      {"Strstr(\"\",\"a\")", 0, ""},
      {"Strstr(\"abcd\",\"\")", 0, ""},
      {"Strstr(\"\x82\xa0" "cd\",\"cd\")", 2, ""},
      {"Strstr($s,\"c\")", 3, ""},
      // start places nothing: the copy always begins at the first character.
      {"Substr(\"abcdef\",3,2)", 0, "ab"},
      {"Substr(\"abc\",0,10)", 0, "abc"},
      {"Substr(\"abc\",0,-1)", 0, ""},
      {"Substr(\"\x82\xa0" "bc\",0,1)", 0, "\x82\xa0"},
      {"Substr($s,0,$n)", 0, "abc"},
      {"!Substr(\"abc\",0,1)", 1, "a"},
  });
}

TEST_F(Builtins, StringFillsOneConversionPerArgument) {
  RunStatements({"$f=\"%d apples\"", "$p=\"50%\""});
  // An unknown conversion uses up no argument: in "%n%d" the 1 still goes to "%d". Text put in by
  // "%s" is not formatted again, so the "%" inside $p survives.
  ExpectCases({
      {"String(\"%d%s\",5,\"x\")", 0, "5x"},
      {"String(\"%d+%d=%s\",$n,2,$s)", 0, "5+2=abc"},
      {"String($f,3)", 0, "3 apples"},
      {"String(\"%03d|%-3s|%X\",7,\"a\",255)", 0, "007|a  |FF"},
      {"String(\"%s\",12)", 0, "12"},           // a number for %s is written in decimal
      {"String(\"%d\",\"x\")", 0, "0"},         // a word for %d reads as a number
      {"String(\"plain\",1)", 0, "plain"},
      {"String(\"%s%s%s\",\"a\")", 0, "a%s%s"},  // nothing is read beyond the arguments
      {"String(\"%n%d\",1)", 0, "%n1"},          // what the formatter does not know is copied
      {"String(\"%s!\",$p)", 0, "50%!"},
      {"!String(\"a\")", 0, "a"},               // "!" does not apply
  });
  // The width asks for 9999 characters; the result stops one short of the buffer size, which
  // leaves room for the terminating zero.
  EXPECT_EQ(Evaluate("String(\"%9999d\",1)").text.size(), kExpressionTextSize - 1);
}

TEST_F(Builtins, NumbersClocksAndThePlatform) {
  plat::UseFakeClock(true, 123456);
  plat::UseFakeTimeSeconds(true, 1700000000);
  gSystem.HardwareInterpolation = 1;
  // Integer cuts toward zero: rounding down would turn -7.9 into -8. MilliTime reads the fake
  // clock and Time the fake seconds, so both can be compared exactly.
  ExpectCases({
      {"Integer(7.9)", 7, ""},
      {"Integer(-7.9)", -7, ""},
      {"MilliTime()", 123456, ""},
      {"Time()", 1700000000, ""},
      {"!Time()", 0, ""},
      {"EnableDirect3DHAL()", 1, ""},
  });
  gSystem.HardwareInterpolation = 0;
  EXPECT_EQ(Evaluate("EnableDirect3DHAL()").value, 0);

  // Codes are matched exactly: 0x180 gives 9, but 0x181 gives 0 instead of falling back to its
  // neighbour. Code 0 is a platform of its own, with number 1.
  const struct {
    uint32_t code;
    double number;
  } platforms[] = {{0, 1}, {0x10, 2}, {0x150, 6}, {0x180, 9}, {0x181, 0}, {0xFFFF, 0}};
  for (const auto& p : platforms) {
    gSystem.OsVersionCode = p.code;
    EXPECT_EQ(Evaluate("Platform()").value, p.number) << p.code;
  }
  gSystem.OsVersionCode = 0x150;
  EXPECT_EQ(Evaluate("!Platform()").value, 6) << "\"!\" does not apply";
}

TEST_F(Builtins, RandomStaysInItsRangeAndMovesOnWithinOneMillisecond) {
  plat::UseFakeClock(true, 1000);
  plat::UseFakeTimeSeconds(true, 5000);
  EXPECT_EQ(Evaluate("Random(0)").value, 0);
  EXPECT_EQ(Evaluate("Random(0.9)").value, 0);
  EXPECT_EQ(Evaluate("!Random(0)").value, 0) << "\"!\" does not apply to a zero bound";
  std::set<double> seen;
  for (int i = 0; i < 200; ++i) {
    // The sign of the bound is dropped, so -5 draws from 0 to 4.
    const double v = Evaluate("Random(-5)").value;
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 4);
    seen.insert(v);
  }
  // With evenly spread numbers, the chance that 200 draws miss one of the five values is about 2
  // in 10^19, so this check does not fail by bad luck.
  EXPECT_EQ(seen.size(), 5u);
  // The clock stands still, yet the numbers differ: the generator is not reseeded per call.
  std::set<double> wide;
  // Reseeding from the halted clock would repeat one number and leave a set of size 1. Twenty
  // draws from 32768 values rarely collide, so more than ten different ones is a loose bound.
  for (int i = 0; i < 20; ++i) wide.insert(Evaluate("Random(32768)").value);
  EXPECT_GT(wide.size(), 10u);
}

TEST_F(Builtins, ArrayFillsElementsByKind) {
  // Makes element 0 a text variable first, so that the later Array($b,7) meets an element whose
  // kind is already settled.
  RunStatements({"$b[0]=\"was text\""});
  EXPECT_EQ(StateOf("$b/0").kind, VariableText);
  ExpectCases({
      {"Array($a,1,\"two\",TRUE,$s,$n,0)", 0, ""},
      {"Array($b,7)", 0, ""},
      {"Array($m[2],4)", 0, ""},
  });
  // Names here are in stored form, with "/" before a subscript: $a[0] is "$a/0", and
  // Array($m[2],4) fills "$m/2/0".
  const struct {
    const char* name;
    uint8_t kind;
    double number;
    const char* text;
  } expected[] = {
      {"$a/0", VariableNumber, 1, ""},
      {"$a/1", VariableText, 0, "two"},
      {"$a/2", VariableNumber, 1, ""},    // a truth word is its number
      {"$a/3", VariableText, 0, "abc"},   // a text variable's text
      {"$a/4", VariableNumber, 5, ""},    // a number variable's number
      {"$a/5", VariableUnassigned, 0, ""},  // 0 into a new element leaves it unset
      {"$b/0", VariableText, 7, ""},      // a text element keeps its kind
      {"$m/2/0", VariableNumber, 4, ""},  // the name's subscripts are resolved
  };
  for (const auto& e : expected) {
    const VariableState s = StateOf(e.name);
    EXPECT_TRUE(s.exists) << e.name;
    EXPECT_EQ(s.kind, e.kind) << e.name;
    EXPECT_EQ(s.number, e.number) << e.name;
    EXPECT_EQ(s.text, e.text) << e.name;
  }
  // The unset element holds no value, so it is not counted.
  ExpectCases({{"Count($a)", 5, ""}, {"!Count($a)", 0, ""}, {"Count($n)", 1, ""}});
}

TEST_F(Builtins, AssocArrayTagsElementsForTextSubscripts) {
  // Creates elements 0 to 2 only. The fourth key below therefore tags an element that has no
  // value, and Count still answers 3.
  RunStatements({"Array($c,10,20,30)"});
  ExpectCases({{"AssocArray($c,red,\"\",TRUE,green)", 0, ""}});
  EXPECT_EQ(StateOf("$c/0").tag, "red");
  EXPECT_EQ(StateOf("$c/1").tag, "");  // an empty key leaves it alone
  EXPECT_EQ(StateOf("$c/2").tag, "");  // so does a truth word
  EXPECT_EQ(StateOf("$c/3").tag, "green");
  EXPECT_EQ(StateOf("$c/0").number, 10) << "values are untouched";
  // A text subscript is looked up among the tags: red leads to element 0, and the text result is
  // that element's stored name. Plain numbers keep working beside the tags.
  ExpectCases({
      {"$c[red]", 10, "$c/0"},
      {"$c[1]", 20, "$c/1"},
      {"Count($c)", 3, ""},
  });
  // Assignment resolves the tag in the same way and changes element 0 in place.
  RunStatements({"$c[red]=11"});
  EXPECT_EQ(StateOf("$c/0").number, 11);
}

TEST_F(Builtins, VariableValueReadsAndStoresByABuiltName) {
  RunStatements({"$nm=\"x\""});
  // The first argument is the sigil, the second the name behind it, and an optional third is
  // stored before the value is returned. Order matters: the first row stores 7 in $x, and the rows
  // that read $x rely on it.
  ExpectCases({
      {"VariableValue($,x,7)", 7, ""},
      {"VariableValue($,x)", 7, ""},
      {"VariableValue($,$nm)", 7, ""},  // the name through a text variable
      {"VariableValue($,s)", 0, "abc"},
      {"VariableValue(#,y)", 0, ""},
      {"VariableValue(a,x,1)", 0, ""},  // neither "$" nor "#": nothing happens
      {"VariableValue($,t,\"hi\")", 0, "hi"},
      {"VariableValue($,q,$s)", 0, "abc"},
      {"VariableValue($,r,$n)", 5, ""},
      {"VariableValue($,u,TRUE)", 1, ""},
      {"!VariableValue($,x)", 0, ""},
  });
  const VariableState x = StateOf("$x");
  EXPECT_EQ(x.kind, VariableNumber);
  EXPECT_EQ(x.number, 7);
  EXPECT_FALSE(InTable("#y")) << "a read does not create";
  EXPECT_EQ(StateOf("$t").kind, VariableText);
  EXPECT_EQ(StateOf("$q").text, "abc");
  EXPECT_EQ(StateOf("$r").number, 5);
  EXPECT_EQ(StateOf("$u").number, 1);

  // A text into an existing number variable keeps its kind; subscripts in the name resolve.
  EXPECT_EQ(Evaluate("VariableValue($,x,\"word\")").text, "word");
  EXPECT_EQ(StateOf("$x").kind, VariableNumber);
  EXPECT_EQ(StateOf("$x").text, "word");
  // Storing 0 in new elements leaves the first two unset, so the later store through "arr[1]"
  // fills an element that held no value.
  RunStatements({"Array($arr,0,0,9)"});
  EXPECT_EQ(Evaluate("VariableValue($,\"arr[2]\")").value, 9);
  EXPECT_EQ(Evaluate("VariableValue($,\"arr[1]\",4)").value, 4);
  EXPECT_EQ(StateOf("$arr/1").number, 4);
}

class BuiltinFiles : public Builtins {
 protected:
  void SetUp() override {
    Builtins::SetUp();
    // Drops archives that are still registered, so that ScanArchives counts just the ones a test
    // writes.
    ReleaseArchives();
    script_ = std::make_unique<ScriptFixture>();
  }
  void TearDown() override {
    // The archives lie in the folder owned by script_, so they are let go before the fixture is
    // destroyed. The base TearDown follows last.
    ReleaseArchives();
    SetFileSearchPaths("", "");
    script_.reset();
    Builtins::TearDown();
  }
  // The reference is valid from SetUp until TearDown resets script_.
  const TempGameFolder& folder() { return script_->folder(); }
  std::unique_ptr<ScriptFixture> script_;
};

TEST_F(BuiltinFiles, ReadFileAndAvailableFileOnlyWhereScriptsMayWrite) {
  folder().Write("note.txt", "hello");
  folder().Write("empty.txt", "");
  folder().Write("long.txt", std::string(2000, 'x'));
  folder().Write("save/kept.txt", "saved");
  // The archive's file name without its extension acts as a folder: inarc.txt in data.tva is
  // opened as "data/inarc.txt".
  ASSERT_TRUE(ArchiveBuilder().Add("inarc.txt", "archived").WriteTo(folder().path() / "data.tva"));
  ASSERT_EQ(ScanArchives(), 1);
  // canonical() throws when the path does not exist, so save/kept.txt has to be written first to
  // create the folder.
  const std::filesystem::path save = std::filesystem::canonical(folder().path() / "save");
  SetFileSearchPaths("", save.string().c_str());
  // Files outside both folders, reached by ".." and by an absolute path.
  const std::filesystem::path outside = folder().path().parent_path() / (folder().path().filename().string() + "-out.txt");
  // The temporary stream closes at the end of the statement, so the content is on the disk before
  // a script asks for it.
  std::ofstream(outside) << "secret";
  RunStatements({"$fn=\"note.txt\""});
  const std::string kept = "\"" + (save / "kept.txt").string() + "\"";
  const std::string up = "\"../" + outside.filename().string() + "\"";
  const std::string absolute = "\"" + outside.string() + "\"";

  // AvailableFile has three answers: 1 when content loads, 0 when the file is there but empty, and
  // -1 when it is not found. As -1 is not zero, scripts cannot use the result as a plain truth
  // value.
  ExpectCases({
      {"ReadFile(\"note.txt\")", 0, "hello"},
      {"ReadFile($fn)", 0, "hello"},
      {"ReadFile(\"data/inarc.txt\")", 0, "archived"},
      {"ReadFile(\"missing.txt\")", 0, ""},
      {"AvailableFile(\"note.txt\")", 1, ""},
      {"AvailableFile($fn)", 1, ""},
      {"AvailableFile(\"data/inarc.txt\")", 1, ""},
      {"AvailableFile(\"empty.txt\")", 0, ""},  // on the disk, but nothing loads
      {"AvailableFile(\"missing.txt\")", -1, ""},
      {"!AvailableFile(\"note.txt\")", 0, ""},
  });
  EXPECT_EQ(Evaluate("ReadFile(\"long.txt\")").text.size(), kExpressionTextSize - 1);
  // An absolute path is accepted here because it leads into the save folder; the one outside both
  // folders is refused below.
  EXPECT_EQ(Evaluate(("ReadFile(" + kept + ")").c_str()).text, "saved");
  EXPECT_EQ(Evaluate(("AvailableFile(" + kept + ")").c_str()).value, 1);
  for (const std::string& refused : {up, absolute}) {
    // A refused path looks like a missing file: empty text from ReadFile and -1 from
    // AvailableFile.
    EXPECT_EQ(Evaluate(("ReadFile(" + refused + ")").c_str()).text, "") << refused;
    EXPECT_EQ(Evaluate(("AvailableFile(" + refused + ")").c_str()).value, -1) << refused;
  }
  // The file lies beside the temporary folder, not in it, so the test removes it itself.
  std::filesystem::remove(outside);
}

TEST_F(BuiltinFiles, ModuleFileNameIsInterruptAndDizavodeUseTheFrame) {
  script_->Write("dir/story.s", "\nscene main {\n a;\n b;\n}\n");
  ScriptContext* context = LoadScript("dir/story.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  ScriptFrame* frame = context->currentFrame;
  ASSERT_NE(frame, nullptr);
  // The folder part is dropped: "dir/story.s" becomes "story.s". Without a frame there is no
  // script to name, and the text is empty.
  EXPECT_EQ(Evaluate("ModuleFileName()", frame).text, "story.s");
  EXPECT_EQ(Evaluate("ModuleFileName()").text, "");

  EXPECT_EQ(Evaluate("IsInterrupt()", frame).value, 0);
  frame->intrudeMarker = 1;
  EXPECT_EQ(Evaluate("IsInterrupt()", frame).value, 0) << "the marker counts only in state 400";
  frame->intrudeMarker = 0;

  // The read state before each change: a number variable as the flag means TRUE or FALSE;
  // any other flag only asks.
  RunStatements({"$one=1", "$zero=0"});
  // Each row depends on the ones before it. The block starts unread, so setting it with $one
  // returns 0; "maybe" then sees 1; clearing with $zero still returns the old 1, and the next
  // query gives 0. A block that does not exist also reads as 0.
  ExpectCases({
      {"Dizavode(\"story.s\",\"main\")", 0, ""},
      {"Dizavode(\"story.s\",\"main\",$one)", 0, ""},
      {"Dizavode(\"story.s\",\"main\",maybe)", 1, ""},
      {"Dizavode(\"story.s\",\"main\",$zero)", 1, ""},
      {"Dizavode(\"story.s\",\"main\")", 0, ""},
      {"Dizavode(\"story.s\",\"main\",true)", 0, ""},
      {"!Dizavode(\"story.s\",\"main\")", 0, ""},
      {"Dizavode(\"story.s\",\"gone\")", 0, ""},
  });
}

TEST_F(Builtins, IsInterruptOnTheIntrudingFrameInState400) {
  auto frame = std::make_unique<ScriptFrame>();
  frame->intrudeMarker = 1;
  // The marker and the state are both needed. With the marker set but another state, the file test
  // above gets 0.
  gSystem.EngineState = StateSystemScreen;
  EXPECT_EQ(Evaluate("IsInterrupt()", frame.get()).value, 1);
  EXPECT_EQ(Evaluate("!IsInterrupt()", frame.get()).value, 0);
  EXPECT_EQ(Evaluate("IsInterrupt()").value, 0) << "without a frame";
}

TEST_F(Builtins, KickShortcutPostsAKeyPress) {
  // A single key is taken from the first character in upper case: "a" sends 'A' and "Z1" sends
  // 'Z'. Named keys work with or without quotes.
  const struct {
    const char* expression;
    uintptr_t key;
  } cases[] = {{"KickShortcut(\"escape\")", plat::kVkEscape},
               {"KickShortcut(space)", plat::kVkSpace},
               {"KickShortcut(\"a\")", 'A'},
               {"KickShortcut(\"Z1\")", 'Z'}};
  for (const auto& c : cases) {
    ShowSceneRendering(false);
    ExpectCases({{c.expression, 0, ""}});
    EXPECT_EQ(IsRenderRunning(), 1) << "rendering was not running: resumed";
    plat::WindowMessage m;
    // Passing true takes the message out of the queue, so the next round sees its own key press.
    ASSERT_EQ(plat::PeekMessage(&m, true), 1) << c.expression;
    EXPECT_EQ(m.message, plat::kMsgKeyDown);
    EXPECT_EQ(m.wParam, c.key) << c.expression;
    EXPECT_EQ(m.lParam, 1);
  }
  HideSceneRendering();
}

TEST_F(Builtins, LockVideoHoldsThePictureAndPausesRendering) {
  ShowSceneRendering(true);
  ExpectCases({{"LockVideo(true)", 0, ""}});
  EXPECT_EQ(VideoLocked.load(), 1u);
  EXPECT_EQ(IsRenderRunning(), 0);
  // Only the truth word locks here. The number 5 does not count as true: it releases the lock,
  // lets rendering go on and comes back as the value.
  ExpectCases({{"LockVideo(5)", 5, ""}});
  EXPECT_EQ(VideoLocked.load(), 0u);
  EXPECT_EQ(IsRenderRunning(), 1);
  ExpectCases({{"!LockVideo(0)", 1, ""}});
  HideSceneRendering();
}

// Message reaches its box through a message to the main window, so tests that need an answer
// install this procedure. Its return value carries the answer back; other messages get 0.
intptr_t MessageBoxProc(const plat::WindowMessage& msg) {
  return msg.message == MsgScriptMessageBox ? ScriptMessageBox(msg) : 0;
}

TEST_F(Builtins, MessageShowsABoxAndNumbersTheAnswer) {
  plat::SetWindowProcedure(plat::kMainWindow, MessageBoxProc);
  int answer = plat::kBoxNo;
  // The lambda holds answer by reference, so the loop below can change the reply for each row
  // without installing a new policy.
  plat::SetHeadlessBoxPolicy([&](const plat::ShownBox&) { return answer; });

  // The doubled backslash passes "\n" to the script as two characters, and the box shows a real
  // line end. The answer No is numbered 3.
  EXPECT_EQ(Evaluate("Message(\"Title\",\"one\\ntwo\",\"yesno\",\"question\")").value, 3);
  std::vector<plat::ShownBox> shown = plat::ShownBoxes(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Title");
  EXPECT_EQ(shown[0].text, "one\ntwo");
  EXPECT_EQ(shown[0].buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(shown[0].icon, plat::BoxIcon::Question);

  // Answers map to Cancel 0, Ok 1, Yes 2, Retry 5 and Ignore 6. The button word is matched without
  // regard to case, and an unknown word gives a plain Ok box. A missing icon argument means no
  // icon.
  const struct {
    const char* expression;
    int answer;
    double value;
    plat::BoxButtons buttons;
  } cases[] = {
      {"Message(\"T\")", plat::kBoxOk, 1, plat::BoxButtons::Ok},
      {"Message(\"T\",\"x\",\"OkCancel\")", plat::kBoxCancel, 0, plat::BoxButtons::OkCancel},
      {"Message(\"T\",\"x\",\"yesnocancel\")", plat::kBoxYes, 2, plat::BoxButtons::YesNoCancel},
      {"Message(\"T\",\"x\",\"abortretryignore\")", plat::kBoxIgnore, 6, plat::BoxButtons::AbortRetryIgnore},
      {"Message(\"T\",\"x\",\"retrycancel\")", plat::kBoxRetry, 5, plat::BoxButtons::RetryCancel},
      {"Message(\"T\",\"x\",\"nonsense\")", plat::kBoxOk, 1, plat::BoxButtons::Ok},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    EXPECT_EQ(Evaluate(c.expression).value, c.value) << c.expression;
    shown = plat::ShownBoxes(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, c.buttons) << c.expression;
    EXPECT_EQ(shown[0].icon, plat::BoxIcon::None);
  }

  // Caption and text are cut at 511 bytes.
  const std::string longText(700, 'w');
  Evaluate(("Message(\"" + longText + "\",\"" + longText + "\")").c_str());
  shown = plat::ShownBoxes(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption.size(), 511u);
  EXPECT_EQ(shown[0].text.size(), 511u);
}

TEST_F(Builtins, MessageKeepsRenderingAliveBehindTheBox) {
  plat::SetWindowProcedure(plat::kMainWindow, MessageBoxProc);
  // The scene runs while the box is shown.
  static int runningBehindTheBox;
  // The policy runs while the box is open, which makes it the place to sample the rendering state.
  // It captures nothing and writes to the static variable instead.
  plat::SetHeadlessBoxPolicy([](const plat::ShownBox&) {
    runningBehindTheBox = IsRenderRunning();
    return plat::kBoxOk;
  });
  // Rendering starts out paused, so the 1 seen behind the box shows that Message resumed it.
  ShowSceneRendering(false);
  auto frame = std::make_unique<ScriptFrame>();
  EXPECT_EQ(Evaluate("Message(\"T\")", frame.get()).value, 1);
  EXPECT_EQ(runningBehindTheBox, 1);
  EXPECT_EQ(IsRenderRunning(), 0) << "paused again afterwards";

  // A named routine never pauses or resumes; without a frame neither happens.
  frame->runMode = RunModeNamedRoutine;
  for (ScriptFrame* f : {frame.get(), static_cast<ScriptFrame*>(nullptr)}) {
    ShowSceneRendering(false);
    // -1 is no rendering state, so a box that was not shown cannot pass with the value of the
    // previous round.
    runningBehindTheBox = -1;
    Evaluate("Message(\"T\")", f);
    EXPECT_EQ(runningBehindTheBox, 0);
    ShowSceneRendering(true);
    Evaluate("Message(\"T\")", f);
    EXPECT_EQ(runningBehindTheBox, 1);
    EXPECT_EQ(IsRenderRunning(), 1);
  }
  HideSceneRendering();
}

TEST_F(Builtins, QueriesOfLaterSubsystemsAnswerNothingFound) {
  // The object names do not exist, yet the calls are still parsed to their closing parenthesis.
  // That is what lets "+2" in the last row be added to the 0.
  ExpectCases({
      {"RemainTime(obj)", 0, ""},
      {"DurationTime(\"obj\")", 0, ""},
      {"PassageTime(obj)", 0, ""},
      {"ImageHorizon(obj)", 0, ""},
      {"ImageVertical(obj)", 0, ""},
      {"ScrollbarValue(obj)", 0, ""},
      {"EnableBacklog()", 0, ""},
      {"BacklogRow()", 0, ""},
      {"BacklogLine()", 0, ""},
      {"ExistSave(1)", 0, ""},
      {"MountSavedata(1)", 0, ""},
      {"WriteImage(\"shot.tvsi\")", 0, ""},
      {"!RemainTime(obj)", 1, ""},
      {"RemainTime(obj)+2", 2, ""},  // the arguments are read, the rest of the level goes on
  });
}

TEST_F(Builtins, NestedCallsEndAtTheDepthLimit) {
  // Each call is a group one level deeper; beyond the limit the inner calls count as 0.
  std::string strings;
  for (int i = 0; i < 20000; ++i) strings += "String(\"%s\",";
  // The result does not matter here; the call has to come back without exhausting the stack,
  // although 20000 groups are opened and none is closed.
  Evaluate((strings + "1").c_str());
  std::string counts;
  // Two groups per round, so 40000 levels in all.
  for (int i = 0; i < 20000; ++i) counts += "Strlen(Substr(";
  EXPECT_EQ(Evaluate((counts + "1").c_str()).value, 0);
  std::string shallow;
  for (int i = 0; i < 50; ++i) shallow += "Integer(";
  // Fifty levels stay within the limit and are worked out in full: the innermost Integer makes 7
  // of 7.5, and the others leave it at 7.
  EXPECT_EQ(Evaluate((shallow + "7.5" + std::string(50, ')')).c_str()).value, 7);
}

TEST_F(Builtins, NamesNeedTheirParenthesisAndExactCase) {
  EXPECT_EQ(FindBuiltinFunction("Strlen"), nullptr);
  EXPECT_EQ(FindBuiltinFunction("strlen(1)"), nullptr);
  // Names are matched from the first byte. "AssocArray(" contains "Array(" and "MilliTime("
  // contains "Time(", so a search anywhere in the text could return the shorter function.
  ASSERT_NE(FindBuiltinFunction("AssocArray(x)"), nullptr);
  EXPECT_STREQ(FindBuiltinFunction("AssocArray(x)")->name, "AssocArray");
  EXPECT_STREQ(FindBuiltinFunction("Array(x)")->name, "Array");
  EXPECT_STREQ(FindBuiltinFunction("MilliTime()")->name, "MilliTime");
  EXPECT_STREQ(FindBuiltinFunction("Time()")->name, "Time");
}

}  // namespace
