// A fixture for tests of the engine state and waits: a fresh SystemBlock with its events,
// the numbered locks, the input banks, empty variable tables and clean stand-ins. The calling
// thread is the main thread of the message queue.
#pragma once

#include <gtest/gtest.h>

#include "foundation/engine_state.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "graphics/presenter.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "scene/scene_services.h"
#include "scene/scene_standins.h"
#include "script/variables.h"

// A message to the main window, as the platform queues one.
inline plat::WindowMessage Message(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
  plat::WindowMessage m;
  m.window = plat::kMainWindow;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
    plat::SetMainThread();
    ResetSystemBlock();
    ASSERT_EQ(CreateEngineEvents(), 1);
    ASSERT_EQ(InitThreadsAndLocks(), 1);
    ASSERT_EQ(CreateInputEvents(), 1);
    ClearGlobalVariables();
    ClearLocalVariables();
    ResetSceneStandins();
    ClearDirtyRect();
    gSystem.EngineState = StateRunning;
  }
  void TearDown() override {
    RenderThreadHandle = kNoThread;
    CloseInputEvents();
    ResetSceneStandins();
    ClearDirtyRect();
    ClearGlobalVariables();
    ClearLocalVariables();
    DestroyEngineEvents();
    ResetSystemBlock();
    plat::UseFakeClock(false);
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
  }

  // Messages with this number waiting in the main thread's queue (taken out).
  static int TakePosted(uint32_t message) {
    int n = 0;
    plat::WindowMessage m;
    while (plat::PeekMessage(&m, true))
      if (m.message == message) ++n;
    return n;
  }
};
