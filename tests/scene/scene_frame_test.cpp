/*
 * Checks three pieces of scene frame work against expected numbers: advancing a tween's frame
 * counter, choosing the object at which drawing starts, and computing a window's clip rectangles.
 * Each group has a fixture on top of SceneFixture that sets engine globals such as FrameRateIndex,
 * ObjectSystemRunning or RootCanvas and puts them back in TearDown. Most tests walk a table: a row
 * sets up the state, the function runs, and its outputs are compared under a trace naming the row.
 * Calls that walk the scene run inside a SceneLockScope.
 */
#include "scene/scene_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "graphics/sprite_geometry.h"
#include "scene/scene_services.h"
#include "platform/clock.h"
#include "tests/scene/scene_fixture.h"

namespace {

// One row for AdvanceFrameCounter. The counter holds frames in 16.16 fixed point, so ten frames
// are 10u << 16. The amount added is elapsed / interval x speed x factor: 160 ms at 16 ms, speed
// 0.5 and factor 3 gives 10 x 0.5 x 3 = 15 frames, on top of the 7 already in the counter.
struct CounterCase {
  const char* what;
  uint32_t state;
  uint32_t skip;
  // Index 3 is speed 1.0 and index 1 is 0.5. An index past the table gives the same 32 times as
  // skipping.
  uint32_t speedIndex;
  // Index 4 is a 16 ms interval. The row with index 200 expects 2 frames from 1000 ms, so the
  // longest interval is 500 ms.
  uint8_t frameRateIndex;
  uint32_t elapsed;
  uint32_t factor;
  uint32_t start;      // the counter before
  uint32_t expected;   // the counter after
};

class FrameCounterTest : public SceneFixture {
 protected:
  void TearDown() override {
    // FrameRateIndex is a global that outlives the test, so it goes back to 4, the index nearly
    // all rows use.
    FrameRateIndex.store(4);
    SceneFixture::TearDown();
  }
};

TEST_F(FrameCounterTest, AdvancesByStateSpeedAndInterval) {
  // The top is reached at 65536 frames, since 65536 << 16 is 2^32. The 70 s row makes 70000 / 16 x
  // 32 = 140000 frames, far past it; the large factor makes 1 x 65536, the first value that no
  // longer fits.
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
    // Each row restarts the clock at the same time, and start is read before the clock moves, so
    // now - start equals elapsed. With 0xFFFFFFF0 the 32-bit sum wraps to 99984, which is 16 ms
    // before start.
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
  // 4 x 3 pixels at 4 bytes each make 48 bytes, far less than a screen, so a clear sized by
  // anything but the image itself would run past the end.
  ASSERT_EQ(AllocImagePixels(small, 4, 3), 1);
  ASSERT_EQ(AllocImagePixels(other, 4, 3), 1);
  small->flags = kCaptureImageFlags;
  other->flags = 0x100;
  // Both images get the same non-zero fill, so a cleared byte and an untouched byte can be told
  // apart afterwards.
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

namespace {

// Gives the objects a draw callback without any drawing; the tests below only search the render
// list.
int DrawNothing(SceneObject*) { return 1; }

// Two objects, "below" (half transparent) then "cover" (an opaque full-screen sprite); each
// case changes the cover and sets a dirty rectangle.
class DrawStartTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // FindDrawStart returns null while this is 0, so the search needs it set first.
    ObjectSystemRunning.store(1);
    canvas_.clip = ClipRect{0, 0, 800, 600};
    below_ = Opaque("below");
    cover_ = Opaque("cover");
  }
  void TearDown() override {
    ObjectSystemRunning.store(0);
    for (SceneObject* o : {below_, cover_}) {
      // Make can fail, which leaves a null member here even though the test itself stopped at its
      // ASSERT.
      if (!o) continue;
      // The mask and canvas are members of this fixture and the geometry was allocated in Opaque.
      // The objects must let go of all three before the base fixture tears the scene down.
      o->mask = nullptr;
      o->canvas = nullptr;
      delete o->sprite->geometry;
      o->sprite->geometry = nullptr;
    }
    SceneFixture::TearDown();
  }
  // Builds an object that passes as a full-screen cover: DrawTexture as its routine, an 800 x 600
  // quad and blend mode 0x100. Each case then spoils one of these conditions or shrinks the quad.
  // The 0x100 here is a blend mode; the same number in an image's flags marks an alpha channel.
  SceneObject* Opaque(const char* name) {
    SceneObject* o = Make(name);
    if (!o) return nullptr;
    CpuImage* image = AllocImageHeader();
    image->owner = o;
    o->image = image;
    o->sprite = FakeSprite(o, image);
    o->sprite->blendMode = 0x100;
    o->sprite->geometry = new SpriteGeometry{};
    SetQuad(o, 0, 0, 800, 600);
    o->drawRoutine = DrawTexture;
    o->drawCallback = DrawNothing;
    o->canvas = &canvas_;
    return o;
  }
  // Corners top-left, top-right, bottom-right, bottom-left.
  static void SetQuad(SceneObject* o, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    SpriteGeometry* g = o->sprite->geometry;
    g->vertexCount = 4;
    // For (0, 0, 800, 300) this gives the corners (0,0), (800,0), (800,300), (0,300).
    const int16_t xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) g->screenX[i] = xs[i], g->screenY[i] = ys[i];
  }

 public:
  // These members are public because the case lambdas reach canvas_ and mask_ through a
  // DrawStartTest pointer. The test body is in a class derived from the fixture, and C++ refuses
  // protected access through a base pointer there.
  CanvasRecord canvas_;
  MaskComponent mask_;
  SceneObject* below_ = nullptr;
  SceneObject* cover_ = nullptr;
};

TEST_F(DrawStartTest, CoversCropsAndNonCovers) {
  ASSERT_TRUE(below_ && cover_);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the fixture and the cover
    // as arguments.
    void (*change)(DrawStartTest*, SceneObject* cover);
    DirtyRectRecord dirty;
    const char* start;  // the object drawing starts at
    // 0 when drawing starts at the cover, 1 when it starts at "below" and the background has to be
    // cleared first.
    int clear;
    DirtyRectRecord after;
    // Rows cropped from the top and from the bottom of the dirty rectangle. A cover of rows 0 to
    // 300 gives 300 and 0 and moves the top to 300; one of rows 400 to 600 gives 0 and 200 and
    // moves the bottom to 400.
    int32_t occlusion0, occlusion1;  // the cover's words afterwards
  };
  const DirtyRectRecord screen{0, 0, 800, 600};
  const Case cases[] = {
      {"a full-screen cover hides everything below", [](DrawStartTest*, SceneObject*) {}, screen, "cover", 0,
       screen, 0, 0},
      {"an empty rectangle starts at the top candidate", [](DrawStartTest*, SceneObject*) {}, DirtyRectRecord{},
       "cover", 0, DirtyRectRecord{}, 0, 0},
      {"a cover of the top half crops the rows it hides",
       [](DrawStartTest*, SceneObject* c) { SetQuad(c, 0, 0, 800, 300); }, screen, "below", 1,
       DirtyRectRecord{0, 300, 800, 600}, 300, 0},
      {"a cover of the bottom half crops from below",
       [](DrawStartTest*, SceneObject* c) { SetQuad(c, 0, 400, 800, 600); }, screen, "below", 1,
       DirtyRectRecord{0, 0, 800, 400}, 0, 200},
      {"a rectangle past the screen is clamped first", [](DrawStartTest*, SceneObject*) {},
       DirtyRectRecord{-50, -20, 900, 700}, "cover", 0, screen, 0, 0},
      {"alpha below 255", [](DrawStartTest*, SceneObject* c) { c->sprite->alpha = 200; }, screen, "below", 1,
       screen, 0, 0},
      {"add blend", [](DrawStartTest*, SceneObject* c) { c->sprite->blendMode = 0x200; }, screen, "below", 1,
       screen, 0, 0},
      {"an alpha channel", [](DrawStartTest*, SceneObject* c) { c->sprite->image->flags = 0x100; }, screen,
       "below", 1, screen, 0, 0},
      {"a capture image", [](DrawStartTest*, SceneObject* c) { c->sprite->image->flags = 0x115; }, screen,
       "below", 1, screen, 0, 0},
      {"rotated", [](DrawStartTest*, SceneObject* c) {
         SpriteGeometry* g = c->sprite->geometry;
         // A diamond around (400, 300) reaching 600 each way. Its box contains the screen, but the
         // corner (0, 0) is 400 + 300 = 700 away and stays uncovered, so a test of the box alone
         // would be wrong.
         const int16_t xs[4] = {400, 1000, 400, -200}, ys[4] = {-300, 300, 900, 300};
         for (int i = 0; i < 4; ++i) g->screenX[i] = xs[i], g->screenY[i] = ys[i];
       }, screen, "below", 1, screen, 0, 0},
      {"masked", [](DrawStartTest* t, SceneObject* c) { c->mask = &t->mask_; }, screen, "below", 1, screen, 0,
       0},
      {"in a rotated canvas", [](DrawStartTest* t, SceneObject*) { t->canvas_.geometry.angle[2] = 10; }, screen,
       "below", 1, screen, 0, 0},
      {"a perspective quad with a level top", [](DrawStartTest*, SceneObject* c) {
         SpriteGeometry* g = c->sprite->geometry;
         // The top edge spans the whole screen, but the bottom edge runs only from 100 to 700,
         // leaving both lower corners open. Looking at the first two corners is not enough.
         const int16_t xs[4] = {0, 800, 700, 100}, ys[4] = {0, 0, 600, 600};
         for (int i = 0; i < 4; ++i) g->screenX[i] = xs[i], g->screenY[i] = ys[i];
       }, screen, "below", 1, screen, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset both objects, with stale occlusion words on each (the last object too).
    for (SceneObject* o : {below_, cover_}) {
      o->sprite->alpha = 255;
      o->sprite->blendMode = 0x100;
      o->sprite->image->flags = 0;
      o->mask = nullptr;
      SetQuad(o, 0, 0, 800, 600);
      o->occlusion[0] = o->occlusion[1] = 77;
    }
    below_->sprite->alpha = 128;  // below is drawn, never a cover itself
    // Both objects share this canvas, so an angle left by the rotated-canvas row would stop the
    // cover in the rows after it.
    canvas_.geometry.angle[2] = 0;
    c.change(this, cover_);
    SceneLockScope scene;
    int clear = -1;
    // A copy, because FindDrawStart clamps and crops the rectangle in place and the row itself is
    // const.
    DirtyRectRecord dirty = c.dirty;
    RenderListNode* start = FindDrawStart(&clear, &dirty);
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start->object->name, c.start);
    EXPECT_EQ(clear, c.clear);
    EXPECT_EQ(dirty.left, c.after.left);
    EXPECT_EQ(dirty.top, c.after.top);
    EXPECT_EQ(dirty.right, c.after.right);
    EXPECT_EQ(dirty.bottom, c.after.bottom);
    EXPECT_EQ(cover_->occlusion[0], c.occlusion0);
    EXPECT_EQ(cover_->occlusion[1], c.occlusion1);
    // Holds even when the cover hides everything, so the search has to reset the words of objects
    // below its starting point too.
    EXPECT_EQ(below_->occlusion[0], 0);
    EXPECT_EQ(below_->occlusion[1], 0);
    // The lighter test agrees, except that it lets a turned canvas cover (a capture image's
    // flags carry the alpha-channel bit, so it fails either way).
    const bool covered = std::string(c.start) == "cover" || std::string(c.what) == "in a rotated canvas";
    // Leaves out the rows with an empty or off-screen rectangle, since NeedsFullRedraw is given
    // the whole screen here. A half cover counts as not covered and expects 1.
    if (!c.dirty.right || c.dirty.left < 0) continue;
    EXPECT_EQ(NeedsFullRedraw(screen), covered ? 0 : 1);
  }
}

TEST_F(DrawStartTest, NoStartWhileStoppedOrEmpty) {
  int clear = -1;
  SceneLockScope scene;
  // Both objects are in the scene here, so the null comes from the stopped system alone.
  ObjectSystemRunning.store(0);
  EXPECT_EQ(FindDrawStart(&clear, nullptr), nullptr);
  ObjectSystemRunning.store(1);
  // Without the out flag the search takes the full screen and crops nothing.
  below_->sprite->alpha = 128;
  SetQuad(cover_, 0, 0, 800, 300);
  RenderListNode* start = FindDrawStart(nullptr, nullptr);
  ASSERT_NE(start, nullptr);
  EXPECT_STREQ(start->object->name, "below");
  // The same half cover gives 300 in the table test, where the caller passes the out flag.
  EXPECT_EQ(cover_->occlusion[0], 0);
}

}  // namespace

namespace {

class WindowBoundsTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    saved_ = RootCanvas.clip;
    RootCanvas.clip = ClipRect{0, 0, 800, 600};
  }
  void TearDown() override {
    // The canvases belong to records_, which goes away with this fixture, so the objects drop
    // their pointers first. An object that was given several canvases is listed several times,
    // which does no harm.
    for (SceneObject* o : owned_) o->canvas = nullptr;
    RootCanvas.clip = saved_;
    SceneFixture::TearDown();
  }
  // Gives the object a canvas of its own, width x height at (x, y), unscaled.
  CanvasRecord* Window(SceneObject* o, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Each record is allocated on its own, so a pointer returned earlier, such as parentCanvas,
    // stays valid when the vector grows. A canvas replaced on the same object also lives until the
    // fixture ends.
    records_.push_back(std::make_unique<CanvasRecord>());
    CanvasRecord* c = records_.back().get();
    c->owner = o;
    c->rect = ClipRect{x, y, width, height};
    InitSpriteGeometry(&c->geometry, width, height);
    // 1000 stands for a scale of 1.
    c->geometry.scale[0] = c->geometry.scale[1] = c->geometry.scale[2] = 1000;
    o->canvas = c;
    o->x = x;
    o->y = y;
    owned_.push_back(o);
    return c;
  }
  ClipRect saved_;
  std::vector<std::unique_ptr<CanvasRecord>> records_;
  std::vector<SceneObject*> owned_;
};

bool Same(const ClipRect& a, const ClipRect& b) {
  return a.leftBytes == b.leftBytes && a.top == b.top && a.widthBytes == b.widthBytes && a.height == b.height;
}

TEST_F(WindowBoundsTest, ClipsToParentAndScreen) {
  struct Case {
    const char* what;
    ClipRect parentClip;
    int32_t x, y, width, height;
    // Three stages: bounds is the window unclipped, clip is bounds cut to the parent's clip, and
    // screenClip is clip cut to the screen. A window of 400 x 300 at (600, 500) in a parent
    // reaching past the screen keeps 400 x 300 as its clip but only 200 x 100 on screen. With no
    // overlap the size becomes 0, not negative, and the position stays.
    ClipRect bounds, clip, screenClip;
  };
  const Case cases[] = {
      {"inside the screen", {0, 0, 800, 600}, 100, 50, 200, 100, {100, 50, 200, 100}, {100, 50, 200, 100},
       {100, 50, 200, 100}},
      {"past the right and bottom", {0, 0, 800, 600}, 700, 550, 200, 100, {700, 550, 200, 100},
       {700, 550, 100, 50}, {700, 550, 100, 50}},
      {"past the left and top", {0, 0, 800, 600}, -50, -20, 200, 100, {-50, -20, 200, 100}, {0, 0, 150, 80},
       {0, 0, 150, 80}},
      {"inside a parent window's clip", {200, 100, 300, 300}, 100, 150, 500, 500, {100, 150, 500, 500},
       {200, 150, 300, 250}, {200, 150, 300, 250}},
      {"a parent clip past the screen still leaves the screen", {-100, -100, 1200, 900}, 600, 500, 400, 300,
       {600, 500, 400, 300}, {600, 500, 400, 300}, {600, 500, 200, 100}},
      {"entirely outside the parent", {0, 0, 300, 300}, 400, 400, 50, 50, {400, 400, 50, 50}, {400, 400, 0, 0},
       {400, 400, 0, 0}},
  };
  SceneObject* parent = Make("parent");
  SceneObject* window = Make("parent/window");
  ASSERT_TRUE(parent && window);
  CanvasRecord* parentCanvas = Window(parent, 0, 0, 800, 600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasRecord* canvas = Window(window, c.x, c.y, c.width, c.height);
    // Set directly, because ComputeWindowBounds is called for the child only and takes the
    // parent's clip as it finds it.
    parentCanvas->clip = c.parentClip;
    SceneLockScope scene;
    ComputeWindowBounds(window);
    EXPECT_TRUE(Same(canvas->bounds, c.bounds));
    EXPECT_TRUE(Same(canvas->clip, c.clip)) << canvas->clip.leftBytes << " " << canvas->clip.top << " "
                                            << canvas->clip.widthBytes << " " << canvas->clip.height;
    EXPECT_TRUE(Same(canvas->screenClip, c.screenClip));
    const ClipRect& s = canvas->screenClip;
    // Only the horizontal fields are multiplied; top and height stay in rows. A left of 600 and a
    // width of 200 become 1800 and 600 here.
    EXPECT_TRUE(Same(canvas->screenClip3, ClipRect{s.leftBytes * 3, s.top, s.widthBytes * 3, s.height}));
    EXPECT_TRUE(Same(canvas->screenClip4, ClipRect{s.leftBytes * 4, s.top, s.widthBytes * 4, s.height}));
  }
}

// A turned window takes the box of its projected corners, and stays within the screen; a
// window turned only about its second axis with an odd half height grows one row.
TEST_F(WindowBoundsTest, TurnedWindowsAndTheOddHeightRule) {
  SceneObject* window = Make("window");
  ASSERT_NE(window, nullptr);
  CanvasRecord* canvas = Window(window, 700, 100, 200, 100);
  canvas->geometry.angle[2] = 45;
  SceneLockScope scene;
  ComputeWindowBounds(window);
  // Read after the call, so the expected box comes from the corners ComputeWindowBounds worked
  // with.
  const SpriteGeometry& g = canvas->geometry;
  int32_t minX = g.screenX[0], maxX = g.screenX[0];
  for (int i = 1; i < 4; ++i) minX = std::min<int32_t>(minX, g.screenX[i]), maxX = std::max<int32_t>(maxX, g.screenX[i]);
  EXPECT_EQ(canvas->bounds.leftBytes, minX);
  EXPECT_EQ(canvas->bounds.widthBytes, maxX - minX);
  EXPECT_GT(canvas->bounds.height, 100);  // a turned box is taller than the window
  EXPECT_LE(canvas->screenClip.leftBytes + canvas->screenClip.widthBytes, 800);

  for (int32_t height : {100, 102}) {  // half heights 50 (even) and 51 (odd)
    SCOPED_TRACE(height);
    // A fresh canvas drops the 45 degrees set on angle[2] above; the extra row is expected only
    // when angle[1] alone is turned.
    canvas = Window(window, 100, 100, 200, height);
    canvas->geometry.angle[1] = 30;
    ComputeWindowBounds(window);
    const SpriteGeometry& t = canvas->geometry;
    int32_t minY = t.screenY[0], maxY = t.screenY[0];
    for (int i = 1; i < 4; ++i) minY = std::min<int32_t>(minY, t.screenY[i]), maxY = std::max<int32_t>(maxY, t.screenY[i]);
    // The rule looks at half the height, not the height: 102 is even, but 102 / 2 = 51 is odd and
    // adds a row, while 100 / 2 = 50 adds none.
    EXPECT_EQ(canvas->bounds.height, maxY - minY + ((height / 2) % 2 ? 1 : 0));
  }
}

}  // namespace
