/*
 * Gives each thread its own random sequence, and the time in seconds from the system clock or a
 * fake one shared by all threads.
 */
#include "platform/random.h"

#include <atomic>
#include <ctime>

namespace plat {
namespace {
thread_local uint32_t tState = 1;
std::atomic<bool> gFakeTime{false};
std::atomic<int64_t> gFakeSeconds{0};
}  // namespace

void SeedRandom(uint32_t seed) { tState = seed; }

int Random() {
  // From state 1 the new state is 2745024, which returns 41.
  tState = tState * 214013u + 2531011u;
  return static_cast<int>((tState >> 16) & 0x7FFF);
}

int64_t TimeSeconds() {
  if (gFakeTime.load()) return gFakeSeconds.load();
  return static_cast<int64_t>(std::time(nullptr));
}

void UseFakeTimeSeconds(bool on, int64_t seconds) {
  // Stored before the flag, so a reader that sees the flag on finds these seconds.
  gFakeSeconds = seconds;
  gFakeTime = on;
}

}  // namespace plat
