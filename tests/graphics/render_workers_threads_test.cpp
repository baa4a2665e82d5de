#include "graphics/render_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/system_block.h"
#include "scene/animation_slots.h"
#include "scene/scene_components.h"
#include "tests/graphics/render_draw_fixture.h"
#include "tests/support/engine_fixture.h"

namespace {

std::atomic<int> gJobs{0};
void CountJobs(int) { ++gJobs; }

class RenderWorkersTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gJobs = 0;
    SetRenderJobHookForTests(CountJobs);
  }
  void TearDown() override {
    EXPECT_EQ(StopRenderWorkers(), 1);
    SetRenderJobHookForTests(nullptr);
    EngineFixture::TearDown();
  }
  static void Start(uint32_t workers) {
    gSystem.RenderWorkerCount = workers;
    ASSERT_EQ(InitRenderWorkers(), 1);
  }
  static void Dirty(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ClearDirtyRect();
    InvalidateScreenRect(left, top, right - left, bottom - top);
  }
  FakeBackBuffer back_;
};

// The strips a draw of n workers cuts the DirtyRect into, drawn one after another by the
// sprite's own routine on this thread; one worker: the rectangle as it is.
std::vector<uint32_t> DrawStripsByHand(Sprite* sprite, MaskComponent* mask, TweenSlot* transition, int n) {
  FakeBackBuffer::FillBackground();
  const DirtyRectRecord d = ReadDirtyRect();
  const DrawRect dirty{d.left, d.top, d.right, d.bottom};
  sprite->destPixels = gFakeBackBuffer.data();
  for (int k = 0; k < n; ++k) {
    DrawRect strip = dirty;
    if (n > 1) EXPECT_TRUE(RenderStrip(sprite, dirty, n, k, &strip));
    if (transition) sprite->drawMasked(sprite, mask, transition, &strip);
    else if (sprite->alpha == 255) sprite->drawOpaque(sprite, mask, &strip);
    else sprite->drawAlpha(sprite, mask, &strip);
  }
  return gFakeBackBuffer;
}

TEST(RenderStrips, CutTheSpritesReachOfTheRectangle) {
  TestSprite screen(0, 0, BlendNormal, 255, 800, 600);
  TestSprite part(250, 10, BlendNormal, 255, 261, 20);  // reaches columns 250 .. 509
  struct Case {
    const Sprite* sprite;
    DrawRect dirty;
    int n;
    std::vector<std::pair<int32_t, int32_t>> strips;
  };
  const Case cases[] = {
      // An odd width gains a column on the right: 0..799 gives 0..400 and 400..800.
      {screen.sprite, {0, 0, 799, 599}, 2, {{0, 400}, {400, 800}}},
      {screen.sprite, {0, 0, 800, 599}, 3, {{0, 266}, {266, 533}, {533, 800}}},
      {screen.sprite, {101, 5, 400, 9}, 4, {{101, 176}, {176, 251}, {251, 326}, {326, 401}}},
      {part.sprite, {0, 0, 800, 599}, 2, {{250, 380}, {380, 510}}},
      {part.sprite, {300, 0, 800, 599}, 2, {{300, 405}, {405, 510}}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < c.n; ++k) {
      DrawRect strip;
      ASSERT_TRUE(RenderStrip(c.sprite, c.dirty, c.n, k, &strip));
      EXPECT_EQ(strip.left, c.strips[k].first) << c.dirty.left << " " << c.n << " " << k;
      EXPECT_EQ(strip.right, c.strips[k].second) << c.dirty.left << " " << c.n << " " << k;
      EXPECT_EQ(strip.top, c.dirty.top);
      EXPECT_EQ(strip.bottom, c.dirty.bottom);
    }
  }
  // Reaches under 4 columns, or rows where the sprite has nothing: no strips.
  DrawRect strip;
  EXPECT_FALSE(RenderStrip(part.sprite, DrawRect{508, 0, 800, 599}, 2, 0, &strip));
  EXPECT_FALSE(RenderStrip(part.sprite, DrawRect{0, 100, 800, 599}, 2, 0, &strip));
}

TEST_F(RenderWorkersTest, StripsEqualTheSameStripsDrawnOnOneThread) {
  // A mask buffer and a rule map with every value, so masked drawing weighs each pixel.
  std::vector<uint32_t> maskPixels(800 * 600);
  std::vector<uint32_t*> maskRows(600);
  for (int i = 0; i < 800 * 600; ++i) maskPixels[i] = static_cast<uint32_t>(i * 2654435761u);
  for (int y = 0; y < 600; ++y) maskRows[y] = maskPixels.data() + y * 800;
  MaskComponent mask;
  mask.bufferSize = 800 * 600 * 4;
  mask.pixels = maskPixels.data();
  mask.rows = maskRows.data();
  std::vector<uint8_t> rule(800 * 600), levels(256);
  for (int i = 0; i < 800 * 600; ++i) rule[i] = static_cast<uint8_t>(i * 7 + i / 800);
  for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(255 - i);
  TweenSlot transition;
  transition.ruleWidth = 800;
  transition.ruleHeight = 600;
  transition.rulePixels = rule.data();
  transition.ruleLevels = levels.data();

  struct Rect {
    int32_t left, top, right, bottom;
  };
  const Rect rects[] = {{0, 0, 800, 599}, {0, 0, 799, 599}, {101, 37, 400, 300}, {100, 50, 333, 290}};
  const uint32_t modes[] = {BlendNormal, BlendNormal | BlendSmoothFlag, BlendAdd, BlendSub, BlendOverlay,
                            BlendMultiply};
  for (uint32_t workers = 1; workers <= 4; ++workers) {
    Start(workers);
    for (uint32_t mode : modes) {
      for (uint8_t alpha : {uint8_t{255}, uint8_t{160}}) {
        // Wide enough for every worker count's strip edges to cut it; scaled, so that the
        // sampled paths run too.
        TestSprite s(250, 77, mode, alpha, 200, 40);
        s.sprite->geometry->scale[0] = 1300;
        TransformSprite(s.sprite->geometry, nullptr, 600, 250, 77);
        for (const Rect& r : rects) {
          for (int masked = 0; masked < 2; ++masked) {
            TweenSlot* t = masked ? &transition : nullptr;
            Dirty(r.left, r.top, r.right, r.bottom);
            const std::vector<uint32_t> expected = DrawStripsByHand(s.sprite, &mask, t, static_cast<int>(workers));
            FakeBackBuffer::FillBackground();
            gJobs = 0;
            const int result = masked ? DrawTextureMasked(s.sprite, &mask, t, nullptr)
                                      : DrawTexture(s.sprite, &mask, nullptr, nullptr);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(gJobs.load(), workers > 1 ? static_cast<int>(workers) : 0);
            ASSERT_TRUE(gFakeBackBuffer == expected)
                << "workers " << workers << " mode " << mode << " alpha " << int(alpha) << " rect " << r.left
                << ".." << r.right << " masked " << masked;
          }
        }
      }
    }
    EXPECT_EQ(StopRenderWorkers(), 1);
  }
}

TEST_F(RenderWorkersTest, NarrowRectanglesAndClipSpansDrawOnTheCaller) {
  Start(2);
  ASSERT_EQ(RunningRenderWorkers(), 2);
  TestSprite s(10, 10, BlendNormal, 255);
  Dirty(20, 20, 23, 100);  // 3 columns
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(gJobs.load(), 0);
  EXPECT_NE(gFakeBackBuffer[50 * 800 + 21], BackgroundPixel(21, 50));
  EXPECT_EQ(gFakeBackBuffer[50 * 800 + 23], BackgroundPixel(23, 50));

  std::vector<SpanEdge> spans(600);
  for (SpanEdge& e : spans) e.left = 0, e.right = 800;
  s.sprite->geometry->clipSpans = spans.data();
  Dirty(0, 0, 800, 599);
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(gJobs.load(), 0);
  s.sprite->geometry->clipSpans = nullptr;
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(gJobs.load(), 2);
}

TEST_F(RenderWorkersTest, NothingDrawnLeavesFrameDrawnAlone) {
  Start(2);
  Dirty(0, 0, 800, 599);
  TestSprite s(0, 0, BlendNormal, 0);
  FrameDrawn = 0;
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DrawTexture(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DrawTextureMasked(s.sprite, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(FrameDrawn.load(), 0u);
  EXPECT_EQ(gBackBufferTakes, 0);

  // Into a render target: drawn there, by the workers, with the screen untouched.
  CpuImage* target = MakeTestImage(800, 600);
  s.sprite->alpha = 255;
  s.sprite->renderTarget = target;
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(FrameDrawn.load(), 0u);
  EXPECT_EQ(gBackBufferTakes, 0);
  EXPECT_EQ(gJobs.load(), 2);
  EXPECT_NE(reinterpret_cast<uint32_t*>(target->pixels)[5 * 800 + 7], 0u);
  s.sprite->renderTarget = nullptr;
  target->destroy(&target);

  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(FrameDrawn.load(), 1u);
}

// The second worker's job stalls until the draw has turned to one thread (its limit has
// passed), or - with gQuitInStall - it asks the game to quit and stalls until the test lets
// it go. A guard ends the stall should neither come, so that the test fails instead of hanging.
std::atomic<bool> gStalledJobEnded{false};
std::atomic<bool> gQuitInStall{false};
std::atomic<bool> gLetStallGo{false};
void StallSecondWorker(int slot) {
  ++gJobs;
  if (slot != 1) return;
  if (gQuitInStall.load()) gSystem.QuitFlag = 1;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < guard) {
    if (gQuitInStall.load() ? gLetStallGo.load() : gSystem.RenderWorkerCount.load() == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gStalledJobEnded = true;
}

TEST_F(RenderWorkersTest, AStalledJobTurnsDrawingToOneThreadAfterItEnded) {
  Start(2);
  gStalledJobEnded = false;
  gQuitInStall = false;
  SetRenderJobHookForTests(StallSecondWorker);
  TestSprite s(0, 0, BlendNormal, 255);
  Dirty(0, 0, 800, 599);
  const std::vector<uint32_t> expected = DrawStripsByHand(s.sprite, nullptr, nullptr, 2);
  FakeBackBuffer::FillBackground();
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  // The draw came back only once the late strip was drawn, with both strips' results.
  EXPECT_TRUE(gStalledJobEnded.load());
  EXPECT_TRUE(gFakeBackBuffer == expected);
  EXPECT_EQ(gSystem.RenderWorkerCount.load(), 1u);

  gJobs = 0;
  EXPECT_EQ(DrawTexture(s.sprite, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(gJobs.load(), 0);
}

TEST_F(RenderWorkersTest, QuitEndsTheWaitForAStalledJob) {
  Start(2);
  SetRenderJobHookForTests(StallSecondWorker);
  TestSprite s(0, 0, BlendNormal, 255);
  Dirty(0, 0, 800, 599);
  gStalledJobEnded = false;
  gQuitInStall = true;
  gLetStallGo = false;
  const auto start = std::chrono::steady_clock::now();
  DrawTexture(s.sprite, nullptr, nullptr, nullptr);
  const auto took = std::chrono::steady_clock::now() - start;
  // Only the quit can have ended the draw: the stalled strip is still being drawn.
  EXPECT_FALSE(gStalledJobEnded.load());
  // It ended the first wait, not the one after the limit (a look every 20 ms or so; the bound
  // only fails for a thread kept from running for most of a second).
  EXPECT_LT(took, std::chrono::milliseconds(kRenderWorkerDoneWaitMs));
  // The stop joins the worker once its job is over; it is never killed.
  std::thread letGo([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gLetStallGo = true;
  });
  EXPECT_EQ(StopRenderWorkers(), 1);
  EXPECT_TRUE(gStalledJobEnded.load());
  EXPECT_EQ(CountRegisteredThreads(), 0);
  letGo.join();
  gQuitInStall = false;
}

TEST_F(RenderWorkersTest, StartAndStopWithAndWithoutWorkers) {
  const int before = CountRegisteredThreads();
  Start(1);
  EXPECT_EQ(RunningRenderWorkers(), 0);
  EXPECT_EQ(CountRegisteredThreads(), before);
  EXPECT_EQ(StopRenderWorkers(), 1);
  Start(2);
  EXPECT_EQ(RunningRenderWorkers(), 2);
  EXPECT_EQ(CountRegisteredThreads(), before + 2);
  Start(2);  // a new game start replaces the running workers
  EXPECT_EQ(CountRegisteredThreads(), before + 2);
  EXPECT_EQ(StopRenderWorkers(), 1);
  EXPECT_EQ(RunningRenderWorkers(), 0);
  EXPECT_EQ(CountRegisteredThreads(), before);
  EXPECT_EQ(StopRenderWorkers(), 1);
}

}  // namespace
