// Number conversions shared by every subsystem.
#pragma once

#include <cmath>
#include <cstdint>

// Truncates a real towards zero into an i32 the way the engine's scripts expect: NaN gives 0
// and values outside the i32 range saturate, so a hostile value never causes undefined
// behaviour.
inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

inline int32_t ClampInt32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
