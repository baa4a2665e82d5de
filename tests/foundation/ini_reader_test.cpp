/*
 * Feeds short INI texts from memory to IniGetValue and checks its return value together with what
 * is left in the output. The parsing rules for text sit in one table, run as a separate test for
 * each row and with both kinds of line end. The tests after it cover numbers, output sizes, the
 * length limit and where reading stops. Two forms of the call are used: one is given the size of
 * the text, the other relies on the closing NUL.
 */
#include "foundation/ini_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    // A text that already had CR LF would get a second CR here, so the cases must be written with
    // plain LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct TextCase {
  const char* name;
  const char* text;  // written with LF; every case also runs with CR LF
  const char* section;
  const char* key;
  // Compared directly with the return value of IniGetValue, so it must be exactly 1 or 0.
  int found;
  const char* value;  // expected text when found
};

// "ＭＳ Ｐゴシック" (MS P Gothic), the default face: a single blank inside the value.
#define FACE "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"
// "フォント" (font)
#define FONT_SECTION "\x83\x74\x83\x48\x83\x93\x83\x67"

// A single blank belongs to the value, but two in a row end it: "one  two" gives "one". A
// semicolon starts a comment only after a blank, so "v;c" stays whole. The full-width blank 0x81
// 0x40 counts as a blank too. A key with nothing after its "=" is reported as not found, and a key
// line without "=" is passed over in favour of a later one. When a key occurs twice, the first
// wins.
const TextCase kTextCases[] = {
    {"plain", "[a]\nkey=value\n", "a", "key", 1, "value"},
    {"blanks around", "[a]\n  key \t=   value  \n", "a", "key", 1, "value"},
    {"inner blank kept, comment dropped", "[" FONT_SECTION "]\nface = " FACE " ; the default\n",
     FONT_SECTION, "face", 1, FACE},
    {"two blanks end the value", "[a]\nk = one  two\n", "a", "k", 1, "one"},
    {"semicolon after non-blank is kept", "[a]\nk = v;c\n", "a", "k", 1, "v;c"},
    {"full-width blanks", "[a]\nk\x81\x40=\x81\x40v\x81\x40\x81\x40rest\n", "a", "k", 1, "v"},
    // 0x88 0x81 is one character; its trail 0x81 and the '@' after it are no full-width blank.
    {"trail byte 0x81 before @", "[a]\nk = x\x88\x81@ y\n", "a", "k", 1, "x\x88\x81@ y"},
    {"missing key", "[a]\nother=1\n", "a", "key", 0, ""},
    {"missing section", "[a]\nkey=1\n", "b", "key", 0, ""},
    {"key only in a later section", "[a]\nx=1\n[b]\nkey=2\n", "a", "key", 0, ""},
    {"second section", "[a]\nkey=1\n[b]\nkey=2\n", "b", "key", 1, "2"},
    {"section name as a prefix", "[ab]\nk=1\n[a]\nk=2\n", "a", "k", 1, "2"},
    {"key word inside an earlier value", "[s]\nsave = system/saveload.txt\nload = system/load.txt\n",
     "s", "load", 1, "system/load.txt"},
    {"key inside a longer key", "[s]\nusername = u\nname = n\n", "s", "name", 1, "n"},
    {"header text inside a value", "[a]\nx = see [b]\ny = 1\n[b]\ny = 2\n", "b", "y", 1, "2"},
    {"comment line", "[a]\n; key = no\nkey = yes\n", "a", "key", 1, "yes"},
    {"indented header and key", "  [a]\n\tkey = v\n", "a", "key", 1, "v"},
    {"empty value does not take the next line", "[a]\nkey =\nother = 1\n", "a", "key", 0, ""},
    {"value ends at the line end", "[a]\nkey = x\nnext = y\n", "a", "key", 1, "x"},
    {"unclosed header", "[a\nkey=v\n", "a", "key", 0, ""},
    {"no line end at the end", "[a]\nkey=v", "a", "key", 1, "v"},
    {"key without =", "[a]\nkey\nkey = 2\n", "a", "key", 1, "2"},
    {"first of two", "[a]\nkey = 1\nkey = 2\n", "a", "key", 1, "1"},
    {"empty text", "", "a", "key", 0, ""},
};

// GoogleTest finds this overload when it prints a parameter; without it a failure message would
// show the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class IniTextCase : public ::testing::TestWithParam<TextCase> {};

TEST_P(IniTextCase, ReadsTheSameWithCrLfAndLf) {
  const TextCase& c = GetParam();
  for (const std::string& text : {std::string(c.text), WithCrLf(c.text)}) {
    char out[64];
    // The filler makes an untouched output or a missing NUL fail the comparison, since a lookup
    // that finds nothing must still write an empty string.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(IniGetValue(text.data(), text.size(), c.section, c.key, out, sizeof out, IniModeText), c.found)
        << text;
    EXPECT_STREQ(out, c.found ? c.value : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IniTextCase, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "blanks around" becomes "blanks_around". Names must stay unique after
                           // this replacement: two that differ only in punctuation would collide.
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

struct NumberCase {
  const char* value;
  int32_t expected;
};

TEST(IniReader, NumbersStopAtTheFirstNonDigit) {
  const NumberCase cases[] = {
      {"16", 16},   {"16;more text", 16}, {"-42abc", -42},      {"+7", 7},
      {"abc", 0},   {"-", 0},             {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
      {"1 2", 1},
  };
  for (const NumberCase& c : cases) {
    const std::string text = std::string("[n]\r\nv = ") + c.value + "\r\n";
    // No case expects this start value, so an output left unwritten is noticed. Text without
    // digits still counts as found and gives 0, and values out of range are clamped to the nearest
    // int32_t limit.
    int32_t n = 12345;
    EXPECT_EQ(IniGetValue(text.c_str(), "n", "v", &n, sizeof n, IniModeNumber), 1) << c.value;
    EXPECT_EQ(n, c.expected) << c.value;
  }
}

TEST(IniReader, ModesAndOutputSizes) {
  const char* text = "[a]\r\nnumber = 77\r\nword = abcdef\r\n";
  // A number with an output that is not 4 bytes: found, nothing written but the zeroing.
  int64_t wide = -1;
  EXPECT_EQ(IniGetValue(text, "a", "number", &wide, sizeof wide, IniModeNumber), 1);
  EXPECT_EQ(wide, 0);
  // Unknown modes are not found.
  char out[16] = "junk";
  EXPECT_EQ(IniGetValue(text, "a", "word", out, sizeof out, 3), 0);
  EXPECT_STREQ(out, "");
  // A text must fit with its NUL.
  char small[6] = "junk";
  // "abcdef" needs seven bytes with its NUL: six are refused and leave an empty string, not a
  // shortened word, while seven are just enough.
  EXPECT_EQ(IniGetValue(text, "a", "word", small, sizeof small, IniModeText), 0);
  EXPECT_STREQ(small, "");
  char exact[7];
  EXPECT_EQ(IniGetValue(text, "a", "word", exact, sizeof exact, IniModeText), 1);
  EXPECT_STREQ(exact, "abcdef");
  // Null and empty arguments.
  EXPECT_EQ(IniGetValue(nullptr, "a", "word", out, sizeof out, IniModeText), 0);
  EXPECT_EQ(IniGetValue(text, "", "word", out, sizeof out, IniModeText), 0);
  EXPECT_EQ(IniGetValue(text, "a", nullptr, out, sizeof out, IniModeText), 0);
}

// The first value has 516 bytes, and byte 511 is the lead byte of the two-byte character. A plain
// cut at IniValueLimit would keep that half, so the result must be 510 bytes long.
TEST(IniReader, LongValuesAreCutAtTheLimitWithoutSplittingACharacter) {
  // 510 bytes, then a two-byte character that would end at byte 512: the cut leaves it out.
  const std::string value = std::string(510, 'v') + "\x82\xa0" + "tail";
  const std::string text = "[a]\r\nk = " + value + "\r\n";
  // Much larger than the limit, so the output size cannot be what shortens the value.
  static char out[2048];
  ASSERT_EQ(IniGetValue(text.c_str(), "a", "k", out, sizeof out, IniModeText), 1);
  EXPECT_EQ(std::strlen(out), 510u);
  // A 511-byte value fits exactly.
  const std::string text511 = "[a]\r\nk = " + std::string(IniValueLimit, 'w') + "\r\n";
  ASSERT_EQ(IniGetValue(text511.c_str(), "a", "k", out, sizeof out, IniModeText), 1);
  EXPECT_EQ(std::strlen(out), IniValueLimit);
}

TEST(IniReader, StopsAtTheGivenSizeAndAtNul) {
  // The explicit length of 36 carries the text past its embedded NUL, where a plain literal would
  // end after 18 bytes. Section b is therefore within the size passed, yet must stay unseen. In
  // the second call, 12 bytes are the 5 of the header line plus "k = vis".
  const std::string text = std::string("[a]\r\nk = visible\r\n\0[b]\r\nk = hidden\r\n", 36);
  char out[32];
  EXPECT_EQ(IniGetValue(text.data(), text.size(), "b", "k", out, sizeof out, IniModeText), 0);
  // The size cuts the value: only "vis" is inside it.
  EXPECT_EQ(IniGetValue(text.data(), 12, "a", "k", out, sizeof out, IniModeText), 1);
  EXPECT_STREQ(out, "vis");
}

}  // namespace
