// Numbered locks and the thread registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/window_procs.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_clock_stop.h"

namespace {

void Quit() {
  gSystem.QuitFlag = 1;
  plat::SignalQuit();
}

plat::Lock* NumberedLock(uint32_t id) { return gLockTable[id - 1].mutex.load(); }

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetMessageQueueForTests();
    plat::SetMainThread();
    ASSERT_EQ(InitThreadsAndLocks(), 1);
  }
  void TearDown() override {
    gSystem.QuitFlag = 0;
    plat::ResetQuitForTests();
    plat::UseFakeClock(false);
    StopAllThreads();
    plat::ResetMessageQueueForTests();
  }
};

std::atomic<int> gRuns{0};
uint32_t RunOnce(void*) {
  ++gRuns;
  return 0;
}

// Waits (cooperatively) until its event is set.
uint32_t WaitForRelease(void* arg) {
  plat::WaitForEvent(static_cast<plat::Event*>(arg), plat::kInfinite, /*endOnQuit=*/false);
  return 0;
}

void WaitForEnd(ThreadHandle h) {
  ASSERT_EQ(plat::WaitForEvent(ThreadEndEvent(h).get(), plat::kInfinite, /*endOnQuit=*/false), 0);
}

TEST_F(RegistryTest, SuspendedThreadRunsOnlyAfterResumeAndTheStopNeverRunsOne) {
  gRuns = 0;
  plat::Event* release = plat::CreateEvent(false);
  ThreadHandle h = StartThread(WaitForRelease, release, /*run=*/0);
  ASSERT_TRUE(h);
  EXPECT_EQ(GetThreadState(h), 2);
  EXPECT_EQ(IsThreadRunning(kNoThread, WaitForRelease), 1);
  EXPECT_EQ(ResumeRegisteredThread(h), 1);
  EXPECT_EQ(ResumeRegisteredThread(h), 0);  // only a suspended thread resumes
  EXPECT_EQ(GetThreadState(h), 1);
  plat::SetEvent(release);
  WaitForEnd(h);
  EXPECT_EQ(GetThreadState(h), 0);
  EXPECT_EQ(IsThreadRunning(h, nullptr), 0);
  RemoveThread(h);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  plat::DestroyEvent(release);

  // A thread its owner never let run is ended at its gate: what it would work on may be gone.
  ThreadHandle never = StartThread(RunOnce, nullptr, 0);
  ASSERT_TRUE(never);
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(gRuns, 0);
  EXPECT_EQ(CountRegisteredThreads(), 0);
}

// The tests whose threads end on their own stop them on a fake clock that stands still: the
// stop's grace never runs out, so a thread slowed down by a loaded machine is waited for
// instead of reported.

TEST_F(RegistryTest, RecordsAppendAndTheHeadIsReusedOnlyWhenAlone) {
  plat::UseFakeClock(true, 0);
  plat::Event* releaseA = plat::CreateEvent(false);
  plat::Event* releaseRest = plat::CreateEvent(false);
  ThreadHandle a = StartThread(WaitForRelease, releaseA, 1);
  ThreadHandle b = StartThread(WaitForRelease, releaseRest, 1);
  EXPECT_EQ(CountRegisteredThreads(), 2);
  plat::SetEvent(releaseA);
  WaitForEnd(a);
  RemoveThread(a);  // frees the head record; b still follows it
  EXPECT_EQ(CountRegisteredThreads(), 1);
  ThreadHandle c = StartThread(WaitForRelease, releaseRest, 1);
  EXPECT_EQ(CountRegisteredThreads(), 2);
  EXPECT_FALSE(a == b || b == c || a == c);
  plat::SetEvent(releaseRest);
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  plat::DestroyEvent(releaseA);
  plat::DestroyEvent(releaseRest);
}

TEST_F(RegistryTest, ALiveThreadRemovedByItsOwnerStaysUntilItEnds) {
  plat::UseFakeClock(true, 0);
  plat::Event* release = plat::CreateEvent(false);
  std::shared_ptr<plat::Event> end;
  ThreadHandle h = StartThread(WaitForRelease, release, 1);
  end = ThreadEndEvent(h);
  RemoveThread(h);
  // Gone for its owner, but still counted, and the stop still waits for it.
  EXPECT_EQ(IsThreadRunning(h, nullptr), 0);
  EXPECT_EQ(IsThreadRunning(kNoThread, WaitForRelease), 0);
  EXPECT_EQ(CountRegisteredThreads(), 1);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    plat::SetEvent(release);
  });
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_TRUE(plat::IsEventSet(end.get()));  // ended before the stop returned
  releaser.join();
  plat::DestroyEvent(release);
}

uint32_t EndAtOnce(void*) { return 0; }

TEST_F(RegistryTest, AStaleHandleNeverReachesALaterThread) {
  plat::UseFakeClock(true, 0);
  ThreadHandle old = StartThread(EndAtOnce, nullptr, 1);
  WaitForEnd(old);
  RemoveThread(old);
  plat::Event* release = plat::CreateEvent(false);
  ThreadHandle fresh = StartThread(WaitForRelease, release, 1);  // takes the same record
  EXPECT_FALSE(old == fresh);
  EXPECT_EQ(IsThreadRunning(old, nullptr), 0);
  EXPECT_EQ(GetThreadState(old), 0);
  RemoveThread(old);
  EXPECT_EQ(IsThreadRunning(fresh, nullptr), 1);
  // The end of a thread the registry has forgotten is already there.
  EXPECT_TRUE(plat::IsEventSet(ThreadEndEvent(old).get()));
  EXPECT_EQ(ThreadEndEvent(kNoThread), nullptr);
  plat::SetEvent(release);
  EXPECT_EQ(StopAllThreads(), 1);
  plat::DestroyEvent(release);
}

// A thread that removes its own record when it ends, as the engine's threads do.
struct SelfRemoving {
  std::atomic<ThreadHandle> handle{kNoThread};
  uint32_t sleepMs;
};
uint32_t SleepThenRemoveSelf(void* arg) {
  auto* self = static_cast<SelfRemoving*>(arg);
  std::this_thread::sleep_for(std::chrono::milliseconds(self->sleepMs));
  while (!self->handle.load()) std::this_thread::yield();
  RemoveThread(self->handle.load());
  return 0;
}

TEST_F(RegistryTest, ThreadsRemovingThemselvesDuringTheStopAreHandledOnce) {
  plat::UseFakeClock(true, 0);
  SelfRemoving slow{{kNoThread}, 200}, quick{{kNoThread}, 20};
  slow.handle = StartThread(SleepThenRemoveSelf, &slow, 1);
  quick.handle = StartThread(SleepThenRemoveSelf, &quick, 1);
  // The stop waits for the slow one first; meanwhile the quick one removes itself.
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(CountRegisteredThreads(), 0);
}

// Stuck until the test lets go; first it tries to start threads (suspended ones, which never
// run) until the registry refuses, which shows that the stop has begun.
std::atomic<int> gRefused{0};
std::atomic<bool> gLetGo{false};
uint32_t StuckAfterRefusal(void*) {
  while (StartThread(RunOnce, nullptr, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++gRefused;
  while (!gLetGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST_F(RegistryTest, TheStopHasOneDeadlineRefusesLateStartsAndReportsEveryStuckThread) {
  constexpr int kStuck = 3;
  gRuns = 0;
  gRefused = 0;
  gLetGo = false;
  plat::UseFakeClock(true, 5000);
  for (int i = 0; i < kStuck; ++i) ASSERT_TRUE(StartThread(StuckAfterRefusal, nullptr, 1));
  const int abandonedBefore = CountAbandonedThreads();
  // Once every stuck thread has been refused, one grace time on the clock must end the stop.
  const FakeClockStop stop = StopAllThreadsOnFakeClock([] { return gRefused == kStuck; });
  const std::string& report = stop.report;
  EXPECT_EQ(stop.result, 0);
  EXPECT_EQ(stop.steps, 1) << "the stop did not end at one deadline";
  EXPECT_EQ(gRefused.load(), kStuck);
  EXPECT_EQ(CountAbandonedThreads(), abandonedBefore + kStuck);
  int lines = 0;
  for (size_t at = report.find("did not stop"); at != std::string::npos; at = report.find("did not stop", at + 1))
    ++lines;
  EXPECT_EQ(lines, kStuck) << report;
  EXPECT_EQ(CountRegisteredThreads(), 0);
  EXPECT_EQ(gRuns.load(), 0);  // the suspended threads they started never ran
  gLetGo = true;               // they still run and end on their own
  ASSERT_EQ(InitThreadsAndLocks(), 1);
}

// Numbered locks ---------------------------------------------------------------------------

// Holds a lock on its own thread from before the quit until told to let go.
class Holder {
 public:
  explicit Holder(uint32_t id) : thread_([this, id] {
    const int got = AcquireLock(id);
    held_ = got == 1;
    while (!letGo_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released_ = true;
    if (got) ReleaseLock(id);
  }) {
    Eventually([&] { return held_.load(); });
  }
  ~Holder() {
    LetGo();
    thread_.join();
  }
  void LetGo() { letGo_ = true; }
  bool held() const { return held_; }
  bool released() const { return released_; }

 private:
  std::atomic<bool> held_{false}, letGo_{false}, released_{false};
  std::thread thread_;
};

TEST_F(RegistryTest, ALockKeepsExcludingAfterQuit) {
  enum class Other { None, LetsGoInTime, KeepsItPastTheGrace, TakesItAfterTheGrace };
  struct Case {
    const char* name;
    Other other;
    int owned;  // what the take after quit reports
  };
  const Case cases[] = {
      {"free lock: taken", Other::None, 1},
      {"held, let go within the grace: taken once free", Other::LetsGoInTime, 1},
      {"held past the grace: not owned, section skipped", Other::KeepsItPastTheGrace, 0},
      {"taken anew after the grace: waited for, then taken", Other::TakesItAfterTheGrace, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSystem.QuitFlag = 0;
    plat::ResetQuitForTests();
    plat::UseFakeClock(true, 100);
    std::unique_ptr<Holder> holder;
    if (c.other == Other::LetsGoInTime || c.other == Other::KeepsItPastTheGrace) {
      holder = std::make_unique<Holder>(SceneLock);
      ASSERT_TRUE(holder->held());
    }
    Quit();
    if (c.other == Other::TakesItAfterTheGrace) {
      plat::AdvanceFakeClock(plat::kQuitLockGraceMs);
      holder = std::make_unique<Holder>(SceneLock);
      ASSERT_TRUE(holder->held());
    }
    std::atomic<int> owned{-1};
    std::atomic<bool> ranWhileHeld{false};
    std::thread taker([&] {
      SceneLockGuard sceneLock(SceneLock);
      owned = sceneLock.owns() ? 1 : 0;
      if (sceneLock.owns() && holder && !holder->released()) ranWhileHeld = true;
    });
    if (c.other == Other::LetsGoInTime || c.other == Other::TakesItAfterTheGrace) {
      ASSERT_TRUE(Eventually([&] { return plat::LockWaiterCount(NumberedLock(SceneLock)) == 1; }));
      holder->LetGo();
    } else if (c.other == Other::KeepsItPastTheGrace) {
      plat::AdvanceFakeClock(plat::kQuitLockGraceMs);
    }
    taker.join();
    EXPECT_EQ(owned.load(), c.owned);
    EXPECT_FALSE(ranWhileHeld.load());
    if (c.other == Other::KeepsItPastTheGrace) {
      EXPECT_FALSE(holder->released());
    }
    holder.reset();
    EXPECT_EQ(plat::LockWaiterCount(NumberedLock(SceneLock)), 0);
  }
}

TEST_F(RegistryTest, AfterQuitANestedGuardReleasesOnlyItsOwnTake) {
  plat::UseFakeClock(true, 100);
  LockGuard outer(UiLock);  // taken before the quit
  ASSERT_TRUE(outer.owns());
  Quit();
  {
    LockGuard inner(UiLock);
    EXPECT_TRUE(inner.owns());
  }
  EXPECT_TRUE(plat::OwnsLock(NumberedLock(UiLock)));  // the outer take stands
  std::atomic<int> other{-1};
  std::thread t([&] { other = AcquireLock(UiLock); });
  plat::AdvanceFakeClock(plat::kQuitLockGraceMs);
  t.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(ReleaseLock(UiLock), 1);  // the outer take, by hand here
  EXPECT_EQ(ReleaseLock(UiLock), 0);  // nothing more is owned
  EXPECT_FALSE(plat::OwnsLock(NumberedLock(UiLock)));
}

// Takes SceneLock and records the order in which the takers got it.
struct Taker {
  explicit Taker(std::atomic<int>* counter) : next(counter) {}
  std::atomic<int>* next;
  std::atomic<int> order{0};
  std::thread thread;
  void Start() {
    thread = std::thread([this] {
      if (AcquireLock(SceneLock)) {
        order = ++*next;
        ReleaseLock(SceneLock);
      }
    });
  }
};

TEST_F(RegistryTest, WaitersKeepTheirPlacePastOneSecond) {
  plat::UseFakeClock(true, 0);
  plat::Lock* lock = NumberedLock(SceneLock);
  ASSERT_EQ(AcquireLock(SceneLock), 1);
  std::atomic<int> next{0};
  Taker first(&next), second(&next);
  first.Start();
  ASSERT_TRUE(Eventually([&] { return plat::LockWaiterCount(lock) == 1; }));
  plat::AdvanceFakeClock(600);
  second.Start();
  ASSERT_TRUE(Eventually([&] { return plat::LockWaiterCount(lock) == 2; }));
  // The first waiter is now past one second, the second is not.
  plat::AdvanceFakeClock(600);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ReleaseLock(SceneLock);
  first.thread.join();
  second.thread.join();
  EXPECT_EQ(first.order.load(), 1);
  EXPECT_EQ(second.order.load(), 2);
}

// Answers on the main thread, noting whether UiLock was held as for a posted message.
std::atomic<bool> gAnsweredUnderUiLock{false};
intptr_t AnswerWithSeven(const plat::WindowMessage&) {
  gAnsweredUnderUiLock = plat::OwnsLock(NumberedLock(UiLock));
  return 7;
}

TEST_F(RegistryTest, TheMainThreadAnswersASenderThatHoldsTheLockItWaitsFor) {
  plat::SetWindowProcedure(plat::kMainWindow, AnswerWithSeven);
  plat::SetSendDispatcher(DispatchSentMessage);
  gAnsweredUnderUiLock = false;
  std::atomic<bool> holding{false};
  std::atomic<intptr_t> answer{-1};
  std::thread sender([&] {
    SceneLockGuard sceneLock(SceneLock);
    holding = true;
    answer = plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 15, 0, 0);
  });
  ASSERT_TRUE(Eventually([&] { return holding.load(); }));
  // Ends a deadlock, should there be one, so that the test reports it instead of hanging.
  std::thread guard([&] {
    if (!Eventually([&] { return answer.load() != -1; })) Quit();
  });
  {
    SceneLockGuard sceneLock(SceneLock);
    EXPECT_TRUE(sceneLock.owns());
  }
  sender.join();
  guard.join();
  EXPECT_EQ(answer.load(), 7);
  EXPECT_TRUE(gAnsweredUnderUiLock.load());
}

}  // namespace
