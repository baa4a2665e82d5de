/*
 * Checks that a double becomes an int32_t by dropping its fraction, and that a value outside the
 * range gives INT32_MIN.
 */
#include "foundation/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TruncToInt32, TowardZeroAndTheProcessorsResultOutsideTheRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int32_t result;
  };
  // The range is judged after truncation: 2147483647.9 drops to INT32_MAX and is valid, while
  // 2147483648.0 is one too many.
  const Case cases[] = {
      {0.9, 0},
      {-0.9, 0},
      {-7.5, -7},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      // Beyond the range, NaN and the infinities: 0x80000000, whatever the sign.
      {2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MIN},
      {kInf, INT32_MIN},
      {-kInf, INT32_MIN},
      {std::nan(""), INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncToInt32(c.value), c.result);
  }
}

}  // namespace
