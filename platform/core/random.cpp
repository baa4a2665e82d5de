#include "platform/random.h"

#include <ctime>

namespace plat {
namespace {
thread_local uint32_t tState = 1;
}

void SeedRandom(uint32_t seed) { tState = seed; }

int Random() {
  tState = tState * 214013u + 2531011u;
  return static_cast<int>((tState >> 16) & 0x7FFF);
}

int64_t TimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace plat
