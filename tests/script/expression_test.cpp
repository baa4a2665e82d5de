#include "script/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "script/variables.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/expression_probe.h"

namespace {

void Tag(const char* name, const char* tag) {
  VariableTableGuard guard;
  VariableEntry* e = FindOrCreateVariable(name);
  ASSERT_NE(e, nullptr);
  std::strcpy(e->tag, tag);
  e->tagHash = StringByteSum(tag);
}

class Expressions : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    InstallExpressionEvaluator();
  }
  void TearDown() override {
    SetArrayNameResolver(nullptr);
    EngineFixture::TearDown();
  }
};

struct ValueCase {
  const char* expression;
  double value;
  const char* text;
};

void ExpectCases(std::initializer_list<ValueCase> cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.expression);
    const Outcome got = Evaluate(c.expression);
    EXPECT_DOUBLE_EQ(got.value, c.value);
    EXPECT_EQ(got.text, c.text);
  }
}

TEST_F(Expressions, ArithmeticIsOneLevelLeftToRight) {
  ExpectCases({
      {"1+2*3", 9, ""},
      {"10-2-3", 5, ""},
      {"2*3+4", 10, ""},
      {"(1+2)*3", 9, ""},
      {"2*(3+4)", 14, ""},
      {"[2]*3", 6, ""},
      {"2.5*2", 5, ""},
      {"1.25", 1.25, ""},
      {"2.+1", 3, ""},
      {"7/2", 3.5, ""},
      {"1--2", 1, ""},  // "--" is no operator of the level: the rest is left unread
      {"1-+2", -1, ""},
      {"1+-2", -1, ""},
      {"-(2+3)", -5, ""},
      {"!0", 1, ""},
      {"!7", 0, ""},
      {"!(0)", 1, ""},
      // Division by 0 ends the level at once.
      {"7/0+5", 0, ""},
      {"7%0.5", 0, ""},
      {"-7%3", -1, ""},
      {"7%-3", 1, ""},
      {"7.9%3", 1, ""},
      // The one remainder that overflows, and a dividend beyond the i32 range (0x80000000).
      {"-2147483648%-1", 0, ""},
      {"99999999999%7", -2, ""},
  });
}

TEST_F(Expressions, ComparisonsTakeTheRestOfTheLevel) {
  ExpectCases({
      {"1+2<4", 1, ""},
      {"1<2+3", 1, ""},
      {"3<2<1", 0, ""},   // 3 < (2 < 1)
      {"1<2==1", 0, ""},  // 1 < (2 == 1)
      {"2<=2", 1, ""},
      {"3>=4", 0, ""},
      {"3>2", 1, ""},
      // "==" and "!=" compare truncated numbers, the others reals.
      {"0.5==0", 1, ""},
      {"5==5.9", 1, ""},
      {"5!=5.9", 0, ""},
      {"0.5<1", 1, ""},
      {"0.5>0", 1, ""},
      // Both sides of "&&" and "||" count; the left one is truncated first.
      {"1&&0", 0, ""},
      {"2&&3", 1, ""},
      {"0||2", 1, ""},
      {"0||0", 0, ""},
      {"0.5&&1", 0, ""},
      {"1&&0.5", 1, ""},
  });
}

TEST_F(Expressions, TruthWordsOnlyWhereTheTextEnds) {
  ExpectCases({
      {"TRUE", 1, ""},
      {"false", 0, ""},
      {"!TRUE", 0, ""},
      {"-TRUE", 1, ""},
      {"1&&TRUE", 1, ""},
      {"TRUE&&1", 0, ""},  // an ordinary word there
      {"(TRUE)", 0, "TRUE"},
  });
}

TEST_F(Expressions, NumberAndTextOperandsInConcatenation) {
  RunStatements({"$s=\"abc\"", "$n=1", "$m=2"});
  ASSERT_EQ(SetVariableText("$ref", "$n"), 1);
  ExpectCases({
      // A text variable plus a number appends the number.
      {"$s+5", 5, "abc5"},
      // The second number meets a text that names no variable.
      {"$s+1+2", 3, ""},
      {"$s+\"x\"+\"y\"", 0, "abcxy"},
      {"5+\"abc\"", 5, "5abc"},
      {"\"abc\"+5", 5, ""},
      // Two number variables: both numbers side by side, their sum as value.
      {"$n+$m", 3, "12"},
      {"$n+\"x\"", 1, "1x"},
      {"\"x\"+$n", 1, "x1"},
      {"\"x\"+$s", 0, "xabc"},
      // A text variable whose text names a number variable stands for that number.
      {"\"x\"+$ref", 1, "x1"},
      {"$s+$n", 1, "abc1"},
      {"$s", 0, "$s"},
      {"$n", 1, "$n"},
      {"1+$s", 1, "1abc"},
  });
}

TEST_F(Expressions, EqualityTable) {
  RunStatements({"$s=\"abc\"", "$n=5", "$m=5", "$half=0.5"});
  ASSERT_EQ(SetVariableText("$e", ""), 1);
  ExpectCases({
      {"$s==FALSE", 0, "$s"},
      {"$s==TRUE&&1", 0, ""},
      {"$s==\"abc\"", 1, "$s"},
      {"$s==\"abd\"", 0, "$s"},
      {"$s!=\"abc\"", 0, "$s"},
      {"\"abc\"==\"abc\"", 1, ""},
      {"\"abc\"==abc", 1, ""},
      {"\"12\"==12", 1, ""},  // the text read as a decimal integer
      {"$n==5", 1, "$n"},
      {"$n==5.5", 1, "$n"},
      {"$n==$m", 1, "$n"},
      {"$n==\"5\"", 0, "$n"},  // a quoted 5 has the value 0
      {"$n==$s", 0, "$n"},
      {"$half==0", 1, "$half"},
      {"$e==0", 1, "$e"},  // an empty text variable equals anything empty
      {"1==abc", 0, ""},   // no left variable and a right text that is no number
      {"1==1", 1, ""},
  });
  // After a text row, an unset left variable has become a text; "!=" leaves it unset.
  FindOrCreateVariable("$u");
  FindOrCreateVariable("$v");
  RunStatements({"$u==\"x\""});
  EXPECT_EQ(StateOf("$u").kind, VariableText);
  RunStatements({"$v!=\"x\""});
  EXPECT_EQ(StateOf("$v").kind, VariableUnassigned);
}

TEST_F(Expressions, StoresByTheAssignmentTable) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> statements;
    uint8_t kind;
    double number;
    const char* text;
  };
  const Case cases[] = {
      {"number", {"$x=5"}, VariableNumber, 5, ""},
      {"quoted text", {"$x=\"abc\""}, VariableText, 0, "abc"},
      {"word", {"$x=abc"}, VariableText, 0, "abc"},
      {"quoted number into unset", {"$x=\"12\""}, VariableText, 0, "12"},
      {"quoted number into number", {"$x=7", "$x=\"12\""}, VariableNumber, 0, ""},
      {"quoted number into text", {"$x=\"a\"", "$x=\"12\""}, VariableText, 0, "12"},
      {"copy of a text", {"$y=\"hi\"", "$x=$y"}, VariableText, 0, "hi"},
      {"copy of a number", {"$y=3", "$x=$y"}, VariableNumber, 3, ""},
      {"two numbers into a text", {"$n=1", "$m=2", "$x=\"t\"", "$x=$n+$m"}, VariableText, 0, "12"},
      {"TRUE into a text", {"$x=\"abc\"", "$x=TRUE"}, VariableNumber, 1, ""},
      {"0 into a text", {"$x=\"abc\"", "$x=0"}, VariableText, 0, ""},
      {"an unset variable", {"$x=$nothing"}, VariableNumber, 0, ""},
      {"self", {"$x=\"abc\"", "$x=$x"}, VariableText, 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLocalVariables();
    RunStatements(c.statements);
    const VariableState x = StateOf("$x");
    ASSERT_TRUE(x.exists);
    EXPECT_EQ(x.kind, c.kind);
    EXPECT_DOUBLE_EQ(x.number, c.number);
    EXPECT_EQ(x.text, c.text);
  }
}

TEST_F(Expressions, AssignmentChainsAndLevels) {
  RunStatements({"$b=2"});
  const Outcome chain = Evaluate("$a=$b=5");
  EXPECT_DOUBLE_EQ(chain.value, 5);
  EXPECT_DOUBLE_EQ(StateOf("$a").number, 2) << "the first = stores the old value of $b";
  EXPECT_DOUBLE_EQ(StateOf("$b").number, 5);

  EXPECT_DOUBLE_EQ(Evaluate("$c=1&&0").value, 0);
  EXPECT_DOUBLE_EQ(StateOf("$c").number, 1);

  // A target that the store refuses takes nothing.
  EXPECT_DOUBLE_EQ(Evaluate("abc=5").value, 5);
  EXPECT_EQ(WalkVariables('$', [](VariableEntry*, void*) { return 1; }, nullptr), 3u);

  // Reading a variable that does not exist creates it, unset.
  EXPECT_DOUBLE_EQ(Evaluate("$new").value, 0);
  const VariableState created = StateOf("$new");
  EXPECT_TRUE(created.exists);
  EXPECT_EQ(created.kind, VariableUnassigned);
}

TEST_F(Expressions, IncrementsAndCompoundAssignments) {
  struct Case {
    const char* expression;
    double start;  // of $n, a number
    double value;
    double after;
    const char* text;
  };
  const Case cases[] = {
      // At the start of a level the text is the level's left variable.
      {"$n++", 5, 5, 6, "$n"},
      {"$n--", 5, 5, 4, "$n"},
      {"++$n", 5, 6, 6, "$n"},
      {"--$n", 5, 4, 4, "$n"},
      {"-$n", 5, -5, 5, "$n"},
      {"$n+=1+2", 5, 8, 6, ""},  // "+=" takes one operand, the level adds the 2
      {"$n-=1+2", 5, 2, 2, "$n"},
      {"$n*=2+1", 5, 15, 15, "$n"},
      {"$n/=2", 5, 2.5, 2.5, "$n"},
      {"$n/=0.5", 5, 5, 5, "$n"},  // a divisor whose integer part is 0 is 1
      {"$n%=3", 8, 2, 2, "$n"},
      {"$n%=0", 8, 0, 0, "$n"},
      {"$n%=-1", -2147483648.0, 0, 0, "$n"},
      {"!$n+=1", 0, 0, 1, "$n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ASSERT_EQ(SetVariableNumber("$n", c.start), 1);
    const Outcome got = Evaluate(c.expression);
    EXPECT_DOUBLE_EQ(got.value, c.value);
    EXPECT_DOUBLE_EQ(StateOf("$n").number, c.after);
    EXPECT_EQ(got.text, c.text);
  }
  // An increment makes an unset variable a number.
  RunStatements({"$u++"});
  EXPECT_EQ(StateOf("$u").kind, VariableNumber);
  EXPECT_DOUBLE_EQ(StateOf("$u").number, 1);
}

TEST_F(Expressions, TextVariablesIgnoreNumberOperators) {
  RunStatements({"$s=\"abc\""});
  ExpectCases({
      {"$s++", 0, "$s"},
      {"-$s", 0, "abc"},
      {"$s-=5", 0, "$s"},  // the 5 is left for the caller
      {"$s*=2", 0, "$s"},
  });
  EXPECT_EQ(StateOf("$s").text, "abc");
  RunStatements({"$s+=\"de\"+\"f\"", "$s.=1"});
  EXPECT_EQ(StateOf("$s").text, "abcdef");
  EXPECT_EQ(StateOf("$s").kind, VariableText);
  // Appending stops at 1,023 bytes.
  const std::string longText = "$s+=\"" + std::string(1100, 'x') + "\"";
  RunStatements({longText.c_str()});
  EXPECT_EQ(StateOf("$s").text.size(), kVariableTextSize - 1);
}

TEST_F(Expressions, SubscriptsAndTags) {
  RunStatements({"$a[1][2]=7", "$i=2", "$a[$i]=4", "$red=\"red\""});
  EXPECT_DOUBLE_EQ(StateOf("$a/1/2").number, 7);
  EXPECT_DOUBLE_EQ(StateOf("$a/2").number, 4);
  Tag("$a/0", "red");
  ASSERT_EQ(SetVariableNumber("$a/0", 9), 1);
  Tag("$a/2/5", "x");
  ASSERT_EQ(SetVariableNumber("$a/2/5", 11), 1);
  ExpectCases({
      {"$a[1][2]", 7, "$a/1/2"},
      {"$a[1.9][2]", 7, "$a/1/2"},
      {"$a[$i]", 4, "$a/2"},
      {"$a[red]", 9, "$a/0"},
      {"$a[\"red\"]", 9, "$a/0"},
      {"$a[$red]", 9, "$a/0"},  // a text variable stands for its text
      {"$a[2][x]", 11, "$a/2/5"},
      {"$a[-1]", 0, ""},
      {"$a[blue]", 0, ""},
      {"1+$a[1][2]", 8, "7"},
  });
  EXPECT_FALSE(InTable("$a/-1"));
  // A failed subscript leaves no target: the store goes nowhere, not into the base.
  EXPECT_DOUBLE_EQ(Evaluate("$a[-1]=5").value, 5);
  EXPECT_EQ(StateOf("$a").kind, VariableUnassigned);

  // At the start of a level the element is read by the level itself: what follows it ends
  // the level unapplied. Behind a prefix or on the right it is an operand like any other.
  ASSERT_EQ(SetVariableNumber("$a/1", 10), 1);
  struct Case {
    const char* expression;
    double value;
    double after;
  };
  const Case cases[] = {
      {"$a[1]++", 10, 10}, {"$a[1]+=5", 10, 10}, {"++$a[1]", 11, 11}, {"$a[1]=$a[1]+5", 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_DOUBLE_EQ(Evaluate(c.expression).value, c.value);
    EXPECT_DOUBLE_EQ(StateOf("$a/1").number, c.after);
  }
}

TEST_F(Expressions, ResolveArrayName) {
  Tag("$t/3", "key");
  struct Case {
    const char* name;
    int result;
    const char* after;
  };
  const Case cases[] = {
      {"$a[1][2]", 1, "$a/1/2"},
      {"$a[1]tail", 1, "$a/1"},
      {"$a[2*3+1]", 1, "$a/7"},
      {"$t[key]", 1, "$t/3"},
      {"$a", 0, "$a"},
      {"$a[-1]", 0, "$a[-1]"},
      {"$t[nokey]", 0, "$t[nokey]"},
      {"$a[1,2]", 1, "$a/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[kVariableNameSize];
    std::strcpy(name, c.name);
    EXPECT_EQ(ResolveArrayName(name, sizeof name), c.result);
    EXPECT_STREQ(name, c.after);
  }
  char small[6] = "$a[1]";
  EXPECT_EQ(ResolveArrayName(small, 3), 1);
  EXPECT_STREQ(small, "$a") << "cut at the capacity";
}

TEST_F(Expressions, CommaEndsAGroupAndBecomesAnOpening) {
  std::string text = "(1,2)";
  char result[kExpressionTextSize];
  char* cursor = text.data();
  EXPECT_DOUBLE_EQ(EvalGroup(nullptr, &cursor, result), 1);
  EXPECT_EQ(text, "(1(2)");
  EXPECT_EQ(cursor, text.data() + 2);
  EXPECT_DOUBLE_EQ(EvalGroup(nullptr, &cursor, result), 2) << "the next argument reads as a group";
  EXPECT_EQ(*cursor, '\0');
}

TEST_F(Expressions, BuiltinsAreCalledByName) {
  ExpectCases({
      {"Integer(7.9)", 7, ""},
      {"Integer(-7.9)+1", -6, ""},
      {"-Integer(3)", 3, ""},  // "-" has no effect on a built-in
      {"!Integer(0)", 1, ""},
      {"Integer (3)", 0, "Integer (3"},  // not followed directly by "(": a word
  });
}

TEST_F(Expressions, ArgumentsThatAreExpressions) {
  struct Case {
    const char* text;
    int32_t value;
    const char* out;
  };
  const Case cases[] = {
      {"5", 5, ""},
      {"1.9", 1, ""},
      {"-1.9", -1, ""},
      {"(2)*3", 6, ""},
      {"+1", 1, ""},
      {"$x=3", 3, ""},
      {"#g=4", 4, ""},
      {"1+1)junk", 2, ""},  // the rest is ignored
      {"99999999999", INT32_MIN, ""},
      // The effect built-ins and the two name prefixes start an expression; other words not.
      {"LockVideo(7)", 7, ""},
      {"WriteImage(1)", 0, ""},  // evaluated: the text is not copied
      {"Twitter_=1", 1, ""},
      {"QLMB_=1", 1, ""},
      {"QLMB=1", 0, "QLMB=1"},
      {"message(=1", 0, "message(=1"},
      {"Integer(5)", 0, "Integer(5)"},
      {"abc", 0, "abc"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string copy = c.text;
    char out[kExpressionTextSize];
    EXPECT_EQ(EvaluateArgument(out, nullptr, copy.data()), c.value);
    EXPECT_STREQ(out, c.out);
  }
  std::string copy = "7";
  EXPECT_EQ(EvaluateArgument(nullptr, nullptr, copy.data()), 7) << "no out buffer";
  char out[kExpressionTextSize] = "stale";
  EXPECT_EQ(EvaluateArgument(out, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "");
  // A long plain text is copied up to 1,023 bytes.
  std::string word(3000, 'w');
  EXPECT_EQ(EvaluateArgument(out, nullptr, word.data()), 0);
  EXPECT_EQ(std::strlen(out), kExpressionTextSize - 1);
}

TEST_F(Expressions, StoresIntoSystemVariablesReachTheEngine) {
  gSystem.KeepSkip = 0;
  RunStatements({"#SYSTEM_keep_skip=1"});
  EXPECT_EQ(gSystem.KeepSkip.load(), 1u);
  RunStatements({"#SYSTEM_keep_skip--"});
  EXPECT_EQ(gSystem.KeepSkip.load(), 0u);
  RunStatements({"#SYSTEM_keep_skip+=1"});
  EXPECT_EQ(gSystem.KeepSkip.load(), 1u);
  // A number written behind the engine's back stays there until a store applies it.
  ASSERT_EQ(SetVariableNumber("#SYSTEM_keep_skip", 0), 1);
  RunStatements({"#SYSTEM_keep_skip"});
  EXPECT_EQ(gSystem.KeepSkip.load(), 1u);
  // Any first byte counts: the word is looked at from the second byte on.
  gSystem.SkipAbsolute = 0;
  RunStatements({"$SYSTEM_skip_absolute=1"});
  EXPECT_EQ(gSystem.SkipAbsolute.load(), 1u);
}

TEST_F(Expressions, MalformedTextGivesZero) {
  const char* texts[] = {
      "((((", "(", ")", "(1]", "[1)", "\"abc", "\"", "+", "-", "*", "/", "=", "&&", "!",
      "$", "#", "$a[", "$a[1", "[[[[", "$a=", "1/", "1%", "$a[]]", "\x81", "$\x81", "\x81\"",
      "$a[\"", "$a[(", "=$a", "$a=\"$a[$a[$a[\"", ",,,",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_DOUBLE_EQ(Evaluate(text).value, 0);
    std::string copy = text;
    EvaluateArgument(nullptr, nullptr, copy.data());
  }
}

TEST_F(Expressions, NestingBeyondTheLimitCountsAsZero) {
  auto nested = [](int depth, const char* inner) {
    return std::string(depth, '(') + inner + std::string(depth, ')');
  };
  EXPECT_DOUBLE_EQ(Evaluate(nested(kMaxExpressionDepth - 1, "5").c_str()).value, 5);
  EXPECT_DOUBLE_EQ(Evaluate(nested(kMaxExpressionDepth + 1, "5").c_str()).value, 0);
  EXPECT_DOUBLE_EQ(Evaluate(("1+" + nested(20000, "5")).c_str()).value, 1);
  EXPECT_DOUBLE_EQ(Evaluate(std::string(20000, '[').c_str()).value, 0);

  std::string comparisons = "1";
  for (int i = 0; i < 20000; ++i) comparisons += "<1";
  Evaluate(comparisons.c_str());
  std::string assignments = "$a";
  for (int i = 0; i < 20000; ++i) assignments += "+=$a";
  Evaluate(assignments.c_str());
  std::string subscripts = "$a";
  for (int i = 0; i < 20000; ++i) subscripts += "[$a";
  Evaluate(subscripts.c_str());
  // Names that the store rewrites nest too: the subscript of this name reads a text that is
  // the same name again.
  ASSERT_EQ(SetVariableText("$t", "$u[0+$t]"), 1);
  Evaluate("$u[0+$t]");
  Evaluate("1+$t");
}

}  // namespace
