#include "scene/curves.h"

#include <cmath>

#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"

void* (*CurveTableBlockAlloc)(size_t bytes) = AllocBlockForOverwrite;

namespace {

constexpr double kPi = 3.141592653589793;

double Linear(double t) { return t; }
double Square(double t) { return t * t; }
double Cube(double t) { return t * t * t; }
double Quartic(double t) { return t * t * t * t; }
double SquareOut(double t) { return 1.0 - Square(1.0 - t); }
double CubeOut(double t) { return 1.0 - Cube(1.0 - t); }
double QuarticOut(double t) { return 1.0 - Quartic(1.0 - t); }
double CosineInOut(double t) { return 0.5 - 0.5 * std::cos(kPi * t); }
double ArcCosine(double t) { return std::acos(1.0 - 2.0 * t) / kPi; }
double SineIn(double t) { return 1.0 - std::cos(t * kPi / 2.0); }
double SineOut(double t) { return std::sin(t * kPi / 2.0); }

// Every filler has this shape; only f differs. t is i / n itself, clamped to [0, 1], rather
// than a sum of steps: a running sum drifts past 1 for some n, and acos of a value below -1
// is NaN.
int FillCurve(CurveTable* holder, int32_t n, int32_t value, double (*f)(double)) {
  if (!AllocCurveTable(holder, n)) return 0;
  const double amount = static_cast<double>(value);
  for (int32_t i = 0; i <= n; ++i) {
    double t = n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n);
    if (t > 1.0) t = 1.0;
    (*holder)[i] = amount * f(t);
  }
  return 1;
}

struct CurveKeyEntry {
  uint32_t key;
  CurveFiller filler;
};

// The quoted form of each word has the key + 68 (its two quote bytes).
constexpr uint32_t kQuotesKey = 2 * '"';
const CurveKeyEntry kCurveKeys[] = {
    {407, FillCurveSquare},      {408, FillCurveCube},         {409, FillCurveQuartic},
    {413, FillCurveSquareOut},   {414, FillCurveCubeOut},      {415, FillCurveQuarticOut},
    {654, FillCurveCosineInOut}, {657, FillCurveArcCosine},    {767, FillCurveSineIn},
    {773, FillCurveSineOut},
};

bool IsLetter(char c, char upper) { return c == upper || c == upper + ('a' - 'A'); }

}  // namespace

void FreeCurveTable(CurveTable* holder) {
  if (!holder) return;
  FreeBlock(*holder);
  *holder = nullptr;
}

int AllocCurveTable(CurveTable* holder, int32_t n) {
  if (!holder) return 0;
  FreeCurveTable(holder);
  // 2n entries, but never fewer than one: entry 0 is written for every n. A negative n is an
  // empty table whose only entry, 0, is the start of every curve.
  const size_t steps = n > 0 ? static_cast<size_t>(n) : 0;
  if (steps > SIZE_MAX / (2 * sizeof(double))) return 0;
  const size_t entries = steps > 0 ? 2 * steps : 1;
  double* table = static_cast<double*>(CurveTableBlockAlloc(entries * sizeof(double)));
  if (!table) return 0;
  if (steps == 0) {
    table[0] = 0.0;
  } else {
    for (size_t i = 0; i < entries; ++i) table[i] = -1.0;
  }
  *holder = table;
  return 1;
}

uint32_t CurveKey(const char* word) {
  if (!word || !*word) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(word);
  const uint32_t doubled = bytes[0] == '"' ? bytes[1] : bytes[0];
  return doubled + StringByteSum(word);
}

CurveFiller SelectTweenCurve(const char* word) {
  if (!word) return FillCurveLinear;
  // The && chain stops at the NUL, so a short word is never read beyond its end.
  if (IsLetter(word[0], 'N') && IsLetter(word[1], 'U') && IsLetter(word[2], 'L') &&
      IsLetter(word[3], 'L')) {
    return FillCurveLinear;
  }
  const uint32_t key = CurveKey(word);
  for (const CurveKeyEntry& entry : kCurveKeys) {
    if (key == entry.key || key == entry.key + kQuotesKey) return entry.filler;
  }
  return FillCurveLinear;
}

int FillCurveLinear(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, Linear); }
int FillCurveSquare(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, Square); }
int FillCurveCube(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, Cube); }
int FillCurveQuartic(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, Quartic); }
int FillCurveSquareOut(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, SquareOut); }
int FillCurveCubeOut(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, CubeOut); }
int FillCurveQuarticOut(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, QuarticOut); }
int FillCurveCosineInOut(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, CosineInOut); }
int FillCurveArcCosine(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, ArcCosine); }
int FillCurveSineIn(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, SineIn); }
int FillCurveSineOut(CurveTable* h, int32_t n, int32_t v) { return FillCurve(h, n, v, SineOut); }
