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
// Tests: while on, TimeSeconds answers seconds instead of the system's time. Any thread.
void UseFakeTimeSeconds(bool on, int64_t seconds = 0);

}  // namespace plat
