#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/engine_wait.h"
#include "foundation/system_variables.h"
#include "platform/event.h"
#include "tests/support/engine_fixture.h"

namespace {

using SystemVariablesThreadsTest = EngineFixture;

// The applier sets and at once resets VariableChangedEvent: a wait that is already waiting
// still wakes, and the event is not left signalled for later waiters.
TEST_F(SystemVariablesThreadsTest, PulseWakesAWaiterAndLeavesTheEventReset) {
  ASSERT_EQ(SetVariableNumber("#SYSTEM_text_speed", 100), 1);
  std::atomic<uint32_t> result{0};
  std::thread waiter([&] { result = WaitEngineEvents(WaitVariableChanged, nullptr, 20000); });
  // The waiter may not have begun yet: pulse until it wakes (each pulse after its start counts).
  for (int i = 0; i < 10000 && result == 0; ++i) {
    EXPECT_EQ(ApplySystemVariable("#SYSTEM_text_speed"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_EQ(result.load(), WaitVariableChanged);
  EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
}

}  // namespace
