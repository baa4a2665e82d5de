// Numbered locks and the thread registry.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/quit.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitThreadsAndLocks(), 1); }
  void TearDown() override {
    gSystem.QuitFlag = 0;
    plat::ResetQuitForTests();
    StopAllThreads();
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

TEST_F(RegistryTest, SuspendedThreadRunsOnlyAfterResume) {
  gRuns = 0;
  plat::Event* release = plat::CreateEvent(false);
  ThreadHandle h = StartThread(WaitForRelease, release, /*run=*/0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetThreadState(h), 2);
  EXPECT_EQ(IsThreadRunning(nullptr, WaitForRelease), 1);
  EXPECT_EQ(ResumeRegisteredThread(h), 1);
  EXPECT_EQ(ResumeRegisteredThread(h), 0);  // only a suspended thread resumes
  EXPECT_EQ(GetThreadState(h), 1);
  plat::SetEvent(release);
  plat::WaitForEvent(plat::ThreadEndEvent(h), plat::kInfinite);
  EXPECT_EQ(GetThreadState(h), 0);
  EXPECT_EQ(IsThreadRunning(h, nullptr), 0);
  RemoveThread(h);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  plat::DestroyEvent(release);

  ThreadHandle never = StartThread(RunOnce, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gRuns, 0);
  EXPECT_EQ(StopAllThreads(), 1);  // resumes it, and it ends in time
  EXPECT_EQ(gRuns, 1);
  (void)never;
}

TEST_F(RegistryTest, RecordsAppendAndTheHeadIsReusedOnlyWhenAlone) {
  plat::Event* release = plat::CreateEvent(false);
  ThreadHandle a = StartThread(WaitForRelease, release, 1);
  ThreadHandle b = StartThread(WaitForRelease, release, 1);
  EXPECT_EQ(CountRegisteredThreads(), 2);
  RemoveThread(a);  // frees the head record
  ThreadHandle c = StartThread(WaitForRelease, release, 1);
  EXPECT_EQ(CountRegisteredThreads(), 2);
  plat::SetEvent(release);
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  (void)b;
  (void)c;
  plat::DestroyEvent(release);
}

// A thread that removes its own record when it ends, as the engine's threads do.
struct SelfRemoving {
  std::atomic<ThreadHandle> handle{nullptr};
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
  SelfRemoving slow{{nullptr}, 200}, quick{{nullptr}, 20};
  slow.handle = StartThread(SleepThenRemoveSelf, &slow, 1);
  quick.handle = StartThread(SleepThenRemoveSelf, &quick, 1);
  // The stop waits for the slow one first; meanwhile the quick one removes itself.
  EXPECT_EQ(StopAllThreads(), 1);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  ASSERT_EQ(InitThreadsAndLocks(), 1);
}

std::atomic<bool> gStubbornStop{false};
uint32_t Stubborn(void*) {
  while (!gStubbornStop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}

TEST_F(RegistryTest, AThreadThatWillNotStopIsAbandonedNotKilled) {
  gStubbornStop = false;
  StartThread(Stubborn, nullptr, 1);
  const int abandonedBefore = CountAbandonedThreads();
  EXPECT_EQ(StopAllThreads(), 0);
  EXPECT_EQ(CountAbandonedThreads(), abandonedBefore + 1);
  EXPECT_EQ(CountRegisteredThreads(), 0);
  gStubbornStop = true;  // it still runs and ends on its own
  ASSERT_EQ(InitThreadsAndLocks(), 1);
}

TEST_F(RegistryTest, LocksAreRecursiveAndSkippedAfterQuit) {
  AcquireLock(SceneLock);
  AcquireLock(SceneLock);
  std::atomic<bool> got{false};
  std::thread other([&] {
    AcquireLock(SceneLock);
    got = true;
    ReleaseLock(SceneLock);
  });
  ReleaseLock(SceneLock);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got);
  ReleaseLock(SceneLock);
  other.join();
  EXPECT_TRUE(got);

  // A waiter blocked when the game quits wakes; later takes are skipped.
  AcquireLock(UiLock);
  std::atomic<bool> returned{false};
  std::thread blocked([&] {
    AcquireLock(UiLock);
    returned = true;
    ReleaseLock(UiLock);  // not the owner: does nothing
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  gSystem.QuitFlag = 1;
  plat::SignalQuit();
  blocked.join();
  EXPECT_TRUE(returned);
  std::thread late([&] { AcquireLock(UiLock); });  // skipped: returns at once
  late.join();
  ReleaseLock(UiLock);  // the real owner still releases
  EXPECT_FALSE(plat::OwnsLock(gLockTable[UiLock - 1].mutex.load()));
}

}  // namespace
