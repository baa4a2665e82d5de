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
// still wakes, and the event is not left signalled for later waiters. A path or script name
// that the applier refuses is a store all the same: its waiter wakes too.
TEST_F(SystemVariablesThreadsTest, PulseWakesAWaiterAndLeavesTheEventReset) {
  struct Case {
    const char* label;
    const char* variable;
    const char* text;  // null: a number variable
    int result;
  };
  const Case cases[] = {
      {"applied row", "#SYSTEM_text_speed", nullptr, 1},
      {"refused resource path", "$SYSTEM_current_path", "..\\..\\", 0},
      {"refused script name", "$SYSTEM_script_menu", "/tmp/menu.tvs", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.text ? SetVariableText(c.variable, c.text) : SetVariableNumber(c.variable, 100), 1);
    std::atomic<uint32_t> result{0};
    std::thread waiter([&] { result = WaitEngineEvents(WaitVariableChanged, nullptr, 5000); });
    // The waiter may not have begun yet: apply until it wakes (each pulse after its start counts).
    for (int i = 0; i < 5000 && result == 0; ++i) {
      EXPECT_EQ(ApplySystemVariable(c.variable), c.result);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_EQ(result.load(), WaitVariableChanged);
    EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
  }
}

}  // namespace
