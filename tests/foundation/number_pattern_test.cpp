/*
 * Tests a formatter that puts one integer into a text pattern, and a counter for such fields. A
 * field is %d with an optional zero flag and width; a doubled percent sign becomes one, and other
 * conversions pass through as text. The result must fit the buffer together with its terminator,
 * or the call returns 0 and leaves empty text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/number_pattern.h"

namespace {

TEST(NumberPattern, FormatsOneFieldAndKeepsEverythingElseLiteral) {
  struct Case {
    const char* name;
    const char* pattern;
    int32_t number;
    int result;
    const char* text;
  };
  // The sign counts towards the width: -3 in "%05d" gives -0003, five characters. Where text is
  // null, only the result is compared in the loop.
  const Case cases[] = {
      {"plain field", "x%d.png", 7, 1, "x7.png"},
      {"zero padded", "skip%03d.png", 5, 1, "skip005.png"},
      {"space padded", "[%4d]", 42, 1, "[  42]"},
      {"width smaller than number", "%2d", 12345, 1, "12345"},
      {"negative zero padded", "%05d", -3, 1, "-0003"},
      {"most negative", "%d", INT32_MIN, 1, "-2147483648"},
      {"percent escape", "100%%_%d", 1, 1, "100%_1"},
      {"no field", "title.png", 3, 1, "title.png"},
      {"other conversions stay literal", "%s%n%x%-3d_%d", 9, 1, "%s%n%x%-3d_9"},
      {"lone percent at end", "a%", 1, 1, "a%"},
      {"two fields refused", "a%d_%d", 1, 0, ""},
      {"huge width refused", "%99999999999d", 1, 0, ""},
      {"width at the limit fits", "%0255d", 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    // The filler proves that the empty text after a refusal was written by the call.
    char out[512];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(FormatNumberPattern(out, sizeof out, c.pattern, c.number), c.result) << c.name;
    if (c.text) {
      EXPECT_STREQ(out, c.text) << c.name;
    }
  }
  char wide[512];
  ASSERT_EQ(FormatNumberPattern(wide, sizeof wide, "%0255d", 0), 1);
  EXPECT_EQ(std::string(wide), std::string(255, '0'));
}

TEST(NumberPattern, RefusesWhatDoesNotFitAndLeavesEmptyText) {
  char out[8];
  EXPECT_EQ(FormatNumberPattern(out, sizeof out, "abc%dxyzw", 1), 0);  // 8 bytes + terminator
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FormatNumberPattern(out, sizeof out, "abc%dxyz", 1), 1);  // exactly fits
  EXPECT_STREQ(out, "abc1xyz");
  // Eight padded characters need nine bytes with the terminator, one more than out has.
  EXPECT_EQ(FormatNumberPattern(out, sizeof out, "%8d", 1), 0);
  EXPECT_EQ(FormatNumberPattern(out, sizeof out, nullptr, 1), 0);
  EXPECT_EQ(FormatNumberPattern(nullptr, 0, "x", 1), 0);
}

TEST(NumberPattern, CountsFields) {
  EXPECT_EQ(CountNumberFields("x.png"), 0);
  // The two percent signs are taken as a pair, which leaves the d as plain text.
  EXPECT_EQ(CountNumberFields("x%%d.png"), 0);
  EXPECT_EQ(CountNumberFields("x%02d.png"), 1);
  EXPECT_EQ(CountNumberFields("%d%d"), 2);
  EXPECT_EQ(CountNumberFields(nullptr), 0);
}

}  // namespace
