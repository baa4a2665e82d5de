// The auto-reset mode of events: one wait takes a set, repeats collapse, and the counted
// manual-reset events beside it keep their rules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/event.h"

namespace {

// Checks in a single thread that a set stays until a wait takes it. Every timeout but one outcome
// here is zero, so a wait reports the state at once and nothing depends on timing.
TEST(AutoResetEventTest, OneWaitTakesTheSetAndRepeatsCollapse) {
  plat::Event* e = plat::CreateAutoResetEvent(false);
  EXPECT_EQ(plat::WaitForEvent(e, 0), plat::kWaitTimeout);
  plat::SetEvent(e);
  plat::SetEvent(e);
  EXPECT_TRUE(plat::IsEventSet(e)) << "looking does not take it";
  EXPECT_EQ(plat::WaitForEvent(e, 0), 0);
  EXPECT_EQ(plat::WaitForEvent(e, 0), plat::kWaitTimeout) << "two sets gave one wake";
  EXPECT_FALSE(plat::IsEventSet(e));
  // A set made before the wait began stays for it, in the counting mode too.
  plat::SetEvent(e);
  EXPECT_EQ(plat::WaitForEvents(&e, 1, 0, plat::WaitMode::NewSet), 0);
  plat::DestroyEvent(plat::CreateAutoResetEvent(true));
  plat::DestroyEvent(e);
}

// Both a and b are set before the first wait. It returns index 1 and must leave b set, so the
// second returns 2 and the third times out; a wait that cleared the whole list would fail at the
// second call.
TEST(AutoResetEventTest, AMultiWaitTakesOnlyTheEventItReturns) {
  plat::Event* manual = plat::CreateEvent(false);
  plat::Event* a = plat::CreateAutoResetEvent(false);
  plat::Event* b = plat::CreateAutoResetEvent(false);
  plat::Event* list[] = {manual, a, b};
  plat::SetEvent(a);
  plat::SetEvent(b);
  EXPECT_EQ(plat::WaitForEvents(list, 3, 0, plat::WaitMode::Signalled), 1);
  EXPECT_EQ(plat::WaitForEvents(list, 3, 0, plat::WaitMode::Signalled), 2);
  EXPECT_EQ(plat::WaitForEvents(list, 3, 0, plat::WaitMode::Signalled), plat::kWaitTimeout);
  plat::SetEvent(manual);
  EXPECT_EQ(plat::WaitForEvents(list, 3, 0, plat::WaitMode::Signalled), 0);
  EXPECT_TRUE(plat::IsEventSet(manual)) << "a manual-reset event stays set";
  for (plat::Event* e : list) plat::DestroyEvent(e);
}

TEST(AutoResetEventTest, EachSetWakesOneOfSeveralWaiters) {
  plat::Event* e = plat::CreateAutoResetEvent(false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // A waiter that times out is not counted. A set made before this thread reaches the wait
      // stays pending, so the loop below needs no start signal.
      if (plat::WaitForEvent(e, 5000) == 0) ++woken;
    });
  for (int i = 0; i < 3; ++i) {
    // Read before the set, because a fast waiter could otherwise raise the count first and leave
    // the loop waiting for a change already made.
    const int before = woken.load();
    plat::SetEvent(e);
    for (int spin = 0; spin < 5000 && woken.load() == before; ++spin)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(woken.load(), before + 1);
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  plat::DestroyEvent(e);
}

}  // namespace
