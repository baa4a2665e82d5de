// StopAllThreads driven on the fake clock: once ready() holds (say, the threads that should
// end have ended) and the stop has begun (it refuses new starts, and has fixed its deadline
// by then), one stop grace time is put on the clock. A stop that needs more than one deadline
// gets further steps, so that the test ends and can say so.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "foundation/locks.h"
#include "platform/clock.h"
#include "tests/support/eventually.h"

inline uint32_t NeverRuns(void*) { return 0; }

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
    // A start that is not refused yet makes a suspended thread, which the stop ends unrun.
    Eventually([&] { return ready() && !StartThread(NeverRuns, nullptr, 0); });
    do {
      plat::AdvanceFakeClock(kThreadStopGraceMs);
      ++steps;
      // The real-time wait is generous: a loaded machine under a sanitizer may take seconds to
      // end the stop once its deadline has passed.
    } while (!Eventually([&] { return stopped.load(); }, 15000));
  });
  testing::internal::CaptureStderr();
  stop.result = StopAllThreads();
  stopped = true;
  stop.report = testing::internal::GetCapturedStderr();
  clock.join();
  stop.steps = steps.load();
  return stop;
}
