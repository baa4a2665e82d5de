// The millisecond clock and sleeps. The clock is a monotonic u32 that wraps like the system
// timer the engine was written for; compare times by unsigned difference.
//
// Tests can switch to a fake clock: it moves only when a test advances it, or when a thread
// sleeps (a sleep of n ms advances it by n, so a polling loop finishes in fake time without
// real waiting). Waits with a time-out measure the fake clock while it is active.
#pragma once

#include <cstdint>

namespace plat {

// Any thread, never blocks.
uint32_t NowMs();

// Blocks the calling thread for about ms milliseconds (fake clock: advances it by ms and
// yields). Sleep(0) yields.
void SleepMs(uint32_t ms);

// Tests: switch the fake clock on (starting at startMs) or off.
void UseFakeClock(bool on, uint32_t startMs = 0);
bool FakeClockActive();
// Tests: moves the fake clock forward and wakes every wait whose time-out has come.
void AdvanceFakeClock(uint32_t ms);

}  // namespace plat
