#include "foundation/control_bar.h"

#include <gtest/gtest.h>

#include "foundation/engine_state.h"
#include "platform/clock.h"
#include "tests/support/engine_fixture.h"

namespace {

class ControlBarTest : public EngineFixture {
 protected:
  void TearDown() override {
    gControlBar.animationFrame = 0;
    gControlBar.lastAnimationStep = 0;
    EngineFixture::TearDown();
  }
};

// The bar's animation steps every 180 ms divided by the play-speed factor: skip mode runs it
// at the skip speed, and the system screen at normal speed whatever the chosen speed.
TEST_F(ControlBarTest, AnimationStepsByThePlaySpeedFactor) {
  struct Case {
    const char* label;
    uint32_t state;
    uint32_t skip;
    uint32_t speedIndex;
    uint32_t elapsedMs;
    uint32_t frame;  // after one animation tick
  };
  const Case cases[] = {
      {"normal speed, not yet", StateRunning, 0, 3, 179, 0},
      {"normal speed, due", StateRunning, 0, 3, 180, 1},
      {"skip mode at normal speed index", StateRunning, 1, 3, 6, 1},
      {"skip mode, not yet", StateRunning, 1, 3, 4, 0},
      {"fastest speed index", StateRunning, 0, 12, 6, 1},
      {"system screen ignores speed and skip", StateSystemScreen, 1, 12, 179, 0},
      {"system screen at normal speed", StateSystemScreen, 1, 12, 180, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    plat::UseFakeClock(true, 5000);
    gSystem.EngineState = c.state;
    gSystem.SkipMode = c.skip;
    gSystem.PlaySpeedIndex = c.speedIndex;
    gControlBar.animationFrame = 0;
    gControlBar.lastAnimationStep = plat::NowMs();
    plat::AdvanceFakeClock(c.elapsedMs);
    AnimateControlBar();
    EXPECT_EQ(gControlBar.animationFrame, c.frame);
  }
}

}  // namespace
