// StopAllThreads driven on the fake clock: once ready() holds (the threads that should end
// have ended, or the stop has begun), one stop grace time is put on the clock. A stop that
// needs more than one deadline gets further steps, so that the test ends and can say so.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "foundation/locks.h"
#include "platform/clock.h"
#include "tests/support/eventually.h"

struct FakeClockStop {
  int result = -1;       // what StopAllThreads returned
  int steps = 0;         // grace times put on the clock before it returned
  std::string report;    // what it wrote on the standard error
};

inline FakeClockStop StopAllThreadsOnFakeClock(const std::function<bool()>& ready) {
  FakeClockStop stop;
  std::atomic<bool> stopped{false};
  std::atomic<int> steps{0};
  std::thread clock([&] {
    Eventually(ready);
    do {
      plat::AdvanceFakeClock(kThreadStopGraceMs);
      ++steps;
    } while (!Eventually([&] { return stopped.load(); }, 2000));
  });
  testing::internal::CaptureStderr();
  stop.result = StopAllThreads();
  stopped = true;
  stop.report = testing::internal::GetCapturedStderr();
  clock.join();
  stop.steps = steps.load();
  return stop;
}
