/*
 * Runs the block scanner over small script texts and checks what it leaves in the script context:
 * a chain of frames for the blocks found, with their names, body and skip positions, parameters
 * and text section records. A ScriptFixture supplies the context; Scan returns it and reports
 * success or failure as 1 or 0. Positions in a frame are pointers into the file's buffer, so the
 * checks compare the text found there. Later tests push the parameter list, the skip table and the
 * nesting depth to their limits.
 */
#include "script/block_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "script/read_history.h"
#include "script/variables.h"
#include "tests/support/script_fixture.h"

namespace {

// The frames string lists kind:name pairs in chain order, parted by blanks. It is compared after
// failed scans too, because frames opened before the failure stay in the chain.
struct ScanCase {
  const char* name;
  const char* text;
  int slot;
  int result;
  const char* frames;
};

// A keyword needs a blank or line end ahead of it, and at the first byte there is none, so many
// texts start with a line end. Kinds seen here are 1 for chapter, 2 for scene, 4 for cut, 8 for
// function and 10 for an anonymous block, named "*". Slot 0 is the main file, where chapters
// count. In the function row "(x)" is taken from the body as the parameter list; no opening brace
// follows it, so the scan fails.
const ScanCase kScanCases[] = {
    {"keyword at the first byte is no block", "scene main { a; }", 0, 1, ""},
    {"keyword behind a line end", "\nscene main { a; }", 0, 1, "2:main"},
    {"chapter in the main file", "\nchapter c { a; }", 0, 1, "1:c"},
    {"chapter in another file is text", "\nchapter c { a; }", 1, 1, ""},
    {"scene holding two cuts", "\nscene s {\n  cut a { x; }\n  cut b { y; }\n  z = 1;\n}\n", 0, 1, "2:s 4:a 4:b"},
    {"nested blocks depth first",
     "\nscene a {\n cut b {\n  cut c { x; }\n  q = 1;\n }\n cut d { y; }\n r = 2;\n}\nscene e { z; }\n", 0, 1,
     "2:a 4:b 4:c 4:d 2:e"},
    {"header right behind a line comment", "// intro\nscene s { a; }", 0, 1, "2:s"},
    {"header behind a block comment and line end", "/* a /* b */ c */\nscene s { a; }", 0, 1, "2:s"},
    {"keyword inside quotes", "\nx = \" scene s { a; }\";", 0, 1, ""},
    {"keyword without a blank behind it", "\nscene{ a; }\n scenery x { b; }", 0, 1, ""},
    {"full-width space before the keyword", "x\x81\x40scene s { a; }", 0, 1, "2:s"},
    {"missing body", "\nscene s ;", 0, 0, "2:s"},
    {"unmatched brace", "\nscene s { a;", 0, 0, "2:s"},
    {"text ends inside the header", "\nscene ", 0, 0, "2:"},
    {"unterminated text section", "\nscene s {\n<PRE x>\n[t] hi\n  a = 1;\n}", 0, 0, "2:s"},
    {"function list taken from its body", "\nfunction f { g(x); }", 0, 0, "8:f"},
    {"anonymous block in a text section", "\nscene s {\n<PRE p>\n[t] a {b;}\n</PRE>\n q = 1;\n}", 0, 1, "2:s 10:*"},
};

TEST(BlockScannerTest, FramesOfSmallScripts) {
  for (const ScanCase& c : kScanCases) {
    ScriptFixture fixture;
    // -1 matches neither expected result, so a scan that leaves the result unset fails the check.
    int result = -1;
    ScriptContext* context = fixture.Scan(c.text, &result, c.slot);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(ScriptFixture::Frames(context), c.frames) << c.name;
  }
}

TEST(BlockScannerTest, BodiesAndSkipRegionsOfNestedBlocks) {
  ScriptFixture fixture;
  ScriptContext* context = fixture.Scan("\nscene s {\n  cut a { x; }\n  cut b { y; }\n  z = 1;\n}\n");
  ScriptFrame* s = ScriptFixture::Frame(context, "s");
  ScriptFrame* a = ScriptFixture::Frame(context, "a");
  ASSERT_TRUE(s && a);
  EXPECT_EQ(ScriptFixture::Body(a), " x; ");
  EXPECT_EQ(a->fileSlot, 0);
  // Without a begin label both points stay at the start of the body.
  EXPECT_EQ(a->beginPoint, a->bodyStart);
  EXPECT_EQ(a->resumePoint, a->bodyStart);
  // bodyEnd is inclusive: it points at the last byte of the body, and the closing brace comes
  // right after it.
  EXPECT_EQ(a->bodyEnd[1], '}');
  // The scene jumps from each cut's keyword to its closing brace.
  EXPECT_EQ(ScriptFixture::From(s->skipStarts[0], "{"), "cut a ");
  EXPECT_EQ(ScriptFixture::From(s->skipContinues[0], "\n"), "}");
  EXPECT_EQ(ScriptFixture::From(s->skipStarts[1], "{"), "cut b ");
  // Two cuts fill two entries; the start behind them is null.
  EXPECT_EQ(s->skipStarts[2], nullptr);
}

TEST(BlockScannerTest, BeginLabelAnywhereInTheBodyMovesTheBeginPoint) {
  ScriptFixture fixture;
  // The label sits in the nested cut, yet it moves the begin point of the enclosing scene as well.
  // Both frames then point just behind the colon, while the scene's bodyStart stays put.
  ScriptContext* context = fixture.Scan("\nscene s {\n x = 1;\n cut c {\n  begin: y;\n }\n z = 2;\n}");
  ScriptFrame* s = ScriptFixture::Frame(context, "s");
  ScriptFrame* c = ScriptFixture::Frame(context, "c");
  ASSERT_TRUE(s && c);
  EXPECT_EQ(ScriptFixture::From(s->beginPoint, "\n"), " y;");
  EXPECT_EQ(c->beginPoint, s->beginPoint);
  EXPECT_EQ(s->bodyStart[0], '\n');
}

TEST(BlockScannerTest, VeryShortBodiesKeepEveryPositionInsideTheText) {
  // The walks stop ten, six and four bytes before the closing brace; in bodies shorter than
  // that they visit nothing (AddressSanitizer watches the positions).
  for (const char* text : {"\nscene s{}", "\ncut c {begin: }", "\nscene s{<PRE}", "\nfunction f(){}"}) {
    ScriptFixture fixture;
    int result = 0;
    ScriptContext* context = fixture.Scan(text, &result);
    EXPECT_EQ(result, 1) << text;
    // The first block found fills the root frame inside the context; later blocks hang on its next
    // pointer.
    const ScriptFrame* f = &context->rootFrame;
    EXPECT_TRUE(f->inUse) << text;
    EXPECT_GE(f->beginPoint, f->bodyStart) << text;
  }
}

TEST(BlockScannerTest, ParameterKindsNamesAndCounts) {
  struct Case {
    const char* header;
    int result;
    // Index of the last parameter, not their number: "(a)" gives 0 and three parameters give 2. An
    // empty list gives 0 too and differs by kind 0 in its first entry.
    uint32_t count;
    std::string parameters;  // "kind:name" for indices 0..count
  };
  // The cases keep c_str() pointers into these two strings, so both must outlive the table
  // unchanged. Sixteen names fill the list up to index 15; a seventeenth fails the scan.
  const std::string sixteen = "(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p)";
  const std::string seventeen = "(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q)";
  const Case cases[] = {
      {"(\"t\", n , /*c*/ m)", 1, 2, "1:t 2:n  2:m"},
      {"()", 1, 0, "0:"},
      {"(a)", 1, 0, "2:a"},
      {"( // note\n  \"x y\" )", 1, 0, "1:x y"},
      {sixteen.c_str(), 1, 15, "2:a 2:b 2:c 2:d 2:e 2:f 2:g 2:h 2:i 2:j 2:k 2:l 2:m 2:n 2:o 2:p"},
      {seventeen.c_str(), 0, 0, ""},
      {"(a, b", 0, 0, ""},
  };
  for (const Case& c : cases) {
    ScriptFixture fixture;
    int result = -1;
    const std::string text = std::string("\nfunction f") + c.header + " { r = 1; }";
    ScriptContext* context = fixture.Scan(text, &result);
    EXPECT_EQ(result, c.result) << c.header;
    if (!c.result) continue;
    const ScriptFrame* f = ScriptFixture::Frame(context, "f");
    ASSERT_NE(f, nullptr) << c.header;
    EXPECT_EQ(f->parameterCount, c.count) << c.header;
    std::string got;
    for (uint32_t i = 0; i <= f->parameterCount; ++i) {
      if (i) got += ' ';
      got += std::to_string(f->parameters[i].kind) + ":" + f->parameters[i].name;
    }
    EXPECT_EQ(got, c.parameters) << c.header;
    EXPECT_EQ(ScriptFixture::Body(f), " r = 1; ") << c.header;
  }
}

TEST(BlockScannerTest, FunctionWithoutAListTakesTheFirstParenthesisOfItsBody) {
  ScriptFixture fixture;
  // No result is asked for: the case table above expects 0 for this same text, but the frame and
  // its first parameter are kept.
  ScriptContext* context = fixture.Scan("\nfunction f { g(x); }");
  const ScriptFrame* f = ScriptFixture::Frame(context, "f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(f->parameters[0].name), "x");
}

TEST(BlockScannerTest, TrailBytesAreNeverBracesOrParentheses) {
  // 0x81 0x7B is one character whose trail byte has the value of "{".
  ScriptFixture fixture;
  // A search byte by byte would stop at the 0x7B and start the scene's body at ";". Stepping over
  // both bytes of the character leads to the real brace, past " x;".
  ScriptContext* context = fixture.Scan("\nscene s \x81\x7b;\n x; { a; }\nfunction f \x81\x7b (p) { b; }");
  EXPECT_EQ(ScriptFixture::Body(ScriptFixture::Frame(context, "s")), " a; ");
  EXPECT_EQ(ScriptFixture::Body(ScriptFixture::Frame(context, "f")), " b; ");
}

TEST(BlockScannerTest, LongNamesAreCutToTheFieldAndTheScanGoesOn) {
  const std::string longName(300, 'a');
  ScriptFixture fixture;
  int result = 0;
  ScriptContext* context = fixture.Scan("\nscene " + longName + " { a; }\nscene t { b; }", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ScriptFixture::Frames(context), "2:" + std::string(255, 'a') + " 2:t");
  // A two-byte character that does not fit whole is left out.
  ScriptFixture other;
  // 254 bytes plus a two-byte character make 256, one more than the field takes. Cutting at 255
  // would leave a lone lead byte.
  context = other.Scan("\nscene " + std::string(254, 'b') + "\x82\xa0 { a; }");
  EXPECT_EQ(std::string(context->rootFrame.name), std::string(254, 'b'));
}

TEST(BlockScannerTest, TextSectionRecordsAndJoinedAnonymousBlocks) {
  ScriptFixture fixture;
  int result = 0;
  ScriptContext* context =
      fixture.Scan("\nscene s {\n<PRE sec>\n[t] hi {a}\r\n{b}\n[ u]x\n</PRE>\n q = 1;\n}\n", &result);
  ASSERT_EQ(result, 1);
  ASSERT_EQ(ScriptFixture::Frames(context), "2:s 10:*");
  const ScriptFrame* s = &context->rootFrame;
  const ScriptFrame* anonymous = s->next;
  // Two blocks separated only by line ends are one frame; the line ends between them were
  // marked by the scanner and are read line ends now.
  EXPECT_EQ(ScriptFixture::Body(anonymous), "a}\n\n{b");
  const FileObject& file = context->files[0];
  // The body starts at "a", so offset 2 is the first line end behind "a}".
  const uint32_t joint = static_cast<uint32_t>(anonymous->bodyStart + 2 - reinterpret_cast<char*>(file.buffer));
  EXPECT_EQ(IsTextRead(&file, joint), 1);

  EXPECT_EQ(ScriptFixture::From(s->skipStarts[0], " "), "<PRE");
  EXPECT_EQ(ScriptFixture::From(s->skipContinues[0], ";"), "\n q = 1");
  const MarkupRecord* first = s->markups;
  ASSERT_NE(first, nullptr);
  const MarkupRecord* second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(second->previous, first);
  EXPECT_EQ(first->sectionIndex, 0u);
  EXPECT_EQ(std::string(first->sectionName), "sec");
  EXPECT_EQ(std::string(first->tag), "t");
  // The end is inclusive, hence the + 1. The blank behind "[t]" is dropped, and "\r\n" shows up as
  // two line ends.
  EXPECT_EQ(std::string(first->bodyStart, first->bodyEnd + 1), "hi {a}\n\n{b}\n");
  EXPECT_EQ(std::string(second->tag), "u");
  // The last record ends on the "<" of the closing tag, so the next byte is its "/".
  EXPECT_EQ(second->bodyEnd[1], '/');

  ClearLocalVariables();
  // The second argument is a section index. Entering section 0 publishes its name and its first
  // tag with "@" in front; index 1 has no record and gives 0.
  EXPECT_EQ(EnterPreSection(s->markups, 0), 1);
  char text[64];
  GetVariableText("$SYSTEM_present_preprocess", text, sizeof text);
  EXPECT_EQ(std::string(text), "sec");
  GetVariableText("$SYSTEM_present_text", text, sizeof text);
  EXPECT_EQ(std::string(text), "@t");
  EXPECT_EQ(EnterPreSection(s->markups, 1), 0);
  ClearLocalVariables();
}

TEST(BlockScannerTest, SkipRegionTableHoldsNestedBlocksAndSectionsTogether) {
  struct Case {
    int nested;
    int sections;
    int result;
  };
  // Both kinds of region share 512 entries: 0 + 512 and 300 + 212 just fit, and one more section
  // fails the scan.
  for (const Case c : {Case{0, 512, 1}, Case{0, 513, 0}, Case{300, 212, 1}, Case{300, 213, 0}}) {
    std::string text = "\nscene s {";
    for (int i = 0; i < c.nested; ++i) text += "\n cut c" + std::to_string(i) + " { a; }";
    for (int i = 0; i < c.sections; ++i) text += "\n<PRE x>[t]a</PRE>";
    text += "\n z = 1;\n}\n";
    ScriptFixture fixture;
    int result = -1;
    fixture.Scan(text, &result);
    EXPECT_EQ(result, c.result) << c.nested << " + " << c.sections;
  }
}

TEST(BlockScannerTest, DeepNestingFailsTheScanInsteadOfTheStack) {
  for (const auto& [depth, result] : {std::pair{200, 1}, std::pair{300, 0}}) {
    std::string text = "\nscene top {";
    for (int i = 0; i < depth; ++i) text += "\n cut c" + std::to_string(i) + " {";
    text += "\n x;";
    // Runs depth + 1 times, once for each cut and once more for the scene around them.
    for (int i = 0; i <= depth; ++i) text += "\n y = 1;\n}";
    ScriptFixture fixture;
    int got = -1;
    ScriptContext* context = fixture.Scan(text, &got);
    EXPECT_EQ(got, result) << depth;
    if (result) EXPECT_NE(ScriptFixture::Frame(context, ("c" + std::to_string(depth - 1)).c_str()), nullptr);
  }
}

}  // namespace
