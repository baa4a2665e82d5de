// Argument reading, object-name scoping and the binding of script function calls.
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/variables.h"
#include "tests/support/script_fixture.h"

namespace {

// A row pins both results of a call because they can differ: with "Foo(a}Bar(b);" bounded at
// offset 5 the list stays empty, yet the cursor moves behind the opening parenthesis.
struct ExtractCase {
  const char* name;
  std::string statement;
  size_t endAt;        // the body end as an offset (npos: none)
  int result;
  const char* list;    // the list copied
  const char* rest;    // the text at the cursor afterwards
};

// Separators inside quotes do not end the list, and a backslash keeps the quote after it from
// closing the text. A list that is never closed still gives 1, with an empty list.
TEST(ArgumentReading, ExtractTheListBetweenTheParentheses) {
  const size_t none = std::string::npos;
  const ExtractCase cases[] = {
      {"plain", "Foo(a, b);x", none, 1, "a, b", ";x"},
      {"quoted separators", "Foo(\"a;)b\", 1);x", none, 1, "\"a;)b\", 1", ";x"},
      {"escaped quote", "Foo(\"a\\\";b\");x", none, 1, "\"a\\\";b\"", ";x"},
      {"nested parentheses", "Foo((1+2)*3, g(4));x", none, 1, "(1+2)*3, g(4)", ";x"},
      {"backslash as the last byte", "Foo(\"a\\", none, 1, "", "\"a\\"},
      {"close before open", "Foo)(a;b", none, 1, "", "a;b"},
      {"no semicolon", "Foo(a, b)", none, 1, "a, b", ""},
      {"no parentheses takes the next statement", "Foo;Bar(x);", none, 1, "Bar(x", ";"},
      {"nothing at all", "Foo", none, 1, "", ""},
      {"the body end bounds the search", "Foo(a}Bar(b);", 5, 1, "", "a}Bar(b);"},
  };
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor is a char*, so the text needs writable storage; the terminating zero is added by
    // hand because the iterators cover only the string's own bytes.
    std::vector<char> text(c.statement.begin(), c.statement.end());
    text.push_back(0);
    char* cursor = text.data();
    ArgumentList list;
    const char* end = c.endAt == none ? nullptr : text.data() + c.endAt;
    EXPECT_EQ(ExtractArgumentList(&cursor, &list, end), c.result);
    EXPECT_STREQ(list.text, c.list);
    EXPECT_STREQ(cursor, c.rest);
    EXPECT_LE(cursor, text.data() + c.statement.size());
  }
}

TEST(ArgumentReading, AListOf2048BytesFailsAndLeavesTheCursor) {
  // The lengths sit on either side of the limit: 2,047 bytes and a terminating zero make 2,048,
  // and one byte more is refused.
  for (const size_t length : {size_t{2047}, size_t{2048}}) {
    std::string statement = "Foo(" + std::string(length, 'a') + ");";
    char* cursor = statement.data();
    ArgumentList list;
    const int result = ExtractArgumentList(&cursor, &list, nullptr);
    EXPECT_EQ(result, length < 2048 ? 1 : 0) << length;
    EXPECT_STREQ(cursor, length < 2048 ? ";" : statement.c_str());
  }
}

// Collects at most eight arguments; a ninth would be dropped without notice.
std::vector<std::string> ReadAll(const char* listText, int mode, ScriptFrame* frame = nullptr,
                                 std::string* rebuilt = nullptr) {
  ArgumentList list;
  std::strcpy(list.text, listText);
  list.cursor = list.text;
  RebuiltStatement writer;
  writer.text = "Cmd(";
  std::vector<std::string> values;
  for (int i = 0; i < 8; ++i) {
    // The end is noted before the call because a null result does not mark it: an empty quoted
    // argument gives null too. The call at the end is still made, so it also reaches the writer.
    const bool atEnd = !*list.cursor;
    const char* v = NextArgument(&list, frame, rebuilt ? &writer : nullptr, ',', mode);
    if (atEnd) break;
    values.push_back(v ? v : "<null>");
  }
  if (rebuilt) *rebuilt = writer.text;
  return values;
}

TEST(ArgumentReading, NextArgumentSubstitutesAndRebuilds) {
  ClearLocalVariables();
  SetVariableNumber("$n", 3.7);
  SetVariableText("$t", "word");
  using V = std::vector<std::string>;
  // Blanks before an argument are skipped, while the one before the comma stays in the unquoted
  // word.
  EXPECT_EQ(ReadAll("a, b ,c", 0), (V{"a", "b ", "c"}));
  EXPECT_EQ(ReadAll("\"x, y\",\"\",z", ArgumentText), (V{"x, y", "<null>", "z"}));
  // An escaped quote keeps both of its bytes.
  EXPECT_EQ(ReadAll("\"a\\\"b\"", ArgumentText), (V{"a\\\"b"}));
  EXPECT_EQ(ReadAll("\\back\\ , next", ArgumentText), (V{"back", "next"}));
  // A quoted text that names a variable is replaced as well; a number variable passes its
  // integer part; an output-variable argument passes the name.
  EXPECT_EQ(ReadAll("\"$t\",$n,$missing", ArgumentText), (V{"word", "3", "$missing"}));
  EXPECT_EQ(ReadAll("$n", ArgumentOutputVariable), (V{"$n"}));
  // A quoted text without its closing quote ends with the list, never behind it.
  EXPECT_EQ(ReadAll("\"open", ArgumentText), (V{"open"}));
  std::string rebuilt;
  ReadAll("\"$t\",2", ArgumentText, nullptr, &rebuilt);
  // The rebuilt text holds the substituted value, and both arguments come out quoted, even the
  // bare 2. The last comma comes from the extra call that ReadAll makes at the end of the list.
  EXPECT_EQ(rebuilt, "Cmd(\"word\",\"2\",,");
  ClearLocalVariables();
}

TEST(ArgumentReading, TheRebuiltStatementGrowsAndEndsWithTheCloser) {
  ArgumentList list;
  const std::string longText(1000, 'q');
  std::strcpy(list.text, (longText + "," + longText).c_str());
  RebuiltStatement writer;
  writer.text = "CreateText(";
  NextArgument(&list, nullptr, &writer, ',', 0);
  NextArgument(&list, nullptr, &writer, ')', 0);
  // The used-up list gives null, but the closer is written once more; ')' goes out as ");", hence
  // the doubled ending.
  EXPECT_EQ(NextArgument(&list, nullptr, &writer, ')', 0), nullptr);
  EXPECT_EQ(writer.text, "CreateText(" + longText + "," + longText + "););");
}

TEST(ObjectNames, ScopeAndNameJoin) {
  struct Case {
    const char* scope;
    const char* name;
    int result;
    const char* out;
  };
  // A leading '@' keeps the scope off, "<a>" loses its '>', and a scope starting with byte 1
  // reduces the name to its last path part. In "\x01top" the escape ends only because 't' is no
  // hex digit; a letter from a to f would be read into it.
  const Case cases[] = {
      {"", "a/b", 1, "a/b"},
      {"s", "a", 1, "s/a"},
      {"s", "@a", 1, "@a"},
      {"s", "<a>", 1, "<a"},
      {"\x01", "x/y/z", 1, "z"},
      {"\x01top", "x/y/z", 1, "top/z"},
      {"s", "", 0, ""},
  };
  for (const Case& c : cases) {
    char out[kScopedNameSize] = {};
    EXPECT_EQ(ScopedObjectName(c.scope, c.name, out), c.result) << c.name;
    EXPECT_STREQ(out, c.out) << c.name;
  }
  // A join longer than the field is cut at 255 bytes, and the byte behind it stays untouched.
  char out[kScopedNameSize + 1];
  out[kScopedNameSize] = 'G';
  // The full join would take 200 + 1 + 200 = 401 bytes.
  const std::string scope(200, 's'), name(200, 'n');
  EXPECT_EQ(ScopedObjectName(scope.c_str(), name.c_str(), out), 1);
  EXPECT_EQ(std::strlen(out), kScopedNameSize - 1);
  EXPECT_EQ(out[kScopedNameSize], 'G');
}

// Global variables outlive a test, so they are cleared before and after each one; a value bound by
// an earlier call could otherwise satisfy a later check.
class FunctionCalls : public ::testing::Test {
 protected:
  void SetUp() override { ClearGlobalVariables(); }
  void TearDown() override {
    fixture.FreeAll();
    ClearGlobalVariables();
  }
  ScriptFixture fixture;
};

// A plain or quoted parameter keeps the argument's text in its own slot. A '#' parameter keeps the
// variable's name there and the argument goes into the variable: bare 007 as the number 7, quoted
// "007" as text, true as 1.
TEST_F(FunctionCalls, ArgumentsBindToTextNumberAndVariableParameters) {
  ScriptContext* context = fixture.Scan(
      "\nscene main { }\nfunction f(n, \"s\", #v, #w, #q) { x = 1; }\n");
  ScriptFrame* caller = ScriptFixture::Frame(context, "main");
  ScriptFrame* f = ScriptFixture::Frame(context, "f");
  ASSERT_TRUE(caller && f);
  std::strcpy(caller->scope, "sc");
  char statement[] = "f(12, \"a b\", 007, \"007\", true);rest";
  char* after = CallScriptFunction(context, caller, statement);
  EXPECT_STREQ(after, ";rest");
  EXPECT_STREQ(f->parameters[0].value, "12");
  EXPECT_STREQ(f->parameters[1].value, "a b");
  EXPECT_STREQ(f->parameters[2].value, "#v");
  EXPECT_EQ(GetVariableNumber("#v", -1), 7);
  char text[64];
  GetVariableText("#w", text, sizeof text);
  EXPECT_STREQ(text, "007");
  EXPECT_EQ(GetVariableNumber("#q", -1), 1);
  // The call only links the two frames and switches their states; the callee's body has not run
  // yet, so its cursor still stands at the body's start.
  EXPECT_EQ(caller->callee, f);
  EXPECT_EQ(f->returnFrame, caller);
  EXPECT_EQ(caller->state.load(), FrameWaitingForCallee);
  EXPECT_EQ(f->state.load(), FrameRunning);
  EXPECT_EQ(f->cursor, f->bodyStart);
  EXPECT_EQ(f->objectsFlag, 0u);
  EXPECT_STREQ(f->scope, "sc");

  // The function is running now: a second call does not call it, only its name is consumed.
  char again[] = "f(1);";
  EXPECT_STREQ(CallScriptFunction(context, f, again), "(1);");
  // No function of that name: nothing moves.
  char other[] = "fx(1);";
  // This compares addresses, not contents: the very pointer passed in comes back. "fx" also shows
  // that a function name matching only the beginning of the word is not enough.
  EXPECT_EQ(CallScriptFunction(context, caller, other), other);
}

TEST_F(FunctionCalls, ParametersOfTheCallingFunctionPassOn) {
  ScriptContext* context = fixture.Scan("\nfunction outer(n, \"s\") { }\nfunction inner(#x, #y) { }\n");
  ScriptFrame* outer = ScriptFixture::Frame(context, "outer");
  ScriptFrame* inner = ScriptFixture::Frame(context, "inner");
  // Filling the slots directly puts outer in the state a call with 41 and "hi" would leave. The
  // bare words n and s are then looked up among the calling frame's parameters, so #x receives 41
  // and #y "hi", not the words themselves.
  std::strcpy(outer->parameters[0].value, "41");
  std::strcpy(outer->parameters[1].value, "hi");
  outer->state = FrameRunning;
  char statement[] = "inner(n, s);";
  CallScriptFunction(context, outer, statement);
  EXPECT_EQ(GetVariableNumber("#x", -1), 41);
  char text[64];
  GetVariableText("#y", text, sizeof text);
  EXPECT_STREQ(text, "hi");
  EXPECT_EQ(outer->callee, inner);
}

}  // namespace
