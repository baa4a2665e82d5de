#include "scene/scene_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "tests/scene/scene_fixture.h"

namespace {

struct CounterCase {
  const char* what;
  uint32_t state;
  uint32_t skip;
  uint32_t speedIndex;
  uint8_t frameRateIndex;
  uint32_t elapsed;
  uint32_t factor;
  uint32_t start;      // the counter before
  uint32_t expected;   // the counter after
};

class FrameCounterTest : public SceneFixture {
 protected:
  void TearDown() override {
    FrameRateIndex.store(4);
    SceneFixture::TearDown();
  }
};

TEST_F(FrameCounterTest, AdvancesByStateSpeedAndInterval) {
  const std::vector<CounterCase> cases = {
      {"running at speed 1.0: 160 ms of 16 ms frames", 256, 0, 3, 4, 160, 1, 0, 10u << 16},
      {"running, skip: 32 times", 256, 1, 3, 4, 160, 1, 0, 320u << 16},
      {"system screen ignores skip and speed", 400, 1, 12, 4, 160, 1, 0, 10u << 16},
      {"speed 0.5 and a factor of 3", 256, 0, 1, 4, 160, 3, 7, 7 + (15u << 16)},
      {"loading leaves the counter", 514, 0, 3, 4, 160, 1, 5, 5},
      {"state 1 leaves the counter", 1, 0, 3, 4, 160, 1, 5, 5},
      {"a play-speed index past the table reads the fastest", 256, 0, 99, 4, 160, 1, 0, 320u << 16},
      {"a play-speed index 0 reads the slowest", 256, 0, 0, 4, 160, 1, 0, 5u << 16},
      {"a frame-rate index past the table reads the longest interval", 256, 0, 3, 200, 1000, 1, 0, 2u << 16},
      // 70000 x 32 << 16 passes 2^32: the counter is held at its top instead of wrapping.
      {"70 s at speed 32 holds at the top", 256, 1, 3, 4, 70000, 1, 0, 0xFFFFFFFFu},
      {"a large factor holds at the top", 256, 0, 3, 4, 16, 0x10000u, 0, 0xFFFFFFFFu},
      {"a start time after now is a long elapsed time", 256, 0, 3, 4, 0xFFFFFFF0u, 1, 0, 0xFFFFFFFFu},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.what);
    gSystem.EngineState.store(c.state);
    gSystem.SkipMode.store(c.skip);
    gSystem.PlaySpeedIndex.store(c.speedIndex);
    FrameRateIndex.store(c.frameRateIndex);
    plat::UseFakeClock(true, 100000);
    const uint32_t start = plat::NowMs();
    plat::AdvanceFakeClock(c.elapsed);
    uint32_t counter = c.start;
    AdvanceFrameCounter(&counter, c.factor, start);
    EXPECT_EQ(counter, c.expected);
  }
  gSystem.SkipMode.store(0);
}

// A small capture image is cleared only within its own pixels (the sanitizer sees any
// write past them); an image with other flags keeps its pixels.
TEST_F(FrameCounterTest, ClearCaptureImagesStaysInsideTheImage) {
  SceneObject* capture = Make("capture");
  SceneObject* plain = Make("plain");
  ASSERT_TRUE(capture && plain);
  CpuImage* small = AllocImageHeader();
  CpuImage* other = AllocImageHeader();
  ASSERT_TRUE(small && other);
  small->owner = capture;
  other->owner = plain;
  ASSERT_EQ(AllocImagePixels(small, 4, 3), 1);
  ASSERT_EQ(AllocImagePixels(other, 4, 3), 1);
  small->flags = kCaptureImageFlags;
  other->flags = 0x100;
  std::memset(small->pixels, 0xAB, 4 * 3 * 4);
  std::memset(other->pixels, 0xAB, 4 * 3 * 4);
  capture->image = small;
  capture->sprite = FakeSprite(capture, small);
  plain->image = other;
  plain->sprite = FakeSprite(plain, other);
  {
    SceneLockScope scene;
    ClearCaptureImages();
  }
  for (int i = 0; i < 4 * 3 * 4; ++i) {
    EXPECT_EQ(small->pixels[i], 0) << i;
    EXPECT_EQ(other->pixels[i], 0xAB) << i;
  }
}

}  // namespace
