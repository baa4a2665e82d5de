#include "scene/render_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_wait.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "platform/messages.h"
#include "platform/present.h"
#include "scene/object_callbacks.h"
#include "scene/object_system.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"
#include "tests/graphics/presenter_fixture.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/eventually.h"

namespace {

// Every frame wait of the render thread: how many, how many of the frame interval, and how
// many happened while it held SceneLock (there must be none).
std::atomic<int> gWaits{0};
std::atomic<int> gIntervalWaits{0};
std::atomic<int> gWaitsUnderLock{0};
std::atomic<int> gFrames{0};

uint32_t CountingWait(uint32_t, plat::Event*, uint32_t ms) {
  ++gWaits;
  if (ms == static_cast<uint32_t>(CurrentFrameInterval())) ++gIntervalWaits;
  if (HoldsSceneLock()) ++gWaitsUnderLock;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return WaitTimedOut;
}

// Keeps the scene changing: every frame has something to draw.
int DirtyEveryFrame(SceneObject*) {
  ++gFrames;
  InvalidateScreenRect(0, 0, 10, 10);
  return 1;
}

class RenderFrameThreads : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    gWaits = gIntervalWaits = gWaitsUnderLock = gFrames = 0;
    SetPaceWaitForTests(CountingWait);
    SetRenderThreadProcedure(nullptr);
  }
  void TearDown() override {
    StopObjectSystem();
    SetPaceWaitForTests(nullptr);
    VideoLocked = 0;
    {
      SceneLockScope scene;
      ClearObjectTree();
    }
    StopAllThreads();
    SceneFixture::TearDown();
  }
  // Starts the scene system with one object that dirties every frame and resumes rendering.
  void StartRendering() {
    ASSERT_EQ(StartObjectSystem(), 1);
    ASSERT_EQ(CreateNamespace(kNamespace), 1);
    SceneObject* ticker = Make("ticker");
    ASSERT_NE(ticker, nullptr);
    ticker->frameCallback = DirtyEveryFrame;
    ASSERT_EQ(SetRenderPaused(1), 1);
    ASSERT_TRUE(Eventually([] { return gFrames.load() > 2; }));
  }
};

// A held picture and a skip-mode scene with nothing to draw still sleep each loop, and no wait
// of the thread runs under SceneLock; a script thread taking the lock in a loop gets it
// between frames all the while.
TEST_F(RenderFrameThreads, TheThreadSleepsAndWaitsOnlyWithoutTheLock) {
  StartRendering();
  std::atomic<bool> scriptDone{false};
  std::thread script([&] {
    for (int i = 0; i < 200; ++i) {
      SceneLockScope scene;
      ASSERT_TRUE(scene.held());
    }
    scriptDone = true;
  });
  EXPECT_TRUE(Eventually([&] { return scriptDone.load(); }));
  script.join();

  VideoLocked = 1;
  const int before = gIntervalWaits.load();
  EXPECT_TRUE(Eventually([&] { return gIntervalWaits.load() > before + 3; }));
  // A frame under way when the picture was locked has run its callbacks by now; none follows.
  const int framesLocked = gFrames.load();
  const int after = gIntervalWaits.load();
  EXPECT_TRUE(Eventually([&] { return gIntervalWaits.load() > after + 3; }));
  EXPECT_EQ(gFrames.load(), framesLocked);
  VideoLocked = 0;

  // Skip mode with nothing dirty: a thirty-second of the interval, at least 1 ms.
  {
    SceneLockScope scene;
    SceneObject* ticker = Find("ticker");
    ticker->frameCallback = nullptr;
  }
  gSystem.SkipMode = 1;
  const int waitsBefore = gWaits.load();
  EXPECT_TRUE(Eventually([&] { return gWaits.load() > waitsBefore + 3; }));
  gSystem.SkipMode = 0;
  EXPECT_EQ(gWaitsUnderLock.load(), 0);
}

// Script threads make, move and delete objects while the thread renders, then the system
// stops with the thread ended.
TEST_F(RenderFrameThreads, ScriptThreadsChangeTheTreeWhileItRenders) {
  StartRendering();
  std::atomic<int> done{0};
  std::vector<std::thread> scripts;
  for (int t = 0; t < 3; ++t) {
    scripts.emplace_back([t, &done] {
      for (int i = 0; i < 40; ++i) {
        const std::string path = "s" + std::to_string(t) + "_" + std::to_string(i % 5);
        {
          SceneLockScope scene;
          if (!scene.held()) break;
          SceneObject* o = CreateObjectNode(kNamespace, path.c_str());
          if (o) {
            o->frameCallback = DirtyEveryFrame;
            o->drawCallback = DrawObjectStandard;
            o->x = i;
          }
        }
        {
          SceneLockScope scene;
          if (SceneObject* o = FindObjectByPath(NamespaceFirstChild(kNamespace), path.c_str())) {
            o->x += 1;
            if (i % 3 == 0) o->disused = 1;
          }
        }
      }
      ++done;
    });
  }
  for (std::thread& s : scripts) s.join();
  EXPECT_EQ(done.load(), 3);
  const int frames = gFrames.load();
  EXPECT_TRUE(Eventually([&] { return gFrames.load() > frames + 3; }));
  const ThreadHandle thread = RenderThreadHandle.load();
  const std::shared_ptr<plat::Event> ended = ThreadEndEvent(thread);
  EXPECT_EQ(StopObjectSystem(), 1);
  EXPECT_EQ(RenderThreadLeftOver.load(), 0u);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(plat::IsEventSet(ended.get()));
  EXPECT_EQ(gWaitsUnderLock.load(), 0);
}

// Each frame draws into the back buffer, so each frame's present is handed to the main thread.
int DrawsEveryFrame(SceneObject*) {
  if (!plat::IsMainThread()) ++gFrames;  // the resume's own redraw on this thread does not count
  FrameDrawn = 1;
  InvalidateScreenRect(0, 0, 10, 10);
  return 1;
}

class RenderPresentThreads : public PresenterTest {
 protected:
  void SetUp() override {
    PresenterTest::SetUp();
    gFrames = 0;
    SetRenderThreadProcedure(nullptr);
  }
  void TearDown() override {
    StopObjectSystem();
    {
      SceneLockScope scene;
      ClearObjectTree();
    }
    StopAllThreads();
    PresenterTest::TearDown();
  }
};

// The main thread stops the scene system while the render thread waits for the main thread to
// show its frame: the stop answers the hand-over, and the thread ends within the stop.
TEST_F(RenderPresentThreads, TheStopAnswersAPresentTheThreadIsWaitingFor) {
  ASSERT_EQ(StartObjectSystem(), 1);
  ASSERT_EQ(CreateNamespace(kNamespace), 1);
  {
    SceneLockScope scene;
    SceneObject* o = CreateObjectNode(kNamespace, "drawer");
    ASSERT_NE(o, nullptr);
    o->drawCallback = DrawsEveryFrame;
  }
  ASSERT_EQ(SetRenderPaused(1), 1);
  // The test's thread answers no sends: after its first draw the render thread waits in the
  // present.
  ASSERT_TRUE(Eventually([] { return gFrames.load() >= 1; }));
  const uint32_t shownBefore = plat::ShownPresentCount();
  testing::internal::CaptureStderr();
  EXPECT_EQ(StopObjectSystem(), 1);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(RenderThreadLeftOver.load(), 0u) << report;
  EXPECT_GT(plat::ShownPresentCount(), shownBefore);
}

}  // namespace
