/*
 * Each test prepares engine globals or back buffer pixels, calls the presenter, and reads the
 * result back from the dirty rectangle record, the headless window or the recorded pacing waits. A
 * frame takes the same path throughout: InvalidateScreenRect grows the dirty rectangle, FrameDrawn
 * marks that there is something to show, and PresentFrame hands the area to the function in
 * PresentFunctions, empties the rectangle and paces. The settings, function table and hooks are
 * process-wide, so values changed for a test are mostly put back before it ends. The fixture has
 * already run InitPresenter when a test body starts, so tests about start-up shut the presenter
 * down first.
 */
#include "graphics/presenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/image_capture_hooks.h"
#include "foundation/window_block.h"
#include "platform/clock.h"
#include "tests/graphics/presenter_fixture.h"

namespace {

// Position and size, as InvalidateScreenRect takes them. The records compared against hold edges
// instead: {10, 20, 30, 40} here becomes {10, 20, 40, 60} there.
struct Box {
  int32_t x, y, w, h;
};

bool SameRect(const DirtyRectRecord& r, DirtyRectRecord want) {
  return r.left == want.left && r.top == want.top && r.right == want.right && r.bottom == want.bottom;
}

std::string Describe(const DirtyRectRecord& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

// Four edges of -1 together mean an empty rectangle; a single edge at -1 is an ordinary coordinate
// and must survive the next union.
TEST_F(PresenterTest, DirtyRectUnions) {
  struct Case {
    const char* name;
    bool scaled;
    std::vector<Box> calls;
    DirtyRectRecord want;
  };
  // On a scaled path each union is followed by widening by 2 on every side, with the near edges
  // held at 0. {10, 20, 40, 60} becomes {8, 18, 42, 62}; joining {100, 0, 110, 10} gives {8, 0,
  // 110, 62}, widened to {6, 0, 112, 64}. A far edge that would overflow stops at INT32_MAX: 100 +
  // INT32_MAX does not wrap to a negative bottom. A rectangle that adds nothing causes no widening
  // either.
  const Case cases[] = {
      {"nothing invalidated", false, {}, {-1, -1, -1, -1}},
      {"first union on the plain path", false, {{10, 20, 30, 40}}, {10, 20, 40, 60}},
      {"second union on the plain path", false, {{10, 20, 30, 40}, {100, 0, 10, 10}}, {10, 0, 110, 60}},
      {"first union widened on a scaled path", true, {{10, 20, 30, 40}}, {8, 18, 42, 62}},
      {"widened again at the second union", true, {{10, 20, 30, 40}, {100, 0, 10, 10}}, {6, 0, 112, 64}},
      {"past the screen stays until presented", false, {{-50, -50, 100, 100}}, {-50, -50, 50, 50}},
      {"clamped on a scaled path", true, {{-50, -50, 100, 100}}, {0, 0, 52, 52}},
      {"edges at -1 are edges", false, {{-1, -1, 11, 11}, {5, 5, 10, 10}}, {-1, -1, 15, 15}},
      {"one edge at -1 survives", false, {{-1, 5, 3, 3}, {10, 10, 5, 5}}, {-1, 5, 15, 15}},
      {"wholly outside the screen adds nothing", false, {{10, 10, 5, 5}, {900, 700, 10, 10}, {-30, 0, 30, 5}},
       {10, 10, 15, 15}},
      {"below the last row adds nothing", true, {{600, 600, 10, 10}}, {-1, -1, -1, -1}},
      {"far edges past the 32-bit range", false, {{10, 10, 5, 5}, {INT32_MAX - 5, 0, 100, 10}, {0, 100, 10, INT32_MAX}},
       {0, 10, 15, INT32_MAX}},
      {"inverted and empty rectangles skipped", false, {{10, 10, 5, 5}, {50, 50, -10, 10}, {0, 0, 0, 10}, {0, 0, 10, -4}},
       {10, 10, 15, 15}},
  };
  // With these two settings SelectPresentPath(1) picks the nearest-neighbour scaled path, while
  // SelectPresentPath(0) stays on the plain one, so the flag in each case decides alone.
  gSystem.AspectFixedMode = 1;
  gSystem.ScalingMode = 2;
  for (const Case& c : cases) {
    SelectPresentPath(c.scaled ? 1 : 0);
    ClearDirtyRect();
    for (const Box& b : c.calls) InvalidateScreenRect(b.x, b.y, b.w, b.h);
    const DirtyRectRecord got = ReadDirtyRect();
    EXPECT_TRUE(SameRect(got, c.want)) << c.name << ": " << Describe(got);
  }
  gSystem.AspectFixedMode = 0;
  gSystem.ScalingMode = 0;
}

TEST_F(PresenterTest, SpriteAreaClippedToItsClipRect) {
  CpuImage* image = CreateImage(4, 4, 0, 255);
  ASSERT_NE(image, nullptr);
  SpriteGeometry geometry;
  geometry.vertexCount = 4;
  // The corners are in no sorted order, so the box needs the minimum and maximum over all four: x
  // runs from the third corner's 90 to the second's 160, y from 40 to 120.
  const int16_t xs[4] = {100, 160, 90, 150}, ys[4] = {50, 40, 120, 110};
  for (int i = 0; i < 4; ++i) {
    geometry.screenX[i] = xs[i];
    geometry.screenY[i] = ys[i];
  }
  // Start and size, not two edges. The horizontal values are four times the pixel count, the
  // vertical ones are plain rows.
  ClipRect clip{120 * 4, 45, 200 * 4, 400};  // columns 120..320, rows 45..445
  Sprite sprite;
  sprite.image = image;
  sprite.geometry = &geometry;

  struct Case {
    const char* name;
    Sprite* sprite;
    const ClipRect* clip;
    DirtyRectRecord want;
  };
  ClipRect outside{500 * 4, 0, 10 * 4, 10};
  Sprite glyph;  // an image without geometry, as glyph sprites are
  glyph.image = image;
  const Case cases[] = {
      {"bounding box of the corners", &sprite, nullptr, {90, 40, 160, 120}},
      {"clipped", &sprite, &clip, {120, 45, 160, 120}},
      {"wholly outside its clip adds nothing", &sprite, &outside, {-1, -1, -1, -1}},
      {"no geometry adds nothing", &glyph, nullptr, {-1, -1, -1, -1}},
      {"null adds nothing", nullptr, nullptr, {-1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    ClearDirtyRect();
    // Set on the shared sprite in every round, also to null, so a clip from the case before does
    // not linger. The glyph and null cases do not use it.
    sprite.clipRect = const_cast<ClipRect*>(c.clip);
    InvalidateSprite(c.sprite);
    const DirtyRectRecord got = ReadDirtyRect();
    EXPECT_TRUE(SameRect(got, c.want)) << c.name << ": " << Describe(got);
  }
  // Both sprites point at this image, so it is destroyed only after the last InvalidateSprite.
  DestroyImage(&image);
}

TEST_F(PresenterTest, InitShowsBlackAndShutdownTakesTheBufferAway) {
  int w = 0, h = 0;
  const std::vector<uint32_t> picture = plat::ShownPicture(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // The one present is the black frame that InitPresenter itself sends out during SetUp.
  EXPECT_EQ(plat::ShownPresentCount(), 1u);
  const plat::Rect area = plat::LastShownArea();
  EXPECT_EQ(area.right - area.left, 800);
  EXPECT_EQ(area.bottom - area.top, 600);
  for (uint32_t p : picture) ASSERT_EQ(p, 0u);

  uint32_t bw = 0, bh = 0;
  uint32_t* bits = nullptr;
  ASSERT_EQ(PresentFunctions.GetBackBuffer(&bw, &bh, &bits), 1);
  EXPECT_EQ(bw, 800u);
  EXPECT_EQ(bh, 600u);
  // 600 visible rows and two spare ones at 4 bytes a pixel, 1,926,400 bytes. The row table covers
  // the spare rows too, and rows follow each other from the top without gaps.
  EXPECT_EQ(gPresenter.BackBufferDib->sizeWithSpare, 800 * 602 * 4);
  EXPECT_EQ(gPresenter.BackBufferDib->rows[601], bits + 800 * 601);
  EXPECT_EQ(GetFrameRate(), 60.0);

  ShutdownPresenter();
  // The table can still be called after shutdown: it reports failure and nulls the caller's
  // pointer, so no pointer to the released buffer is left behind.
  EXPECT_EQ(PresentFunctions.GetBackBuffer(&bw, &bh, &bits), 0);
  EXPECT_EQ(bits, nullptr);
  EXPECT_FALSE(plat::PresenterOpen());
  ShutdownPresenter();  // harmless twice
}

TEST_F(PresenterTest, InitRefusedWithoutTheWindows) {
  ShutdownPresenter();
  gWindow.ready = 0;
  EXPECT_EQ(InitPresenter(), 0);
  EXPECT_FALSE(plat::PresenterOpen());
  // Put back before TearDown, which still has a window to take down.
  gWindow.ready = 1;
}

TEST_F(PresenterTest, OnlyTheDirtyRectReachesTheWindow) {
  FillPattern();
  InvalidateScreenRect(100, 50, 20, 10);
  // Without this flag PresentFrame would empty the rectangle and show nothing.
  FrameDrawn = 1;
  PresentFrame(0);
  // Columns 100..119 and rows 50..60: the bottom row is inclusive.
  const plat::Rect area = plat::LastShownArea();
  EXPECT_EQ(area.left, 100);
  EXPECT_EQ(area.top, 50);
  EXPECT_EQ(area.right, 120);
  EXPECT_EQ(area.bottom, 61);
  const struct {
    int x, y;
    bool inside;
  } probes[] = {{100, 50, true}, {119, 60, true}, {99, 50, false}, {120, 55, false}, {110, 49, false}, {110, 61, false}};
  for (const auto& p : probes) {
    // Pixels outside the area are still 0 from the black first frame, although the pattern fills
    // the whole back buffer.
    EXPECT_EQ(Shown(p.x, p.y), p.inside ? PatternPixel(p.x, p.y) : 0u) << p.x << ", " << p.y;
  }
  EXPECT_TRUE(SameRect(ReadDirtyRect(), {-1, -1, -1, -1}));
  EXPECT_EQ(FrameDrawn.load(), 0u);
}

TEST_F(PresenterTest, PresentClampsAndNeverShowsTheSpareRow) {
  struct Case {
    const char* name;
    Box box;
    plat::Rect want;
  };
  // The bottom row is inclusive, so a box ending at -50 + 100 = 50 shows rows 0..50, which is 51
  // rows. For the whole screen the same rule would reach row 600, a spare row, and the clamp stops
  // it at 600 rows.
  const Case cases[] = {
      {"past the top-left: 51 rows", {-50, -50, 100, 100}, {0, 0, 50, 51}},
      {"the whole screen: 600 rows, not the spare one", {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"past the bottom-right", {700, 550, 300, 300}, {700, 550, 800, 600}},
  };
  FillPattern();
  for (const Case& c : cases) {
    InvalidateScreenRect(c.box.x, c.box.y, c.box.w, c.box.h);
    FrameDrawn = 1;
    PresentFrame(1);
    const plat::Rect a = plat::LastShownArea();
    EXPECT_TRUE(a.left == c.want.left && a.top == c.want.top && a.right == c.want.right && a.bottom == c.want.bottom)
        << c.name << ": " << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom;
  }
  EXPECT_EQ(Shown(799, 599), PatternPixel(799, 599));
}

TEST_F(PresenterTest, PresentFrameStatesAndNothingDrawn) {
  const uint32_t shown = plat::ShownPresentCount();
  // While a load is pending or running, an unforced present returns early and keeps both the
  // rectangle and the flag, so the drawn area is not lost.
  for (uint32_t state : {StateLoadRequested, StateLoading}) {
    gSystem.EngineState = state;
    InvalidateScreenRect(0, 0, 10, 10);
    FrameDrawn = 1;
    PresentFrame(0);
    EXPECT_TRUE(SameRect(ReadDirtyRect(), {0, 0, 10, 10})) << state;
    EXPECT_EQ(FrameDrawn.load(), 1u) << state;
    EXPECT_TRUE(gPaceWaits.empty()) << state;
  }
  EXPECT_EQ(plat::ShownPresentCount(), shown);
  // Forced, the frame goes out in any state.
  PresentFrame(1);
  EXPECT_EQ(plat::ShownPresentCount(), shown + 1);

  // Nothing drawn: nothing shown, but the rectangle is emptied and the frame paced.
  gSystem.EngineState = StateRunning;
  gPaceWaits.clear();
  InvalidateScreenRect(0, 0, 10, 10);
  PresentFrame(0);
  EXPECT_EQ(plat::ShownPresentCount(), shown + 1);
  EXPECT_TRUE(SameRect(ReadDirtyRect(), {-1, -1, -1, -1}));
  EXPECT_EQ(gPaceWaits.size(), 1u);
}

// An area invalidated while the frame is being presented is kept for the next frame.
TEST_F(PresenterTest, AnAreaInvalidatedDuringThePresentIsKept) {
  const PresentFunctionTable saved = PresentFunctions;
  // Invalidating inside the Present call puts the new area in the middle of PresentFrame. It
  // survives only if the rectangle is not emptied after Present returns.
  PresentFunctions.Present = [] {
    PresentBitBlt();
    InvalidateScreenRect(300, 300, 5, 5);
  };
  InvalidateScreenRect(0, 0, 10, 10);
  FrameDrawn = 1;
  PresentFrame(0);
  PresentFunctions = saved;
  const DirtyRectRecord r = ReadDirtyRect();
  // The presented area ends at 10, so a far edge of 305 can only come from the late area.
  EXPECT_EQ(r.right, 305) << Describe(r);
  EXPECT_EQ(r.bottom, 305) << Describe(r);
}

TEST_F(PresenterTest, PacingFollowsThePlaySpeed) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t speedIndex;
    uint32_t skip;
    uint32_t elapsed;
    std::vector<uint32_t> waits;
  };
  // The wait is 16 ms divided by the speed factor, truncated, less the time already gone: 16 / 1.5
  // = 10.67 gives 10, and 16 - 5 gives 11. Nothing is waited when that time has passed.
  const Case cases[] = {
      {"factor 1.0: the rest of 16 ms", StateRunning, 3, 0, 0, {16}},
      {"factor 1.0, 5 ms gone", StateRunning, 3, 0, 5, {11}},
      {"factor 1.0, late: no wait", StateRunning, 3, 0, 20, {}},
      {"factor 0.5: 32 ms", StateRunning, 1, 0, 0, {32}},
      {"factor 1.5: 10.67 truncated", StateRunning, 4, 0, 0, {10}},
      {"factor 16.0: 1 ms", StateRunning, 11, 0, 0, {1}},
      {"the system screen runs at 1.0", StateSystemScreen, 1, 0, 0, {16}},
      {"skipping does not pace", StateRunning, 3, 1, 0, {}},
  };
  // The clock stands still at 5000 and the recorded wait does not move it, so the elapsed time is
  // exactly what each case sets.
  plat::UseFakeClock(true, 5000);
  for (const Case& c : cases) {
    gSystem.EngineState = c.state;
    gSystem.PlaySpeedIndex = c.speedIndex;
    gSystem.SkipMode = c.skip;
    LastFrameTime = 5000 - c.elapsed;
    gPaceWaits.clear();
    PresentFrame(0);
    EXPECT_EQ(gPaceWaits, c.waits) << c.name;
    // A late frame restarts the count from now: 4980 becomes 5000, so lost time is not made up by
    // shorter waits later.
    EXPECT_EQ(LastFrameTime.load(), c.skip ? 5000 - c.elapsed : 5000u) << c.name;
  }
  gSystem.SkipMode = 0;
}

TEST_F(PresenterTest, PathsFollowTheFullScreenSettings) {
  struct Case {
    const char* name;
    int fullScreen;
    uint32_t aspectFixed;
    uint32_t scaling;
    void (*present)();
  };
  // The scaling mode matters only in full screen with the aspect ratio fixed; otherwise, and for
  // an unknown mode, the plain copy is used.
  const Case cases[] = {
      {"windowed", 0, 1, 3, PresentBitBlt},
      {"display switch", 1, 0, 3, PresentBitBlt},
      {"filtering device absent: nearest", 1, 1, 1, PresentScaledNearest},
      {"nearest", 1, 1, 2, PresentScaledNearest},
      {"bilinear", 1, 1, 3, PresentScaledBilinear},
      {"unknown scaling mode", 1, 1, 9, PresentBitBlt},
  };
  for (const Case& c : cases) {
    gSystem.AspectFixedMode = c.aspectFixed;
    gSystem.ScalingMode = c.scaling;
    EXPECT_EQ(SelectPresentPath(c.fullScreen), 1) << c.name;
    EXPECT_EQ(PresentFunctions.Present, c.present) << c.name;
    EXPECT_EQ(PresentFunctions.GetBackBuffer, GetBackBufferDib) << c.name;
    // Whatever the path, drawing goes to the same back buffer; only the way it is shown changes.
    EXPECT_EQ(gPresenter.CurrentBackSurface, gPresenter.BackBufferDib) << c.name;
  }
  EXPECT_EQ(gSystem.HardwareInterpolation.load(), 0u);
  gSystem.AspectFixedMode = 0;
  gSystem.ScalingMode = 0;
}

TEST_F(PresenterTest, ControlBarBufferOnlyWithItsWindow) {
  uint32_t w = 1, h = 1;
  // Deliberately not null, so the check below proves that the failed call cleared it. It is never
  // read through.
  uint32_t* bits = reinterpret_cast<uint32_t*>(&w);
  EXPECT_EQ(PresentFunctions.GetControlBarBuffer(&w, &h, &bits), 0);
  EXPECT_EQ(bits, nullptr);
  PresentFunctions.PresentControlBar();  // nothing to show, nothing to touch

  ShutdownPresenter();
  // The buffer is made by InitPresenter when this window is set, so the presenter has to be
  // started again to get one.
  gWindow.ControlBarWindow = plat::kControlBarWindow;
  ASSERT_EQ(InitPresenter(), 1);
  gWindow.ControlBarWindow = 0;
  ASSERT_EQ(PresentFunctions.GetControlBarBuffer(&w, &h, &bits), 1);
  EXPECT_EQ(w, 460u);
  EXPECT_EQ(h, 30u);
  bits[460 * 30 - 1] = 0xFFFFFFFF;
  PresentFunctions.PresentControlBar();
  // The last pixel is zeroed by the present, so control bar drawing does not carry over to the
  // next one.
  EXPECT_EQ(bits[460 * 30 - 1], 0u);
}

// Index 0 counts redraws with Hideable objects, index 1 those without. They are globals because
// the hook takes a plain function, which cannot carry state.
int gRedraws[2];
void CountRedraw(int skipHideable) {
  ++gRedraws[skipHideable ? 1 : 0];
  // What the scene draws: a different picture with and without Hideable objects.
  gPresenter.BackBufferDib->bits[0] = skipHideable ? 0xFF112233u : 0xFF445566u;
}

TEST_F(PresenterTest, SnapshotsWithAndWithoutHideableObjects) {
  gImageCaptureHooks.redrawAllObjects = CountRedraw;
  gRedraws[0] = gRedraws[1] = 0;
  ASSERT_EQ(CaptureScreenSnapshots(), 1);
  ASSERT_NE(SceneSnapshot, nullptr);
  ASSERT_NE(ScreenSnapshot, nullptr);
  EXPECT_EQ(SceneSnapshot->width, 800);
  EXPECT_EQ(SceneSnapshot->height, 600);
  auto firstPixel = [](const CpuImage* image) {
    const uint8_t* p = image->pixels;
    // Joins the three low bytes, lowest first, and leaves out the fourth: 33 22 11 in memory reads
    // as 0x112233.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
  };
  EXPECT_EQ(firstPixel(SceneSnapshot), 0x112233u);
  EXPECT_EQ(firstPixel(ScreenSnapshot), 0x445566u);

  // A second capture refills the same images.
  const CpuImage* scene = SceneSnapshot;
  const CpuImage* screen = ScreenSnapshot;
  ASSERT_EQ(CaptureScreenSnapshots(), 1);
  // The same pointers mean that code holding a snapshot sees the new picture after another
  // capture.
  EXPECT_EQ(SceneSnapshot, scene);
  EXPECT_EQ(ScreenSnapshot, screen);
  EXPECT_EQ(gRedraws[0], 2);
  EXPECT_EQ(gRedraws[1], 2);
  gImageCaptureHooks.redrawAllObjects = nullptr;

  ShutdownPresenter();  // destroys both
  EXPECT_EQ(SceneSnapshot, nullptr);
  EXPECT_EQ(ScreenSnapshot, nullptr);
}

}  // namespace
