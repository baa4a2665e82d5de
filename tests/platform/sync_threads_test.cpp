// The platform's waiting primitives: counted events, multi-waits, thread ends, the fair
// recursive lock and quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/quit.h"
#include "platform/random.h"
#include "platform/thread.h"

namespace {

class SyncTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::ResetQuitForTests();
    plat::UseFakeClock(false);
  }
};

// Spins (really sleeping) until pred holds; the time-out only guards against a hang.
template <typename Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

TEST_F(SyncTest, SetThenResetStillWakesEveryWaiter) {
  plat::Event* e = plat::CreateEvent(false);
  std::atomic<int> started{0}, woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      plat::Event* list[] = {e};
      ++started;
      if (plat::WaitForEvents(list, 1, plat::kInfinite, plat::WaitMode::NewSet) == 0) ++woken;
    });
  }
  ASSERT_TRUE(Eventually([&] { return started == 4; }));
  // Each pulse is a set followed at once by a reset; a waiter that had not begun to wait yet
  // is woken by a later pulse, so the loop never depends on the scheduler.
  ASSERT_TRUE(Eventually([&] {
    plat::SetEvent(e);
    plat::ResetEvent(e);
    return woken == 4;
  }));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 4);
  EXPECT_FALSE(plat::IsEventSet(e));
  plat::DestroyEvent(e);
}

TEST_F(SyncTest, WaitResults) {
  struct Case {
    const char* name;
    std::vector<bool> initiallySet;
    plat::WaitMode mode;
    uint32_t timeout;
    int expected;
  };
  const Case cases[] = {
      {"lowest index among set wins", {false, true, true}, plat::WaitMode::Signalled, 0, 1},
      {"none set times out at once", {false, false}, plat::WaitMode::Signalled, 0, plat::kWaitTimeout},
      {"new-set ignores an earlier set", {true, true}, plat::WaitMode::NewSet, 0, plat::kWaitTimeout},
      {"empty list times out", {}, plat::WaitMode::Signalled, 5, plat::kWaitTimeout},
  };
  for (const Case& c : cases) {
    std::vector<plat::Event*> events;
    for (bool s : c.initiallySet) events.push_back(plat::CreateEvent(s));
    EXPECT_EQ(plat::WaitForEvents(events.data(), static_cast<int>(events.size()), c.timeout, c.mode), c.expected)
        << c.name;
    for (auto* e : events) plat::DestroyEvent(e);
  }
}

TEST_F(SyncTest, AnEventSetDuringTheWaitIsReported) {
  plat::Event* events[3] = {plat::CreateEvent(true), plat::CreateEvent(false), plat::CreateEvent(false)};
  plat::UseFakeClock(true);
  // Event 0 was set before the wait began, so a new-set wait reports only event 2.
  std::atomic<int> result{-10};
  std::thread waiter([&] { result = plat::WaitForEvents(events, 3, 1000, plat::WaitMode::NewSet); });
  ASSERT_TRUE(Eventually([&] {
    plat::SetEvent(events[2]);
    return result != -10;
  }));
  waiter.join();
  EXPECT_EQ(result, 2);
  for (auto* e : events) plat::DestroyEvent(e);
}

TEST_F(SyncTest, WaiterCountsFollowTheWaitsOnAnEvent) {
  plat::Event* a = plat::CreateEvent(false);
  plat::Event* b = plat::CreateEvent(false);
  // The list names a twice: it still counts one wait on it.
  std::thread waiter([&] {
    plat::Event* list[] = {a, b, a};
    plat::WaitForEvents(list, 3, plat::kInfinite, plat::WaitMode::NewSet);
  });
  ASSERT_TRUE(Eventually([&] { return plat::GetEventWaiters(a).now == 1; }));
  EXPECT_EQ(plat::GetEventWaiters(a).begun, 1u);
  EXPECT_EQ(plat::GetEventWaiters(b).now, 1);
  plat::SetEvent(b);
  waiter.join();
  // A wait that returns at once counts as begun too.
  plat::WaitForEvent(b, 0);
  EXPECT_EQ(plat::GetEventWaiters(a).now, 0);
  EXPECT_EQ(plat::GetEventWaiters(b).now, 0);
  EXPECT_EQ(plat::GetEventWaiters(b).begun, 2u);
  EXPECT_EQ(plat::GetEventWaiters(nullptr).begun, 0u);
  plat::DestroyEvent(a);
  plat::DestroyEvent(b);
}

TEST_F(SyncTest, TimeoutOnTheFakeClock) {
  plat::UseFakeClock(true, 100);
  plat::Event* e = plat::CreateEvent(false);
  std::atomic<int> result{-10};
  std::atomic<uint32_t> began{0};
  std::thread waiter([&] {
    began = plat::NowMs() + 1;  // +1 so that 0 means "not yet"
    result = plat::WaitForEvent(e, 500);
  });
  ASSERT_TRUE(Eventually([&] { return began != 0; }));
  // Step the fake clock until the wait gives up; it must not give up before 500 fake ms.
  ASSERT_TRUE(Eventually([&] {
    if (result == -10) plat::AdvanceFakeClock(10);
    return result != -10;
  }));
  waiter.join();
  EXPECT_EQ(result, plat::kWaitTimeout);
  EXPECT_GE(plat::NowMs() - (began - 1), 500u);
  plat::DestroyEvent(e);
}

TEST_F(SyncTest, AWaitCountedFromAnEarlierReadingKeepsTheStepsBeforeIt) {
  plat::UseFakeClock(true, 100);
  plat::Event* e = plat::CreateEvent(false);
  const uint32_t since = plat::NowMs();
  plat::AdvanceFakeClock(30);  // between the reading and the wait
  // Its time has come already: no further step is needed.
  EXPECT_EQ(plat::WaitForEventSince(e, since, 30), plat::kWaitTimeout);
  // 20 of 50 ms are left: the wait is pending until a step brings its time, and no longer
  // than that, even before it has woken.
  std::atomic<int> result{-10};
  std::thread waiter([&] { result = plat::WaitForEventSince(e, since, 50); });
  ASSERT_TRUE(Eventually([] { return plat::PendingFakeClockWaits() == 1; }));
  plat::AdvanceFakeClock(19);
  EXPECT_EQ(plat::PendingFakeClockWaits(), 1);
  plat::AdvanceFakeClock(1);
  EXPECT_EQ(plat::PendingFakeClockWaits(), 0);
  waiter.join();
  EXPECT_EQ(result, plat::kWaitTimeout);
  plat::DestroyEvent(e);
}

TEST_F(SyncTest, QuitEndsWaitsThatAskForIt) {
  plat::Event* e = plat::CreateEvent(false);
  std::atomic<int> result{-10};
  std::thread waiter([&] { result = plat::WaitForEvent(e, plat::kInfinite); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  plat::SignalQuit();
  waiter.join();
  EXPECT_EQ(result, plat::kWaitQuit);
  // A wait that does not ask for quit still times out normally.
  EXPECT_EQ(plat::WaitForEvent(e, 1, /*endOnQuit=*/false), plat::kWaitTimeout);
  plat::DestroyEvent(e);
}

uint32_t CountTo(void* arg) {
  ++*static_cast<std::atomic<int>*>(arg);
  return 7;
}

TEST_F(SyncTest, ThreadStartGateAndEndWait) {
  std::atomic<int> runs{0};
  plat::Thread* t = plat::StartThread(CountTo, &runs, /*suspended=*/true);
  ASSERT_NE(t, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(plat::ThreadExitCode(t), 259u);
  EXPECT_TRUE(plat::ResumeThread(t));
  EXPECT_EQ(plat::WaitForEvent(plat::ThreadEndEvent(t).get(), plat::kInfinite), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(plat::ThreadExitCode(t), 7u);
  // Waiting again on an ended thread returns at once.
  EXPECT_EQ(plat::WaitForEvent(plat::ThreadEndEvent(t).get(), 0), 0);
  plat::CloseThread(t);

  // Cancelled at its gate, a thread ends without running; a resumed one cannot be cancelled.
  plat::Thread* never = plat::StartThread(CountTo, &runs, /*suspended=*/true);
  EXPECT_TRUE(plat::CancelThread(never));
  EXPECT_FALSE(plat::ResumeThread(never));
  EXPECT_EQ(plat::WaitForEvent(plat::ThreadEndEvent(never).get(), plat::kInfinite), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(plat::ThreadExitCode(never), 0u);
  plat::CloseThread(never);
}

TEST_F(SyncTest, AWaitOnAThreadsEndMayOutliveItsHandle) {
  std::atomic<int> runs{0};
  plat::Thread* t = plat::StartThread(CountTo, &runs, false);
  std::shared_ptr<plat::Event> end = plat::ThreadEndEvent(t);
  ASSERT_EQ(plat::WaitForEvent(end.get(), plat::kInfinite), 0);
  // The waiter looks at the end event on every wake-up; here it waits for a later set, so
  // it is still waiting when the handle goes.
  plat::Event* other = plat::CreateEvent(false);
  std::atomic<bool> started{false};
  std::atomic<int> result{-10};
  std::thread waiter([&] {
    plat::Event* list[] = {end.get(), other};
    started = true;
    result = plat::WaitForEvents(list, 2, plat::kInfinite, plat::WaitMode::NewSet);
  });
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  plat::CloseThread(t);
  plat::SetEvent(other);
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(plat::IsEventSet(end.get()));
  plat::DestroyEvent(other);
}

TEST_F(SyncTest, LockIsRecursiveAndBlocksOthersUntilFullyReleased) {
  plat::Lock* lock = plat::CreateLock();
  ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite), plat::LockResult::Acquired);
  ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite), plat::LockResult::Acquired);
  std::atomic<bool> got{false};
  std::thread other([&] {
    if (plat::AcquireLock(lock, plat::kInfinite) == plat::LockResult::Acquired) {
      got = true;
      plat::ReleaseLock(lock);
    }
  });
  EXPECT_TRUE(plat::ReleaseLock(lock));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got);
  EXPECT_TRUE(plat::ReleaseLock(lock));
  other.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(plat::ReleaseLock(lock));  // not the owner any more
  plat::DestroyLock(lock);
}

TEST_F(SyncTest, AfterQuitALockWaitEndsOnlyWhenTheHolderKeepsItPastTheGrace) {
  plat::UseFakeClock(true, 100);
  plat::Lock* lock = plat::CreateLock();
  ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite), plat::LockResult::Acquired);
  std::atomic<int> result{-1};
  std::thread other([&] {
    result = static_cast<int>(plat::AcquireLock(lock, plat::kInfinite));
    EXPECT_FALSE(plat::OwnsLock(lock));
  });
  ASSERT_TRUE(Eventually([&] { return plat::LockWaiterCount(lock) == 1; }));
  plat::SignalQuit();
  plat::AdvanceFakeClock(plat::kQuitLockGraceMs - 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result, -1);  // quitting alone does not end the wait
  plat::AdvanceFakeClock(1);
  other.join();
  EXPECT_EQ(result, static_cast<int>(plat::LockResult::Quit));
  EXPECT_TRUE(plat::OwnsLock(lock));
  EXPECT_TRUE(plat::ReleaseLock(lock));  // the real owner still releases after quit
  EXPECT_EQ(plat::LockWaiterCount(lock), 0);
  plat::DestroyLock(lock);
}

TEST_F(SyncTest, SteadyRetakeDoesNotStarveAWaiter) {
  plat::Lock* lock = plat::CreateLock();
  std::atomic<bool> stop{false}, waiterGot{false}, hogStarted{false};
  std::thread hog([&] {
    while (!stop) {
      plat::AcquireLock(lock, plat::kInfinite);
      hogStarted = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      plat::ReleaseLock(lock);
    }
  });
  ASSERT_TRUE(Eventually([&] { return hogStarted.load(); }));
  std::thread waiter([&] {
    if (plat::AcquireLock(lock, plat::kInfinite) == plat::LockResult::Acquired) {
      waiterGot = true;
      plat::ReleaseLock(lock);
    }
  });
  EXPECT_TRUE(Eventually([&] { return waiterGot.load(); }));
  stop = true;
  waiter.join();
  hog.join();
  plat::DestroyLock(lock);
}

TEST_F(SyncTest, LockTimeout) {
  plat::Lock* lock = plat::CreateLock();
  ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite), plat::LockResult::Acquired);
  std::thread other([&] { EXPECT_EQ(plat::AcquireLock(lock, 10), plat::LockResult::Timeout); });
  other.join();
  plat::ReleaseLock(lock);
  plat::DestroyLock(lock);
}

TEST_F(SyncTest, RandomFollowsTheClassicSequencePerThread) {
  plat::SeedRandom(1);
  const int first[] = {41, 18467, 6334, 26500, 19169};
  for (int v : first) EXPECT_EQ(plat::Random(), v);
  std::thread other([&] { EXPECT_EQ(plat::Random(), 41); });  // a new thread starts at seed 1
  other.join();
}

TEST_F(SyncTest, FakeSleepAdvancesTheClock) {
  plat::UseFakeClock(true, 0xFFFFFFF0u);
  plat::SleepMs(32);
  EXPECT_EQ(plat::NowMs(), 0x10u);  // wraps like the 32-bit timer
}

}  // namespace
