#include "scene/scene_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/engine_wait.h"
#include "foundation/input_events.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/quit.h"
#include "scene/object_system.h"
#include "scene/object_tree.h"
#include "scene/render_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "scene/scene_standins.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/eventually.h"

namespace {

// Where the test's render thread is: 1 waiting for the first resume, 2 rendering, 3 ended.
std::atomic<int> gStage{0};
plat::Event* gRelease = nullptr;  // what a render thread that ignores the stop waits for

// Keeps the pause protocol the way the frame loop does: first resume, then idle frames that
// end on a state change, until the scene system stops.
uint32_t TestRenderThread(void*) {
  gStage = 1;
  if (WaitForRenderRun(plat::kInfinite)) {
    gStage = 2;
    while (ObjectSystemRunning.load()) WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, 1000);
  }
  gStage = 3;
  return 0;
}

// Waits for nothing the stop gives.
uint32_t StubbornRenderThread(void*) {
  gStage = 1;
  plat::WaitForEvent(gRelease, plat::kInfinite, false);
  gStage = 3;
  return 0;
}

class SceneSystemThreads : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gStage = 0;
    gRelease = plat::CreateEvent(false);
    SetRenderThreadProcedure(TestRenderThread);
  }
  void TearDown() override {
    plat::SetEvent(gRelease);
    StopObjectSystem();
    SetRenderThreadProcedure(nullptr);
    {
      SceneLockScope scene;
      ClearObjectTree();
    }
    StopAllThreads();
    plat::DestroyEvent(gRelease);
    EngineFixture::TearDown();
  }
};

// A waiter on another thread that records its result and when it is back.
template <typename Result>
struct Waiter {
  std::atomic<bool> done{false};
  std::atomic<Result> result{};
  std::thread thread;
  template <typename Wait>
  explicit Waiter(Wait wait) : thread([this, wait] {
    result = wait();
    done = true;
  }) {}
};

// The stop ends a render thread that still waits for its first resume, and every thread that
// waits on the run event, a tree gate or an input event wakes: none stays in a closed wait.
TEST_F(SceneSystemThreads, StopEndsTheWaitingRenderThreadAndWakesEveryWaiter) {
  ASSERT_EQ(StartObjectSystem(), 1);
  ASSERT_TRUE(Eventually([] { return gStage.load() == 1; }));
  EXPECT_EQ(IsRenderRunning(), 0);  // started paused
  plat::Event* gate = TreeDeleteGate.load();
  ASSERT_NE(gate, nullptr);
  CloseTreeGate(gate);  // a deleter works

  Waiter<plat::Event*> gateWaiter([] { return WaitForTreeGate(TreeDeleteGate); });
  Waiter<uint32_t> inputWaiter([] { return WaitEngineEvents(WaitEnterOrClick, nullptr, kWaitForever); });
  Waiter<int> runWaiter([] { return WaitForRenderRun(plat::kInfinite); });

  EXPECT_EQ(StopObjectSystem(), 1);
  EXPECT_EQ(gStage.load(), 3);  // the stop waited for it
  EXPECT_EQ(RenderThreadLeftOver.load(), 0u);
  const bool allBack = Eventually([&] { return gateWaiter.done && inputWaiter.done && runWaiter.done; });
  if (!allBack) plat::SignalQuit();  // let a stuck waiter go, so the test can say so
  gateWaiter.thread.join();
  inputWaiter.thread.join();
  runWaiter.thread.join();
  ASSERT_TRUE(allBack);
  EXPECT_EQ(gateWaiter.result.load(), nullptr);
  EXPECT_TRUE(plat::IsEventSet(gate));  // left open: a late waiter passes at once
  EXPECT_EQ(inputWaiter.result.load(), WaitTimedOut);
  EXPECT_EQ(runWaiter.result.load(), 0);

  EXPECT_EQ(RenderRunEvent.load(), nullptr);
  EXPECT_EQ(TreeDeleteGate.load(), nullptr);
  EXPECT_EQ(GetInputEvent(InputEnter), nullptr);
  EXPECT_FALSE(RenderThreadHandle.load());
  EXPECT_EQ(ObjectSystemStarted.load(), 0u);
  EXPECT_EQ(ObjectSystemRunning.load(), 0u);
  EXPECT_EQ(StopObjectSystem(), 1);  // a second stop does nothing
}

// The first resume lets the render thread draw; a pause closes the run event again; the stop
// ends the drawing thread too. The priority can be asked for only while the thread exists.
TEST_F(SceneSystemThreads, ResumeReleasesTheRenderThreadAndStopEndsIt) {
  gSystem.LowThreadPriority = 1;
  ASSERT_EQ(StartObjectSystem(), 1);
  ASSERT_TRUE(Eventually([] { return gStage.load() == 1; }));
  EXPECT_EQ(SetRenderPaused(1), 1);
  EXPECT_TRUE(Eventually([] { return gStage.load() == 2; }));
  EXPECT_EQ(IsRenderRunning(), 1);
  EXPECT_EQ(SetRenderThreadPriority(0), 1);
  EXPECT_EQ(SetRenderPaused(0), 1);
  EXPECT_EQ(IsRenderRunning(), 0);
  EXPECT_EQ(StopObjectSystem(), 1);
  EXPECT_EQ(gStage.load(), 3);
  EXPECT_EQ(gSystem.LowThreadPriority.load(), 0u);
  EXPECT_EQ(SetRenderThreadPriority(1), 0);
  EXPECT_EQ(SetRenderPaused(1), 1);  // stopped: nothing
  EXPECT_EQ(IsRenderRunning(), 0);
}

// A render thread that does not end within the stop's bounds is never killed: it is reported
// and flagged, the express-skip frames it may draw are kept, and no new start clears the tree
// under it. Once it has ended, a start goes ahead and frees what was kept.
TEST_F(SceneSystemThreads, ALeftOverRenderThreadIsFlaggedAndKeepsWhatItMayTouch) {
  SetRenderThreadProcedure(StubbornRenderThread);
  plat::UseFakeClock(true, 1000);
  ASSERT_EQ(StartObjectSystem(), 1);
  ASSERT_TRUE(Eventually([] { return gStage.load() == 1; }));
  const std::shared_ptr<plat::Event> ended = ThreadEndEvent(RenderThreadHandle.load());
  Sprite* frame = new Sprite{};
  frame->release = [](Sprite** holder) {
    delete *holder;
    *holder = nullptr;
    return 1;
  };
  Sprite* frames[2] = {frame, nullptr};
  {
    SceneLockScope scene;
    ASSERT_EQ(SetExpressSkipImages(frames, nullptr), 1);
  }

  // The stop's waits measure the fake clock: keep it moving until the stop is back.
  std::atomic<bool> stopped{false};
  std::thread clock([&] {
    while (!stopped.load()) {
      plat::AdvanceFakeClock(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  testing::internal::CaptureStderr();
  const int result = StopObjectSystem();
  const std::string report = testing::internal::GetCapturedStderr();
  stopped = true;
  clock.join();

  EXPECT_EQ(result, 1);
  EXPECT_EQ(RenderThreadLeftOver.load(), 1u);
  EXPECT_NE(report.find("render thread did not end"), std::string::npos) << report;
  EXPECT_EQ(gStage.load(), 1);  // still waiting: nothing ended it
  EXPECT_EQ(ExpressSkipFrameCount, 1);
  EXPECT_EQ(ObjectSystemStarted.load(), 0u);
  EXPECT_EQ(StartObjectSystem(), 0);  // refused while it runs

  plat::SetEvent(gRelease);
  ASSERT_TRUE(Eventually([&] { return plat::IsEventSet(ended.get()); }));
  EXPECT_EQ(StartObjectSystem(), 1);
  EXPECT_EQ(RenderThreadLeftOver.load(), 0u);
  EXPECT_EQ(ExpressSkipFrameCount, 0);
  EXPECT_EQ(StopObjectSystem(), 1);
  EXPECT_EQ(RenderThreadLeftOver.load(), 0u);
}

}  // namespace
