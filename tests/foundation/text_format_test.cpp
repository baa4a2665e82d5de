/*
 * Checks how FormatFirstConversion puts one value into a format text: a table of formats covers
 * what is written, and a second test covers what happens when the result doesn't fit. Number and
 * Text build the value, and Format runs the call on a buffer of a chosen size and returns what was
 * written. Text is Shift-JIS, so several rows check that a two-byte character is kept whole or
 * dropped whole.
 */
#include "foundation/text_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Leaves isText at its default, which the number rows rely on.
FormatValue Number(int32_t n) {
  FormatValue v;
  v.number = n;
  return v;
}

FormatValue Text(const char* t) {
  FormatValue v;
  v.isText = true;
  v.text = t;
  return v;
}

// The buffer starts full of 0x7F, so a result without its terminator shows up as trailing junk
// instead of passing by luck. The capacity counts the terminator: 4 leaves room for three bytes.
std::string Format(const char* text, const FormatValue& value, size_t capacity = 1024) {
  std::string out(capacity, '\x7f');
  FormatFirstConversion(out.data(), capacity, text, value);
  return out.c_str();
}

TEST(TextFormat, ConversionsFlagsWidthsAndPrecisions) {
  struct Case {
    const char* name;
    const char* format;
    FormatValue value;
    const char* expected;
  };
  // In "[%06.3d]" the precision turns 5 into 005 first; the zero flag then no longer counts, so
  // width 6 is filled with three spaces. 0x141 for %c keeps only its low byte 0x41, "A".
  const Case cases[] = {
      {"decimal", "n=%d.", Number(-42), "n=-42."},
      {"i like d", "%i", Number(7), "7"},
      {"width pads left", "[%5d]", Number(42), "[   42]"},
      {"minus aligns left", "[%-5d]", Number(42), "[42   ]"},
      {"zeros after the sign", "[%05d]", Number(-42), "[-0042]"},
      {"plus sign", "%+d", Number(3), "+3"},
      {"space sign", "% d", Number(3), " 3"},
      {"precision is least digits", "%.3d", Number(7), "007"},
      {"precision 0 writes no zero", "[%.0d]", Number(0), "[]"},
      {"zero flag gives way to a precision", "[%06.3d]", Number(5), "[   005]"},
      {"smallest integer", "%d", Number(INT32_MIN), "-2147483648"},
      {"unsigned", "%u", Number(-1), "4294967295"},
      {"hex", "%x", Number(255), "ff"},
      {"alternate upper hex", "%#X", Number(255), "0XFF"},
      {"no prefix for zero", "%#x", Number(0), "0"},
      {"character", "%c!", Number(0x141), "A!"},
      {"character 0 writes nothing", "[%c]", Number(0), "[]"},
      {"text", "<%s>", Text("abc"), "<abc>"},
      {"text width", "[%5s]", Text("ab"), "[   ab]"},
      {"text precision", "%.2s", Text("abcd"), "ab"},
      {"precision keeps characters whole", "[%.1s]", Text("\x82\xa0z"), "[]"},
      // A kind that does not fit is converted.
      {"number for s", "%s", Number(-12), "-12"},
      {"text for d", "%d", Text("34x"), "34"},
      {"word for d", "%d", Text("x"), "0"},
      {"text for c: its first character", "%c", Text("\x82\xa0z"), "\x82\xa0"},
      // "%%" before the conversion is one "%"; behind it everything is left for later values.
      {"percent before", "100%% of %d", Number(5), "100% of 5"},
      {"percent after", "%d%%", Number(5), "5%%"},
      {"later conversions stay", "%d and %s", Number(3), "3 and %s"},
      {"unsupported forms are copied", "%n%*d%q%d", Number(1), "%n%*d%q1"},
      {"lone percent", "50%", Number(1), "50%"},
      {"no conversion: unchanged", "a %% b", Number(1), "a %% b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.format, c.value), c.expected) << c.name;
  }
}

TEST(TextFormat, OutputIsBoundedWithoutSplittingCharacters) {
  // A huge width counts as the largest one; the result is cut at the buffer.
  EXPECT_EQ(Format("%999999999d", Number(1)).size(), 1023u);
  // The 1 and 1022 spaces already fill the 1023 usable bytes, so the bar is dropped.
  EXPECT_EQ(Format("%-1023d|", Number(1)).size(), 1023u);
  EXPECT_EQ(Format("%s", Text("abcdef"), 4), "abc");
  // Cut before a two-byte character that would not fit whole.
  EXPECT_EQ(Format("ab%s", Text("\x82\xa0"), 4), "ab");
  // A null text counts as empty.
  FormatValue nullText = Text(nullptr);
  EXPECT_EQ(Format("[%s]", nullText), "[]");
  // One byte holds only the terminator. The returned length doesn't count it, hence 0.
  char one[1] = {'x'};
  EXPECT_EQ(FormatFirstConversion(one, 1, "%d", Number(5)), 0u);
  EXPECT_EQ(one[0], '\0');
}

}  // namespace
