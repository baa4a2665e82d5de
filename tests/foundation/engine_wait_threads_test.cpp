// The engine waits across threads: what wakes WaitEngineEvents and what does not, the
// speed-scaled sleep and the express skip's minimum time on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/engine_wait.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "tests/support/engine_fixture.h"

namespace {

using EngineWaitTest = EngineFixture;

// Runs wait on a thread and calls poke (really sleeping 1 ms between calls) until the wait
// has returned, so a poke always lands after the wait began without guessing a delay.
uint32_t WaitWhile(const std::function<uint32_t()>& wait, const std::function<void()>& poke) {
  std::atomic<bool> done{false};
  uint32_t result = 0;
  std::thread waiter([&] {
    result = wait();
    done = true;
  });
  while (!done) {
    poke();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  return result;
}

uint32_t EndAtOnce(void*) { return 0; }

TEST_F(EngineWaitTest, WhatEndsAWait) {
  struct Case {
    const char* name;
    uint32_t mask;
    bool useExtra;
    std::function<void(plat::Event* extra)> poke;  // called until the wait returns
    uint32_t result;
  };
  const Case cases[] = {
      {"state change during the wait", WaitStateChanged | WaitVariableChanged, false,
       [](plat::Event*) { plat::SetEvent(gSystem.StateChangedEvent); }, WaitStateChanged},
      {"variable change", WaitVariableChanged, false,
       [](plat::Event*) { plat::SetEvent(gSystem.VariableChangedEvent); }, WaitVariableChanged},
      {"skip change", WaitSkipChanged, false,
       [](plat::Event*) { plat::SetEvent(gSystem.SkipChangedEvent); }, WaitSkipChanged},
      {"set then reset still wakes", WaitStateChanged, false,
       [](plat::Event*) {
         plat::SetEvent(gSystem.StateChangedEvent);
         plat::ResetEvent(gSystem.StateChangedEvent);
       },
       WaitStateChanged},
      {"enter down", WaitEnterOrClick, false,
       [](plat::Event*) { SetInputEvent(InputEnter, 1); }, WaitEnterOrClick},
      {"left button down", WaitEnterOrClick | WaitWheelDown, false,
       [](plat::Event*) { SetInputEvent(InputLeftDown, 1); }, WaitEnterOrClick},
      {"wheel down", WaitWheelDown, false,
       [](plat::Event*) { SetInputEvent(InputWheelDown, 1); }, WaitWheelDown},
      {"extra handle", WaitStateChanged, true, [](plat::Event* e) { plat::SetEvent(e); },
       WaitExtraHandle},
      {"quit during the wait", WaitQuit | WaitStateChanged, false,
       [](plat::Event*) { RequestQuit(); }, WaitQuit},
      {"quit ends a wait without the quit bit", WaitStateChanged, false,
       [](plat::Event*) { RequestQuit(); }, WaitTimedOut},
      {"only the low 8 bits count", 0x100 | WaitSkipChanged, false,
       [](plat::Event*) { plat::SetEvent(gSystem.SkipChangedEvent); }, WaitSkipChanged},
  };
  for (const Case& c : cases) {
    plat::ResetQuitForTests();
    gSystem.QuitFlag = 0;
    plat::Event* extra = c.useExtra ? plat::CreateEvent(false) : nullptr;
    const uint32_t r = WaitWhile([&] { return WaitEngineEvents(c.mask, extra, kWaitForever); },
                                 [&] { c.poke(extra); });
    EXPECT_EQ(r, c.result) << c.name;
    plat::DestroyEvent(extra);
  }
}

TEST_F(EngineWaitTest, OnlySignalsAfterTheStartCountAndNothingIsReset) {
  plat::SetEvent(gSystem.StateChangedEvent);
  SetInputEvent(InputEnter, 1);
  EXPECT_EQ(WaitEngineEvents(WaitStateChanged | WaitEnterOrClick, nullptr, 0), WaitTimedOut);
  // The shared events keep their state for every other waiter.
  EXPECT_TRUE(plat::IsEventSet(gSystem.StateChangedEvent));
  EXPECT_TRUE(plat::IsEventSet(GetInputEvent(InputEnter)));
}

TEST_F(EngineWaitTest, AnswersAtOnce) {
  // Nothing to wait on: a time-out at once, even without a time limit.
  EXPECT_EQ(WaitEngineEvents(0, nullptr, kWaitForever), WaitTimedOut);
  EXPECT_EQ(WaitEngineEvents(WaitRenderThreadEnd, nullptr, kWaitForever), WaitTimedOut);  // none

  // A render thread that has already ended.
  ThreadHandle thread = StartThread(EndAtOnce, nullptr, 1);
  ASSERT_TRUE(thread);
  ASSERT_GE(plat::WaitForEvent(ThreadEndEvent(thread).get(), kWaitForever), 0);
  RenderThreadHandle = thread;
  EXPECT_EQ(WaitEngineEvents(WaitStateChanged | WaitRenderThreadEnd, nullptr, kWaitForever),
            WaitRenderThreadEnd);
  // Its record freed, the handle still stands for an ended thread.
  RemoveThread(thread);
  EXPECT_EQ(WaitEngineEvents(WaitStateChanged | WaitRenderThreadEnd, nullptr, kWaitForever),
            WaitRenderThreadEnd);

  // Quit is sticky: asked for after it happened, it answers at once, however often, and
  // QuitEvent stays signalled.
  RequestQuit();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(WaitEngineEvents(WaitQuit | WaitRenderThreadEnd, nullptr, kWaitForever), WaitQuit);
  EXPECT_TRUE(plat::IsEventSet(gSystem.QuitEvent));
  RenderThreadHandle = kNoThread;
}

TEST_F(EngineWaitTest, TheLowestBitWinsWhenSeveralFire) {
  // The same event listed twice fires both entries at once.
  const uint32_t r = WaitWhile(
      [] { return WaitEngineEvents(WaitVariableChanged, gSystem.VariableChangedEvent, kWaitForever); },
      [] { plat::SetEvent(gSystem.VariableChangedEvent); });
  EXPECT_EQ(r, WaitVariableChanged);
  const uint32_t both = WaitWhile(
      [] { return WaitEngineEvents(WaitEnterOrClick | WaitWheelDown, GetInputEvent(InputWheelDown), kWaitForever); },
      [] { SetInputEvent(InputWheelDown, 1); });
  EXPECT_EQ(both, WaitWheelDown);
}

TEST_F(EngineWaitTest, TimesOutOnTheFakeClock) {
  plat::UseFakeClock(true, 100);
  const uint32_t r = WaitWhile([] { return WaitEngineEvents(WaitStateChanged, nullptr, 50); },
                               [] { plat::AdvanceFakeClock(5); });
  EXPECT_EQ(r, WaitTimedOut);
  EXPECT_GE(plat::NowMs(), 150u);
}

// The next two need the waiter to have taken its events before the poke changes the banks:
// the waits have a time-out on a fake clock, and the poke begins once a wait is pending.
TEST_F(EngineWaitTest, SystemScreenInputDoesNotWakeAGameWait) {
  plat::UseFakeClock(true, 0);
  const uint32_t r = WaitWhile([] { return WaitEngineEvents(WaitEnterOrClick, nullptr, 200); },
                               [] {
                                 if (plat::PendingFakeClockWaits() == 0) return;
                                 gSystem.EngineState = StateSystemScreen;
                                 SetInputEvent(InputLeftDown, 1);
                                 plat::AdvanceFakeClock(1);
                               });
  EXPECT_EQ(r, WaitTimedOut);
  EXPECT_TRUE(plat::IsEventSet(InputEventBanks[1][22].load()));
  EXPECT_FALSE(plat::IsEventSet(InputEventBanks[0][22].load()));
}

TEST_F(EngineWaitTest, AWaiterOnAClosedBankStillHoldsALiveEvent) {
  plat::UseFakeClock(true, 0);  // stands still: only the event ends the wait
  plat::Event* held = GetInputEvent(InputEnter);
  bool closed = false;
  const uint32_t r = WaitWhile([] { return WaitEngineEvents(WaitEnterOrClick, nullptr, 1000); },
                               [&] {
                                 if (plat::PendingFakeClockWaits() == 0) return;
                                 if (!closed) CloseInputEvents();
                                 closed = true;
                                 plat::SetEvent(held);  // whoever still holds it may set it safely
                               });
  // The close itself ends the wait as a failure when the waiter wakes before the set; woken
  // after it, the waiter sees the input (the lower index wins).
  EXPECT_TRUE(r == WaitEnterOrClick || r == WaitTimedOut) << r;
}

TEST_F(EngineWaitTest, SleepBySpeed) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t speed;
    uint32_t skip;
    bool quit;
    int32_t ms;
    uint32_t slept;
  };
  const Case cases[] = {
      {"speed 12 returns after more than 31 ms", StateRunning, 12, 0, false, 1000, 32},
      {"skip mode is 32 times as fast", StateRunning, 3, 1, false, 1000, 32},
      {"normal speed", StateRunning, 3, 0, false, 100, 101},
      {"half speed", StateRunning, 1, 0, false, 100, 201},
      {"system screen runs at 1.0", StateSystemScreen, 12, 1, false, 50, 51},
      {"outside the running range", StateLoading, 3, 0, false, 1000, 0},
      {"after quit", StateRunning, 3, 0, true, 1000, 0},
      {"negative", StateRunning, 3, 0, false, -5, 0},
  };
  for (const Case& c : cases) {
    plat::UseFakeClock(true, 7000);
    gSystem.EngineState = c.state;
    gSystem.PlaySpeedIndex = c.speed;
    gSystem.SkipMode = c.skip;
    gSystem.QuitFlag = c.quit ? 1 : 0;
    SleepBySpeed(c.ms);
    EXPECT_EQ(plat::NowMs() - 7000, c.slept) << c.name;
  }
}

TEST_F(EngineWaitTest, ExpressSkipKeepsRenderingForItsMinimumTime) {
  struct Case {
    const char* name;
    bool changeState;
  };
  for (const Case c : {Case{"runs out its time", false}, Case{"a state change ends it", true}}) {
    plat::UseFakeClock(true, 10000);
    gSystem.SkipMode = 1;
    gSystem.SkipExpress = 1;
    gSystem.SkipExpressMinimumTime = 3000;
    gSystem.SkipStartTime = 10000;
    plat::AdvanceFakeClock(1000);
    // The scene runs paused: the first frame of the minimum time resumes rendering.
    ObjectSystemRunning = 1;
    RenderPaused = 1;
    // The clock moves only while the frame wait is pending, so time that the skip's thread
    // spends elsewhere (or late to wake) is never counted against it.
    WaitWhile([] { return static_cast<uint32_t>(SetSkipMode(0)); },
              [&] {
                if (c.changeState && plat::NowMs() >= 11500) plat::SetEvent(gSystem.StateChangedEvent);
                if (plat::PendingFakeClockWaits() > 0) plat::AdvanceFakeClock(4);
              });
    const uint32_t spent = plat::NowMs() - 11000;
    if (c.changeState) {
      EXPECT_GE(spent, 500u) << c.name;
      EXPECT_LT(spent, 1900u) << c.name;
    } else {
      EXPECT_GE(spent, 2000u) << c.name;
      EXPECT_LT(spent, 2900u) << c.name;
    }
    EXPECT_EQ(RenderPaused.load(), 0u) << c.name;
    ObjectSystemRunning = 0;
    EXPECT_EQ(gSystem.SkipExpress.load(), 0u);
  }
}

TEST_F(EngineWaitTest, QuitEndsTheExpressSkipMinimumTime) {
  gSystem.SkipMode = 1;
  gSystem.SkipExpress = 1;
  gSystem.SkipExpressMinimumTime = 1000000;
  gSystem.SkipStartTime = plat::NowMs();
  EXPECT_EQ(WaitWhile([] { return static_cast<uint32_t>(SetSkipMode(0)); }, [] { RequestQuit(); }), 1u);
}

}  // namespace
