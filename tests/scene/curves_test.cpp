// Curves: the table each filler makes, the word-to-curve rule and the table's memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/memory_block.h"
#include "scene/curves.h"

namespace {

struct CurveCase {
  const char* name;
  CurveFiller filler;
  double quarter;  // f(1/4)
  double half;     // f(1/2)
};

// f at 1/4 and 1/2, worked out by hand from each curve's formula.
const CurveCase kCurves[] = {
    {"Linear", FillCurveLinear, 0.25, 0.5},
    {"Square", FillCurveSquare, 0.0625, 0.25},
    {"Cube", FillCurveCube, 0.015625, 0.125},
    {"Quartic", FillCurveQuartic, 0.00390625, 0.0625},
    {"SquareOut", FillCurveSquareOut, 0.4375, 0.75},
    {"CubeOut", FillCurveCubeOut, 0.578125, 0.875},
    {"QuarticOut", FillCurveQuarticOut, 0.68359375, 0.9375},
    {"CosineInOut", FillCurveCosineInOut, 0.14644660940672624, 0.5},
    {"ArcCosine", FillCurveArcCosine, 1.0 / 3.0, 0.5},
    {"SineIn", FillCurveSineIn, 0.07612046748871326, 0.2928932188134524},
    {"SineOut", FillCurveSineOut, 0.3826834323650898, 0.7071067811865476},
};

// Runs the filler through the memory-block allocator and frees the table at the end.
struct Table {
  CurveTable entries = nullptr;
  ~Table() { FreeCurveTable(&entries); }
};

TEST(CurveTest, EveryCurveRunsFromZeroToTheValueWithMinusOneBehind) {
  // 9 is a length whose steps, added up, pass 1: the last entry of the arc cosine went NaN.
  for (const CurveCase& curve : kCurves) {
    for (int32_t n : {1, 2, 4, 9, 60}) {
      for (int32_t value : {1000, -300}) {
        SCOPED_TRACE(std::string(curve.name) + " n=" + std::to_string(n) + " value=" +
                     std::to_string(value));
        Table table;
        ASSERT_EQ(curve.filler(&table.entries, n, value), 1);
        ASSERT_NE(table.entries, nullptr);
        EXPECT_EQ(table.entries[0], 0.0);
        EXPECT_NEAR(table.entries[n], value, 1e-9);
        for (int32_t i = 0; i <= n; ++i) EXPECT_FALSE(std::isnan(table.entries[i])) << i;
        for (int32_t i = n + 1; i < 2 * n; ++i) EXPECT_EQ(table.entries[i], -1.0) << i;
        if (n % 4 == 0) {
          EXPECT_NEAR(table.entries[n / 4], value * curve.quarter, 1e-9);
        }
        if (n % 2 == 0) {
          EXPECT_NEAR(table.entries[n / 2], value * curve.half, 1e-9);
        }
      }
    }
  }
}

TEST(CurveTest, LinearTableOfFourSteps) {
  Table table;
  ASSERT_EQ(FillCurveLinear(&table.entries, 4, 100), 1);
  const double expected[8] = {0, 25, 50, 75, 100, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table.entries[i], expected[i]) << i;
}

TEST(CurveTest, ZeroAndNegativeLengthsLeaveOnlyEntryZero) {
  for (int32_t n : {0, -1, -5, INT32_MIN}) {
    for (const CurveCase& curve : kCurves) {
      Table table;
      EXPECT_EQ(curve.filler(&table.entries, n, 500), 1) << curve.name << " " << n;
      ASSERT_NE(table.entries, nullptr);
      EXPECT_EQ(table.entries[0], 0.0) << curve.name << " " << n;
    }
  }
}

// The allocator seam: records what was asked for and what the owner's pointer held then.
size_t gAskedBytes = 0;
CurveTable* gWatchedHolder = nullptr;
CurveTable gHolderAtAlloc = nullptr;
bool gRefuse = false;

void* WatchingAlloc(size_t bytes) {
  gAskedBytes = bytes;
  gHolderAtAlloc = gWatchedHolder ? *gWatchedHolder : nullptr;
  return gRefuse ? nullptr : AllocBlockForOverwrite(bytes);
}

class CurveAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurveTableBlockAlloc = WatchingAlloc;
    gAskedBytes = 0;
    gWatchedHolder = &table_.entries;
    gHolderAtAlloc = nullptr;
    gRefuse = false;
  }
  void TearDown() override {
    CurveTableBlockAlloc = AllocBlockForOverwrite;
    gWatchedHolder = nullptr;
  }
  Table table_;
};

TEST_F(CurveAllocTest, ARefillFreesTheOldTableBeforeAllocating) {
  ASSERT_EQ(FillCurveSquare(&table_.entries, 10, 7), 1);
  ASSERT_EQ(FillCurveCube(&table_.entries, 3, 7), 1);
  EXPECT_EQ(gHolderAtAlloc, nullptr);  // the pointer was cleared before the new block came
  EXPECT_EQ(gAskedBytes, 6 * sizeof(double));
  EXPECT_NEAR(table_.entries[3], 7.0, 1e-12);
}

TEST_F(CurveAllocTest, AFailedAllocationLeavesTheOwnerWithoutATable) {
  ASSERT_EQ(FillCurveLinear(&table_.entries, 10, 7), 1);
  gRefuse = true;
  EXPECT_EQ(FillCurveSineOut(&table_.entries, 10, 7), 0);
  EXPECT_EQ(table_.entries, nullptr);  // the old table is freed (LeakSanitizer checks it)
  EXPECT_EQ(AllocCurveTable(&table_.entries, 1), 0);
  EXPECT_EQ(table_.entries, nullptr);
}

TEST_F(CurveAllocTest, TheLongestTableIsSizedWithoutWrapping) {
  gRefuse = true;
  EXPECT_EQ(AllocCurveTable(&table_.entries, INT32_MAX), 0);
  EXPECT_EQ(gAskedBytes, size_t{2} * INT32_MAX * sizeof(double));
  gRefuse = false;
  // A negative length asks for one entry, never for a wrapped size.
  EXPECT_EQ(AllocCurveTable(&table_.entries, INT32_MIN), 1);
  EXPECT_EQ(gAskedBytes, sizeof(double));
}

// Words picked for their keys: the curve words themselves are the game's, only keys count.
TEST(CurveSelectTest, KeysSelectTheirCurvesQuotedOrNot) {
  struct Case {
    const char* word;
    uint32_t key;
    CurveFiller filler;
  } cases[] = {
      {"ail", 407, FillCurveSquare},
      {"ata", 407, FillCurveSquare},  // another word with the same key
      {"coc", 408, FillCurveCube},
      {"car", 409, FillCurveQuartic},
      {"air", 413, FillCurveSquareOut},
      {"ann", 414, FillCurveCubeOut},
      {"eat", 415, FillCurveQuarticOut},
      {"assss", 654, FillCurveCosineInOut},
      {"asttt", 657, FillCurveArcCosine},
      {"aosstt", 767, FillCurveSineIn},
      {"astttt", 773, FillCurveSineOut},
      {"Ail", 343, FillCurveLinear},    // case changes the key
      {"zzz", 488, FillCurveLinear},    // a key without a curve
      {"", 0, FillCurveLinear},
      {"\x82\xa0", 0x82 * 2 + 0xa0, FillCurveLinear},  // bytes count unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurveKey(c.word), c.key) << c.word;
    EXPECT_EQ(SelectTweenCurve(c.word), c.filler) << c.word;
    const std::string quoted = std::string("\"") + c.word + "\"";
    if (*c.word) {
      EXPECT_EQ(CurveKey(quoted.c_str()), c.key + 68) << quoted;
    }
    EXPECT_EQ(SelectTweenCurve(quoted.c_str()), c.filler) << quoted;
  }
  EXPECT_EQ(CurveKey(nullptr), 0u);
  EXPECT_EQ(CurveKey("\""), 34u);  // a lone quote: the byte counted twice is the NUL
}

TEST(CurveSelectTest, NullAndWordsBeginningWithItAreLinear) {
  EXPECT_EQ(SelectTweenCurve(nullptr), FillCurveLinear);
  // "nulle" would have the key of CosineInOut quoted ("\"nulle\"" is 722); unquoted the four
  // letters catch it first, quoted they are not looked at.
  for (const char* word : {"NULL", "null", "nUlL", "Nullx", "nulle", "NULLassss"}) {
    EXPECT_EQ(SelectTweenCurve(word), FillCurveLinear) << word;
  }
  EXPECT_EQ(CurveKey("\"nulle\""), 722u);
  EXPECT_EQ(SelectTweenCurve("\"nulle\""), FillCurveCosineInOut);
  // Shorter words are read only up to their end.
  for (const char* word : {"N", "NU", "NUL"}) EXPECT_EQ(SelectTweenCurve(word), FillCurveLinear);
}

}  // namespace
