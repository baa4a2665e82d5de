#include "foundation/sjis_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/bounded_text.h"

namespace {

// "あ" (0x82 0xA0), "ア" half-width (0xB1), "表" (0x95 0x5C: its trail byte is '\').
constexpr const char* kHiraganaA = "\x82\xA0";
constexpr const char* kHalfKatakanaA = "\xB1";

TEST(SjisStepping, NextCharAndCodeByByteClass) {
  struct Case {
    const char* name;
    const char* text;
    ptrdiff_t step;
    uint32_t code;
  };
  const Case cases[] = {
      {"ascii", "ab", 1, 'a'},
      {"half-width katakana", kHalfKatakanaA, 1, 0xB1},
      {"two-byte", kHiraganaA, 2, 0x82A0},
      {"0xA0 counts as a lead byte", "\xA0\x41", 2, 0xA041},
      {"lead byte before the NUL", "\x82", 1, 0x82},
      {"at the NUL", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SjisNextChar(c.text) - c.text, c.step);
    EXPECT_EQ(SjisCharCode(c.text), c.code);
  }
}

// One lead-byte rule for every scan: the shared test, the stepper, the bounded copy and the
// file-name split (which the name hash uses) all count 0xA0 and 0xFD-0xFF as lead bytes and 0xA1-0xDF as single bytes.
TEST(SjisLeadBytes, EveryScanCountsTheSameLeadBytes) {
  for (int c = 1; c < 256; ++c) {
    const bool lead = c >= 0x81 && !(c >= 0xA1 && c <= 0xDF);
    const char text[] = {'x', static_cast<char>(c), 'A', '\0'};
    EXPECT_EQ(IsSjisLeadByte(static_cast<unsigned char>(c)), lead) << c;
    EXPECT_EQ(SjisNextChar(text + 1) - (text + 1), lead ? 2 : 1) << c;
    // A field of three bytes holds "x" and the NUL when the character after it needs two.
    char field[3];
    EXPECT_EQ(CopyTextBounded(field, sizeof field, text), lead ? 1u : 2u) << c;
  }
  // With a 0x5C trail byte the split keeps the character whole.
  for (const char* name : {"d/\xA0\x5C.x", "d/\xFD\x5C.x", "d/\xFF\x5C.x"}) {
    EXPECT_STREQ(FindFileNamePart(name), name + 2) << name;
  }
  EXPECT_STREQ(FindFileNamePart("d/\xB1\x5C.x"), ".x") << "half-width katakana is one byte";
}

TEST(SjisStepping, PrevCharDecidesFromOneByte) {
  const char* t = "a1\x82\xA0\xB1";
  EXPECT_EQ(SjisPrevChar(t, t), nullptr);
  EXPECT_EQ(SjisPrevChar(t + 1, t), nullptr) << "'a' is >= 0x3F: two bytes back lies before start";
  EXPECT_EQ(SjisPrevChar(t + 2, t), t + 1) << "'1' is below 0x3F";
  EXPECT_EQ(SjisPrevChar(t + 4, t), t + 2) << "trail byte 0xA0... two bytes back";
  EXPECT_EQ(SjisPrevChar(t + 5, t), t + 4) << "katakana: one byte back";
  EXPECT_EQ(SjisPrevChar(t + 3, t), t + 1) << "0x82 before: two back (the crude rule)";
}

TEST(SjisStepping, CharCountIsCharactersMinusOne) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0},          {"a", 0},           {"abc", 2},
                        {"\x82\xA0", 0}, {"a\x82\xA0\xB1", 2}, {"a\x82", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SjisCharCount(c.text), c.count) << (c.text ? c.text : "(null)");
  }
}

TEST(SjisCase, MappingLeavesTwoByteCharactersAlone) {
  // Full-width "Ａ" (0x82 0x60) is left as it is.
  char lower[] = "AB\x82\x60Z";
  EXPECT_EQ(SjisToLower(lower), 1);
  EXPECT_STREQ(lower, "ab\x82\x60z");

  // A two-byte character whose trail byte is 'a' keeps it; katakana 0xB1 also swallows 'c'.
  char upper[] = "a\x83\x61" "b\xB1" "cd";
  EXPECT_EQ(SjisToUpper(upper), 1);
  EXPECT_STREQ(upper, "A\x83\x61" "B\xB1" "cD");

  char cut[] = "a\x82";  // lead byte before the NUL: no read past it
  EXPECT_EQ(SjisToUpper(cut), 1);
  EXPECT_STREQ(cut, "A\x82");

  char empty[] = "";
  EXPECT_EQ(SjisToUpper(empty), 0);
  EXPECT_EQ(SjisToLower(nullptr), 0);
}

TEST(SjisCompare, StrEqualIsNumberStringAndByteSum) {
  EXPECT_EQ(StrEqual("abc", "abc"), 1);
  EXPECT_EQ(StrEqual("abc", "abcd"), 0);
  EXPECT_EQ(StrEqual("", ""), 0);
  EXPECT_EQ(StrEqual(nullptr, "a"), 0);

  struct NumberCase {
    const char* text;
    int expected;
  };
  const NumberCase numbers[] = {{"123", 1}, {"-5", 1},  {"+-", 1}, {"1.5", 0},
                                {"", 0},    {"12a", 0}, {nullptr, 0}};
  for (const NumberCase& c : numbers) EXPECT_EQ(IsNumberString(c.text), c.expected);

  EXPECT_EQ(StringByteSum("SEPIA"), StringByteSum("AIPES"));
  EXPECT_NE(StringByteSum("Red"), StringByteSum("RED"));
  EXPECT_EQ(StringByteSum(nullptr), 0u);
  EXPECT_EQ(StringByteSum(""), 0u);
  EXPECT_EQ(StringByteSum("\x82\xA0"), 0x82u + 0xA0u) << "bytes are unsigned";
}

TEST(SjisBlank, FullWidthSpaceIsOneBlank) {
  EXPECT_EQ(SjisBlankWidth(" "), 1);
  EXPECT_EQ(SjisBlankWidth("\t"), 1);
  EXPECT_EQ(SjisBlankWidth("\x81\x40"), 2);
  EXPECT_EQ(SjisBlankWidth("\x81\x41"), 0);
  EXPECT_EQ(SjisBlankWidth("\x81"), 0);
  EXPECT_EQ(SjisBlankWidth("a"), 0);
}

// Where SkipComment leaves the position (offset from the start), or -1 when it does not move.
ptrdiff_t SkipOffset(const char* text) {
  const char* p = text;
  return SkipComment(&p) ? p - text : -1;
}

TEST(SkipCommentTest, Forms) {
  struct Case {
    const char* name;
    const char* text;
    ptrdiff_t end;
  };
  const Case cases[] = {
      {"line comment CRLF", "// x\r\nnext", 6},
      {"line comment LF", "// x\nnext", 5},
      {"line comment to NUL", "// x", 4},
      {"block", "/* a */next", 7},
      {"block then CRLF", "/* a */\r\nnext", 9},
      {"nested block", "/* a /* b */ c */d", 17},
      {"unclosed block stops at NUL", "/* a /* b */", 12},
      {"block cut after star", "/* a *", 6},
      {"line end", "\r\nx", 2},
      {"line end then dot line", "\n.comment\nx", 9},
      {"dot at start is not a comment", ".x", -1},
      {"plain text", "abc", -1},
      {"single slash", "/x", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkipOffset(c.text), c.end);
  }
  EXPECT_EQ(SkipComment(static_cast<const char**>(nullptr)), 0);
}

ptrdiff_t BraceOffset(const char* text) {
  const char* p = FindClosingBrace(text);
  return p ? p - text : -1;
}

TEST(FindClosingBraceTest, NestingStringsAndComments) {
  struct Case {
    const char* name;
    const char* text;
    ptrdiff_t brace;
  };
  const Case cases[] = {
      {"simple", "{a}", 2},
      {"nested pair and a string holding a lone brace", "{ {x} \"}\" }", 10},
      {"brace in a line comment", "{ // }\n}", 7},
      {"brace in a block comment", "{ /* } */ }", 10},
      {"no opening brace before the closer", "}{}", -1},
      {"unclosed", "{ {", -1},
      {"unclosed string", "{ \"}", -1},
      {"two-byte character with '{' looking trail byte", "{\x81{}", 3},
      {"lead byte before the NUL ends the text", "{\x82", -1},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BraceOffset(c.text), c.brace);
  }
  EXPECT_EQ(FindClosingBrace(static_cast<const char*>(nullptr)), nullptr);
}

// The escape rule, exactly: a '"' is escaped when the character before it, found by
// SjisPrevChar (which steps two bytes back over any byte of 0x3F or more), begins with '\'.
TEST(FindClosingBraceTest, EscapeRuleAsScriptsSeeIt) {
  struct Case {
    const char* name;
    const char* text;
    ptrdiff_t brace;
  };
  const Case cases[] = {
      // '\' before the quote is >= 0x3F, so the character "before" is 'a': not escaped; the
      // string closes at the quote and the next '}' closes the block.
      {"backslash right before the quote does not escape", "{\"a\\\"}\"}", 5},
      // 'a' before the quote is >= 0x3F: two bytes back is '\', so the quote is escaped.
      {"backslash two bytes before escapes", "{\"\\a\"}\"}", 7},
      // '1' is below 0x3F: the character before is '1' itself, not escaped.
      {"digit before the quote", "{\"\\1\"}\"}", 5},
      // The quote at index 1 would look two bytes back before the start: never escaped.
      {"quote near the start", "\\\"}\"{}", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BraceOffset(c.text), c.brace);
  }
}

struct ColorCase {
  const char* name;
  const char* text;
  uint32_t color;
  uint32_t alpha;
};

TEST(ParseColorTest, Forms) {
  const ColorCase cases[] = {
      {"#RGB", "#F00", 0xFF0000, 255},
      {"#RGBA", "#F008", 0xFF0000, 0x88},
      {"#RRGGBB", "#12AB3c", 0x12AB3C, 255},
      {"#RRGGBBAA", "#102030A0", 0x102030, 0xA0},
      {"#five digits", "#12345", 0, 0},
      {"bare #", "#", 0, 0},
      {"colour word", "WHITE", 0xFFFFFF, 255},
      {"colour word any case", "navy", 0x000080, 255},
      {"word prefix", "REDDISH", 0xFF0000, 255},
      {"0x prefix", "0x10", 0x10, 255},
      {"leading zero skips names", "010", 0x10, 255},
      {"leading zero then a word", "0RED", 0xED, 255},
      {"quoted", "\"BLUE\"", 0x0000FF, 255},
      {"other bytes are skipped", "1G2", 0x12, 255},
      {"RGB(", "RGB(FF,80,00)", 0xFF8000, 255},
      {"RGB( with blanks and a full-width space", "RGB( \x81\x40" "FF , 80,\t00 )", 0xFF8000, 255},
      {"RGBA(", "RGBA(01,02,03,40)", 0x010203, 0x40},
      {"RGB( cut short stops at the NUL", "RGB(F", 0x0F0000, 255},
      {"RGB( with nothing", "RGB(", 0, 255},
      {"RG followed by others", "RGX", 0, 255},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t color = 0xDEAD;
    uint32_t alpha = 0xDEAD;
    EXPECT_EQ(ParseColor(c.text, &color, &alpha), 1);
    EXPECT_EQ(color, c.color);
    EXPECT_EQ(alpha, c.alpha);
  }
  uint32_t color = 7;
  EXPECT_EQ(ParseColor("", &color, nullptr), 0);
  EXPECT_EQ(color, 7u);
  EXPECT_EQ(ParseColor(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ParseColor("RED", nullptr, nullptr), 1);
}

TEST(ParseHexOrColorNameTest, TableOrderAndLongTexts) {
  EXPECT_EQ(ParseHexOrColorName("CLEAR"), 0u);
  EXPECT_EQ(ParseHexOrColorName("#gray"), 0x808080u);
  EXPECT_EQ(ParseHexOrColorName("0XRED"), 0xFF0000u) << "names are tried after 0X";
  EXPECT_EQ(ParseHexOrColorName("123456789"), 0x23456789u) << "modulo 2^32";
  EXPECT_EQ(ParseHexOrColorName(""), 0u);
  EXPECT_EQ(ParseHexOrColorName(nullptr), 0u);
  // Only the first 255 bytes count: a digit beyond them is not read.
  std::string longText(255, 'x');
  longText += "F";
  EXPECT_EQ(ParseHexOrColorName(longText.c_str()), 0u);
  longText[254] = 'A';
  EXPECT_EQ(ParseHexOrColorName(longText.c_str()), 0xAu);
}

TEST(GetFileNamePartTest, CapacityAndSeparators) {
  char dest[16];
  std::memset(dest, 'z', sizeof dest);
  EXPECT_EQ(GetFileNamePart("a/b\\c.png", dest, 6), 1);
  EXPECT_STREQ(dest, "c.png");
  EXPECT_EQ(dest[6], 'z') << "only capacity bytes are touched";
  EXPECT_EQ(GetFileNamePart("a/b\\c.png", dest, 5), 0);
  EXPECT_EQ(GetFileNamePart("dir/", dest, 16), 0);
  EXPECT_EQ(GetFileNamePart("", dest, 16), 0);
  EXPECT_EQ(GetFileNamePart("x", nullptr, 16), 0);
  EXPECT_EQ(GetFileNamePart("plain", dest, 16), 1);
  EXPECT_STREQ(dest, "plain");
  // "表.png": the trail byte 0x5C of the two-byte character is not a separator.
  EXPECT_EQ(GetFileNamePart("cg/\x95\x5C.png", dest, 16), 1);
  EXPECT_STREQ(dest, "\x95\x5C.png");
}

int FakeStrings(uint32_t id, char* dest, size_t capacity) {
  if (id == kGameTitleStringId) return std::snprintf(dest, capacity, "%s", "Title") >= 0;
  if (id == 104) {
    std::string longText(600, 'x');
    std::snprintf(dest, capacity, "%s", longText.c_str());
    return 1;
  }
  return 0;
}

TEST(ShowErrorMessageTest, TextFromStringTableWithTitleCaption) {
  plat::ShownBoxes(true);
  plat::SetHeadlessBoxPolicy([](const plat::ShownBox&) { return plat::kBoxOk; });
  SetStringTableLoader(FakeStrings);
  EXPECT_EQ(ShowErrorMessage(104, plat::BoxIcon::Error), plat::kBoxOk);
  EXPECT_EQ(ShowErrorMessage(999, plat::BoxIcon::Warning), plat::kBoxOk);
  const auto boxes = plat::ShownBoxes(true);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Title");
  EXPECT_EQ(boxes[0].text, std::string(511, 'x')) << "cut at the 512-byte buffer";
  EXPECT_EQ(boxes[0].icon, plat::BoxIcon::Error);
  EXPECT_EQ(boxes[1].text, "") << "unknown id: empty text";
  SetStringTableLoader(nullptr);
  plat::SetHeadlessBoxPolicy(nullptr);
}

TEST(FindDriveByVolumeLabelTest, NoDrivesOnThisPlatform) {
  EXPECT_EQ(FindDriveByVolumeLabel("GAME_DISC"), 0);
  EXPECT_EQ(FindDriveByVolumeLabel(nullptr), 0);
}

}  // namespace
