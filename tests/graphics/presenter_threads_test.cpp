// The presenter across threads: a present from another thread is shown by the main thread and
// returns once it is out; quitting frees a present and a pacing wait; the DirtyRect takes
// unions from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "platform/clock.h"
#include "tests/graphics/presenter_fixture.h"

namespace {

using PresenterThreadsTest = PresenterTest;
constexpr auto kGenerous = std::chrono::seconds(10);

// Draws a small area and presents it, as the render thread ends a frame.
void DrawAndPresent(int x, int y) {
  gPresenter.BackBufferDib->rows[y][x] = PatternPixel(x, y);
  InvalidateScreenRect(x, y, 1, 1);
  FrameDrawn = 1;
  PresentFrame(0);
}

// Runs the main thread's message loop until a posted kMsgUser arrives.
void PumpUntilUserMessage() {
  plat::WindowMessage msg;
  while (plat::GetMessage(&msg) == 1 && msg.message != plat::kMsgUser) plat::DispatchMessage(msg);
}

TEST_F(PresenterThreadsTest, AnotherThreadsPresentIsShownByTheMainThread) {
  const uint32_t before = plat::ShownPresentCount();
  std::atomic<uint32_t> seenOnReturn{0};
  std::thread drawer([&] {
    DrawAndPresent(200, 100);
    seenOnReturn = plat::ShownPresentCount();
    plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0);
  });
  PumpUntilUserMessage();
  drawer.join();
  EXPECT_EQ(seenOnReturn.load(), before + 1);  // it returned after the picture was out
  EXPECT_EQ(Shown(200, 100), PatternPixel(200, 100));
  EXPECT_EQ(Shown(201, 100), 0u);
}

TEST_F(PresenterThreadsTest, QuitFreesAPresentTheMainThreadNeverServes) {
  const uint32_t before = plat::ShownPresentCount();
  std::atomic<bool> done{false};
  std::thread drawer([&] {
    DrawAndPresent(10, 10);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely waiting by now
  RequestQuit();
  const auto limit = std::chrono::steady_clock::now() + kGenerous;
  while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done.load()) << "waited for the drawer's present to give up at quit";
  drawer.join();
  EXPECT_EQ(plat::ShownPresentCount(), before);
}

TEST_F(PresenterThreadsTest, QuitOrAStateChangeEndsThePacingWait) {
  struct Case {
    const char* name;
    void (*end)();
  };
  const Case cases[] = {
      {"state change", [] { SetEngineState(StateRunning); }},
      {"quit", [] { RequestQuit(); }},
  };
  SetPaceWaitForTests(nullptr);
  for (const Case& c : cases) {
    // The fake clock stands still: only the event can end the 32 ms wait.
    plat::UseFakeClock(true, 1000);
    gSystem.PlaySpeedIndex = 1;
    LastFrameTime = 1000;
    std::atomic<bool> done{false};
    std::thread pacer([&] {
      PaceFrame();
      done = true;
    });
    // A state change counts only after the wait began: repeat it until the wait ends.
    const auto limit = std::chrono::steady_clock::now() + kGenerous;
    while (!done && std::chrono::steady_clock::now() < limit) {
      c.end();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done.load()) << c.name << ": waited for PaceFrame to return";
    if (!done) plat::AdvanceFakeClock(100);
    pacer.join();
    EXPECT_EQ(plat::NowMs(), 1000u) << c.name;
  }
}

TEST_F(PresenterThreadsTest, UnionsFromSeveralThreads) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) InvalidateScreenRect(100 * t + i % 50, 10 * t, 10, 10);
    });
  }
  for (std::thread& t : threads) t.join();
  const DirtyRectRecord r = ReadDirtyRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 100 * (kThreads - 1) + 49 + 10);
  EXPECT_EQ(r.bottom, 10 * (kThreads - 1) + 10);
}

// A drawer holding SceneLock presents while the main thread waits for SceneLock: the main
// thread's lock wait serves the present, so neither waits for the other.
TEST_F(PresenterThreadsTest, APresentUnderSceneLockIsServedByTheMainThreadsLockWait) {
  std::atomic<bool> holding{false};
  std::atomic<bool> presented{false};
  std::thread drawer([&] {
    SceneLockGuard sceneLock(SceneLock);
    holding = true;
    DrawAndPresent(300, 200);
    presented = true;
  });
  while (!holding) std::this_thread::yield();
  {
    SceneLockGuard sceneLock(SceneLock);  // the drawer's present is served while this waits
    EXPECT_TRUE(presented.load());
  }
  drawer.join();
  EXPECT_EQ(Shown(300, 200), PatternPixel(300, 200));
}

}  // namespace
