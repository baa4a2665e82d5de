// A process object's routine thread when the object goes: told to end, waited for only once
// SceneLock is free, never killed; and the pulse of the process words.
#include <atomic>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "scene/components.h"
#include "scene/request_keywords.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "script/script_vm.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/eventually.h"

namespace {

class RoutineStopTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    frame_.event = plat::CreateEvent(false);
    frame_.state = FrameRunning;
  }
  void TearDown() override {
    if (frame_.thread) {
      Eventually([&] { return plat::IsEventSet(ThreadEndEvent(frame_.thread).get()); });
      RemoveThread(frame_.thread);
    }
    plat::DestroyEvent(frame_.event);
    SceneFixture::TearDown();
  }

  // A process object p whose component leads to frame_.
  SceneObject* ProcessObject() {
    SceneObject* p = Make("p");
    p->process = NewComponentRecord<ProcessComponent>();
    p->process->owner = p;
    p->process->frame = &frame_;
    p->process->frameEvent = frame_.event;
    p->process->destroy = DestroyProcessComponent;
    return p;
  }

  bool Ended(ThreadHandle thread) { return plat::IsEventSet(ThreadEndEvent(thread).get()); }

  ScriptFrame frame_;
};

// A routine in a statement that needs SceneLock: it takes the lock, looks at its state and
// ends when the state is 0.
uint32_t StatementsUnderSceneLock(void* argument) {
  ScriptFrame* frame = static_cast<ScriptFrame*>(argument);
  for (;;) {
    {
      SceneLockScope scene;
      if (!scene.held()) return 1;
      if (frame->state.load() == FrameEnded) return 0;
    }
    plat::WaitForEvent(frame->event, plat::kInfinite);
  }
}

TEST_F(RoutineStopTest, ARoutineBlockedOnSceneLockEndsOnceTheDeleterLetsGo) {
  // On the fake clock, which nobody moves, the deleter's waits end only when the routine does.
  plat::UseFakeClock(true, 1000);
  ProcessObject();
  const int threadsBefore = CountRegisteredThreads();
  std::optional<SceneLockScope> section(std::in_place);  // the deletion runs inside it
  ASSERT_TRUE(section->held());
  frame_.thread = StartThread(StatementsUnderSceneLock, &frame_, 1);
  ASSERT_TRUE(frame_.thread);
  const ThreadHandle routine = frame_.thread;
  ASSERT_TRUE(Eventually([] { return plat::LockWaiterCount(gLockTable[SceneLock - 1].mutex.load()) == 1; }));

  EXPECT_EQ(DeleteObjects(kNamespace, "p"), 1);
  EXPECT_EQ(Find("p"), nullptr);
  EXPECT_EQ(frame_.state.load(), FrameEnded);
  EXPECT_EQ(NotedRoutineCount(), 1);  // SceneLock is still held: nobody waits yet
  EXPECT_FALSE(Ended(routine));

  section.reset();  // the last release waits for the routine
  EXPECT_TRUE(Ended(routine));
  EXPECT_EQ(NotedRoutineCount(), 0);
  EXPECT_EQ(IsThreadRunning(routine, nullptr), 0);
  EXPECT_EQ(CountRegisteredThreads(), threadsBefore);
  EXPECT_EQ(CountAbandonedThreads(), 0);
  frame_.thread = kNoThread;
}

TEST_F(RoutineStopTest, AProcessDestroyedBeforeItsRoutineRanStillEndsIt) {
  ProcessObject();
  frame_.state = FrameTaken;
  frame_.thread = StartThread(RoutineThread, &frame_, 0);  // made, waiting at its start gate
  ASSERT_TRUE(frame_.thread);
  EXPECT_EQ(DeleteObjects(kNamespace, "p"), 1);
  EXPECT_EQ(frame_.state.load(), FrameEnded);
  EXPECT_TRUE(Eventually([&] { return Ended(frame_.thread); }));
  EXPECT_EQ(frame_.finished.load(), 1u);
  EXPECT_EQ(NotedRoutineCount(), 0);  // its handle is left to the routine's maker
}

std::atomic<int> gNotedInRoutine{-1};

// A routine whose statement deletes its own object.
uint32_t DeletesItsOwnObject(void*) {
  DeleteObjects(kNamespace, "p");
  gNotedInRoutine = NotedRoutineCount();
  return 0;
}

TEST_F(RoutineStopTest, ARoutineThatDeletesItsOwnObjectDoesNotWaitForItself) {
  plat::UseFakeClock(true, 1000);  // a wait for itself would never end
  ProcessObject();
  gNotedInRoutine = -1;
  frame_.thread = StartThread(DeletesItsOwnObject, nullptr, 0);
  ASSERT_TRUE(frame_.thread);
  ResumeRegisteredThread(frame_.thread);
  EXPECT_TRUE(Eventually([&] { return Ended(frame_.thread); }));
  EXPECT_EQ(gNotedInRoutine.load(), 0);
  EXPECT_EQ(Find("p"), nullptr);
}

plat::Event* gLetGo = nullptr;

// A routine stuck in something that ignores its frame.
uint32_t IgnoresItsFrame(void*) {
  plat::WaitForEvent(gLetGo, plat::kInfinite, false);
  return 0;
}

TEST_F(RoutineStopTest, ARoutineThatDoesNotEndIsToldAgainAndLeftRunningNeverKilled) {
  plat::UseFakeClock(true, 1000);
  gLetGo = plat::CreateEvent(false);
  ProcessObject();
  ScriptFrame callee;
  callee.state = FrameRunning;
  frame_.callee = &callee;
  frame_.thread = StartThread(IgnoresItsFrame, nullptr, 1);
  ASSERT_TRUE(frame_.thread);

  std::atomic<int> result{-1};
  std::thread deleter([&] { result = DeleteObjects(kNamespace, "p"); });
  // The waits are 100, 1500 and 1500 ms of the fake clock; no real time is needed.
  for (int i = 0; i < 1000000 && result.load() == -1; ++i) {
    plat::AdvanceFakeClock(50);
    std::this_thread::yield();
  }
  deleter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(callee.state.load(), FrameEnded);  // the second telling reached the callee
  EXPECT_EQ(IsThreadRunning(frame_.thread, nullptr), 1);  // still there, still registered
  plat::SetEvent(gLetGo);
  EXPECT_TRUE(Eventually([&] { return Ended(frame_.thread); }));
  plat::DestroyEvent(gLetGo);
  gLetGo = nullptr;
}

TEST_F(RoutineStopTest, AProcessWordWakesAThreadWaitingOnTheFrame) {
  ProcessObject();
  SceneObject* p = Find("p");
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    plat::WaitForEvent(frame_.event, plat::kInfinite);
    woke = true;
  });
  // A pulse leaves the event reset, so a waiter that began after one waits for the next.
  EXPECT_TRUE(Eventually([&] {
    HandleProcessRequest(p, "Stop");
    return woke.load();
  }));
  waiter.join();
  EXPECT_EQ(frame_.state.load(), FrameStopped);
  EXPECT_FALSE(plat::IsEventSet(frame_.event));
  frame_.thread = kNoThread;
}

}  // namespace
