// The classic C run-time generator (state x 214013 + 2531011, result bits 16 to 30), kept per
// thread so effects look the same on every machine. Each thread starts with seed 1.
#pragma once

#include <cstdint>

namespace plat {

void SeedRandom(uint32_t seed);
// 0 .. 32767.
int Random();
// Seconds since the epoch (the C library's time()).
int64_t TimeSeconds();

}  // namespace plat
