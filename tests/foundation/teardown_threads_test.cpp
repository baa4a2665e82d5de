// Quitting while the engine's threads are busy: they take numbered locks (nested), send to the
// main thread and remove themselves while the game quits and StopAllThreads runs. Sections
// must never overlap, no send may be left hanging, and the stop must end at its deadline
// with every stuck thread reported. Run under ThreadSanitizer and AddressSanitizer, this also
// shows that nothing a live thread uses is freed under it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

void Nap() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

// What the busy threads share. `inside` is a plain word on purpose: it is written only inside
// SceneLock sections, so ThreadSanitizer reports any two sections that overlap.
struct Shared {
  int inside = 0;
  std::atomic<int> overlaps{0};
  std::atomic<int> sections{0};
  std::atomic<int> answered{0};
  std::atomic<int> unansweredAfterQuit{0};
  std::atomic<int> skippedAfterQuit{0};
};
Shared* gShared = nullptr;

std::atomic<bool> gUnderUiLock{true};
intptr_t AnswerOne(const plat::WindowMessage&) {
  if (!plat::OwnsLock(gLockTable[UiLock - 1].mutex.load())) gUnderUiLock = false;
  return 1;
}

uint32_t EndAtOnce(void*) { return 0; }

struct Worker {
  std::atomic<ThreadHandle> handle{kNoThread};
  uint32_t afterQuitLock = SceneLock;  // the lock it also takes once the game quits
  std::shared_ptr<plat::Event> end;
  // The ends of the threads it started; its own thread's until that has ended.
  std::vector<std::shared_ptr<plat::Event>> startedEnds;
};

// Every worker and every thread a worker started has ended. A started thread needs real time
// to end however short it is, which one fake-clock step of the stop does not give.
bool AllEnded(const std::vector<std::unique_ptr<Worker>>& workers) {
  for (const auto& w : workers) {
    if (!plat::IsEventSet(w->end.get())) return false;
    for (const auto& end : w->startedEnds)
      if (!plat::IsEventSet(end.get())) return false;
  }
  return true;
}

uint32_t BusyWork(void* arg) {
  auto* self = static_cast<Worker*>(arg);
  while (!self->handle.load()) std::this_thread::yield();
  int quitRounds = 0;
  for (int i = 0; quitRounds < 3; ++i) {
    const bool quitting = gSystem.QuitFlag.load() != 0;
    {
      SceneLockGuard sceneLock(SceneLock);
      if (sceneLock.owns()) {
        if (gShared->inside++ != 0) ++gShared->overlaps;
        {
          SceneLockGuard nested(SceneLock);
          EXPECT_TRUE(nested.owns());
        }
        // Sent while holding the lock the main thread may be waiting for.
        if (i % 3 == 0) {
          if (plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 15, 0, 0) == 1)
            ++gShared->answered;
          else if (quitting)
            ++gShared->unansweredAfterQuit;
        }
        Nap();
        --gShared->inside;
        ++gShared->sections;
      } else if (quitting) {
        ++gShared->skippedAfterQuit;
      }
    }
    if (quitting && self->afterQuitLock != SceneLock) {
      LockGuard other(self->afterQuitLock);
      if (!other.owns()) ++gShared->skippedAfterQuit;
    }
    // Late starts are refused once the stop has begun; earlier ones end at once.
    if (i % 5 == 0) {
      if (const ThreadHandle started = StartThread(EndAtOnce, nullptr, 1)) self->startedEnds.push_back(ThreadEndEvent(started));
    }
    if (quitting) ++quitRounds;
    Nap();
  }
  RemoveThread(self->handle.load());
  return 0;
}

class TeardownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSystem.QuitFlag = 0;
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
    plat::SetMainThread();
    plat::SetWindowProcedure(plat::kMainWindow, AnswerOne);
    plat::SetSendDispatcher(DispatchSentMessage);
    gUnderUiLock = true;
    ASSERT_EQ(InitThreadsAndLocks(), 1);
    shared_ = std::make_unique<Shared>();
    gShared = shared_.get();
  }
  void TearDown() override {
    gSystem.QuitFlag = 0;
    plat::ResetQuitForTests();
    plat::UseFakeClock(false);
    StopAllThreads();
    InitThreadsAndLocks();
    plat::ResetMessageQueueForTests();
    gShared = nullptr;
  }

  // Starts the workers and lets the main thread answer them, taking SceneLock in turn itself
  // (its lock waits answer the sends too), until every worker has been answered a few times.
  void RunBusy(std::vector<std::unique_ptr<Worker>>& workers) {
    for (auto& w : workers) {
      w->handle = StartThread(BusyWork, w.get(), 1);
      w->end = ThreadEndEvent(w->handle.load());
    }
    const int wanted = static_cast<int>(workers.size()) * 2;
    ASSERT_TRUE(Eventually([&] {
      plat::WindowMessage msg;
      while (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
      SceneLockGuard sceneLock(SceneLock);
      return shared_->answered.load() >= wanted;
    })) << "the workers were not answered";
  }

  void Quit() {
    gSystem.QuitFlag = 1;
    plat::SignalQuit();
  }

  std::unique_ptr<Shared> shared_;
};

TEST_F(TeardownTest, BusyThreadsQuitUnderTheStopWithoutOverlapOrHangingSends) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) SetUp();
    // On a fake clock that moves only once every worker has ended: no lock grace and no stop
    // deadline runs out while a loaded machine keeps a worker waiting. A send left hanging
    // keeps its worker from ending; the clock then moves after a long real-time guard and the
    // stop reports it.
    plat::UseFakeClock(true, 1000);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 6; ++i) workers.push_back(std::make_unique<Worker>());
    RunBusy(workers);
    // Sends are in flight now: the main thread stops answering and quits.
    Quit();
    const FakeClockStop stop = StopAllThreadsOnFakeClock([&] { return AllEnded(workers); });
    EXPECT_EQ(stop.result, 1) << stop.report;
    EXPECT_EQ(stop.steps, 1);
    EXPECT_EQ(CountRegisteredThreads(), 0);
    EXPECT_EQ(shared_->overlaps.load(), 0);
    EXPECT_EQ(shared_->skippedAfterQuit.load(), 0);  // nobody kept a lock past the grace
    EXPECT_TRUE(gUnderUiLock.load());
    TearDown();
  }
}

// Holds its lock until the test lets go, far past every grace time.
std::atomic<bool> gLetGo{false};
struct Stuck {
  std::atomic<bool> holding{false};
  uint32_t lock = 0;  // 0: holds nothing, only keeps using the message queue
};
uint32_t StuckWork(void* arg) {
  auto* self = static_cast<Stuck*>(arg);
  std::unique_ptr<LockGuard> guard;
  if (self->lock) guard = std::make_unique<LockGuard>(self->lock);
  self->holding = true;
  while (!gLetGo) {
    plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

TEST_F(TeardownTest, QuitDuringABusyRunEndsAtOneDeadlineAndReportsEachStuckThread) {
  plat::UseFakeClock(true, 1000);
  gLetGo = false;
  Stuck holder, spinner;
  holder.lock = TextLock;
  const ThreadHandle stuckHandles[] = {StartThread(StuckWork, &holder, 1), StartThread(StuckWork, &spinner, 1)};
  std::vector<std::shared_ptr<plat::Event>> stuckEnds;
  for (ThreadHandle h : stuckHandles) stuckEnds.push_back(ThreadEndEvent(h));
  ASSERT_TRUE(Eventually([&] { return holder.holding && spinner.holding; }));
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < 4; ++i) {
    workers.push_back(std::make_unique<Worker>());
    workers.back()->afterQuitLock = TextLock;  // held by the stuck thread
  }
  RunBusy(workers);
  const int abandonedBefore = CountAbandonedThreads();

  Quit();
  // Teardown as the game runs it: the queue closes, a step needs the lock the stuck thread
  // holds and, once the grace has passed, goes on without it.
  plat::CloseMessageQueue();
  plat::AdvanceFakeClock(plat::kQuitLockGraceMs);
  {
    LockGuard textLock(TextLock);
    EXPECT_FALSE(textLock.owns());
  }
  // The busy threads give up the stuck lock too and end; then one grace time must do.
  const FakeClockStop stop = StopAllThreadsOnFakeClock([&] { return AllEnded(workers); });
  const std::string& report = stop.report;

  EXPECT_EQ(stop.result, 0);
  EXPECT_EQ(stop.steps, 1) << "the stop did not end at one deadline";
  EXPECT_EQ(CountAbandonedThreads(), abandonedBefore + 2);
  for (ThreadHandle h : stuckHandles) {
    EXPECT_NE(report.find("(serial " + std::to_string(h.serial) + ")"), std::string::npos) << report;
  }
  EXPECT_EQ(shared_->overlaps.load(), 0);
  // Every take of the stuck lock was skipped. (A SceneLock section that was held while the
  // fake clock jumped a whole grace counts as kept past it too, so a take of it may be skipped.)
  EXPECT_GE(shared_->skippedAfterQuit.load(), static_cast<int>(workers.size()) * 3);

  // The stuck threads still run and use their lock and the queue; they end on their own.
  gLetGo = true;
  for (auto& end : stuckEnds) EXPECT_EQ(plat::WaitForEvent(end.get(), plat::kInfinite, false), 0);
}

}  // namespace
