#include "scene/render_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/engine_wait.h"
#include "foundation/system_block.h"
#include "graphics/camera.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/sprite_geometry.h"
#include "graphics/sprite_transform.h"
#include "scene/object_callbacks.h"
#include "scene/scene_frame.h"
#include "scene/scene_services.h"
#include "tests/scene/scene_fixture.h"
#include "text/text_services.h"

namespace {

// What the recording callbacks saw: "<object> <slot>" in call order.
std::vector<std::string> gCalls;
// What the next recording callback of a slot answers.
int gEffectResult = 1;
int gMoveResult = 0;

std::string Name(SceneObject* o) { return o->name; }
int RecordFrame(SceneObject* o) { gCalls.push_back(Name(o) + " frame"); return 1; }
int RecordFade(SceneObject* o) { gCalls.push_back(Name(o) + " fade"); return 1; }
int RecordMove(SceneObject* o) { gCalls.push_back(Name(o) + " move"); return gMoveResult; }
int RecordZoom(SceneObject* o) { gCalls.push_back(Name(o) + " zoom"); return 0; }
int RecordRotate(SceneObject* o) { gCalls.push_back(Name(o) + " rotate"); return 0; }
int RecordTransition(SceneObject* o) { gCalls.push_back(Name(o) + " transition"); return 0; }
int RecordShake(SceneObject* o) { gCalls.push_back(Name(o) + " shake"); return 0; }
int RecordEffect(SceneObject* o) { gCalls.push_back(Name(o) + " effect"); return gEffectResult; }

// The draw callback notes the rows of the DirtyRect it is drawn into.
int RecordDraw(SceneObject* o) {
  const DirtyRectRecord r = ReadDirtyRect();
  gCalls.push_back(Name(o) + " draw " + std::to_string(r.top) + "-" + std::to_string(r.bottom));
  return 1;
}

// Every wait of the frame, with the time asked for.
std::vector<uint32_t> gWaits;
uint32_t RecordWait(uint32_t, plat::Event*, uint32_t ms) {
  gWaits.push_back(ms);
  return WaitTimedOut;
}

class RenderFrameTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    ObjectSystemRunning.store(1);
    gCalls.clear();
    gWaits.clear();
    gEffectResult = 1;
    gMoveResult = 0;
    SetPaceWaitForTests(RecordWait);
    canvas_.clip = ClipRect{0, 0, 800, 600};
  }
  void TearDown() override {
    SetPaceWaitForTests(nullptr);
    for (SceneObject* o : made_) {
      o->canvas = nullptr;
      o->camera = nullptr;
      if (o->sprite) {
        delete o->sprite->geometry;
        o->sprite->geometry = nullptr;
      }
    }
    ObjectSystemRunning.store(0);
    SceneFixture::TearDown();
  }
  // An object with every per-frame slot recording.
  SceneObject* Recording(const char* name) {
    SceneObject* o = Make(name);
    o->frameCallback = RecordFrame;
    o->fadeTick = RecordFade;
    o->moveTick = RecordMove;
    o->zoomTick = RecordZoom;
    o->rotateTick = RecordRotate;
    o->transitionTick = RecordTransition;
    o->shakeTick = RecordShake;
    o->effectFrameHook = RecordEffect;
    made_.push_back(o);
    return o;
  }
  // An object with a full-screen sprite that is opaque when alpha is 255; drawn by RecordDraw.
  SceneObject* Drawn(const char* name, uint8_t alpha, int16_t top, int16_t bottom) {
    SceneObject* o = Make(name);
    CpuImage* image = AllocImageHeader();
    image->owner = o;
    o->image = image;
    o->sprite = FakeSprite(o, image);
    o->sprite->blendMode = 0x100;
    o->sprite->alpha = alpha;
    o->sprite->geometry = new SpriteGeometry{};
    SpriteGeometry* g = o->sprite->geometry;
    g->vertexCount = 4;
    const int16_t xs[4] = {0, 800, 800, 0}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) g->screenX[i] = xs[i], g->screenY[i] = ys[i];
    o->drawRoutine = DrawTexture;
    o->drawCallback = RecordDraw;
    o->canvas = &canvas_;
    made_.push_back(o);
    return o;
  }
  CanvasRecord canvas_;
  std::vector<SceneObject*> made_;
};

// One pass calls the slots in their order; the results of the process callback and the
// effect hook decide whether the slots stay. An update-exempt object is passed over.
TEST_F(RenderFrameTest, UpdatePassCallsTheSlotsAndActsOnTheirResults) {
  struct Case {
    const char* what;
    int textResult;
    int effectResult;
    bool ended;      // the process slot became EndedCallback
    bool effectOff;  // the effect hook became NoOpCallback
  };
  const Case cases[] = {
      {"a text display that ended, an effect that stays", 0, CallbackStayInstalled, true, false},
      {"a text waiting for a click, an effect that ends", CallbackWaiting, 0, false, true},
      {"a text still typing, an effect still working", 1, 1, false, false},
      {"a finished result ends the display and the effect", CallbackFinished, CallbackFinished, true, true},
  };
  SceneObject* text = Recording("text");
  SceneObject* exempt = Recording("exempt");
  exempt->updateExempt = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    text->processCallback = ProcessTextWindow;
    text->effectFrameHook = RecordEffect;
    text->clock = 0;
    gTextStandinLog.textDisplayResult = c.textResult;
    gEffectResult = c.effectResult;
    plat::UseFakeClock(true, 5000);
    {
      SceneLockScope scene;
      ASSERT_EQ(UpdateObjectsFrame(0), 1);
    }
    const std::vector<std::string> expected = {"text frame",      "text fade",  "text move",  "text zoom",
                                               "text rotate",     "text transition", "text shake",
                                               "text effect"};
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(text->processCallback == EndedCallback, c.ended);
    EXPECT_EQ(text->processCallback == ProcessTextWindow, !c.ended);
    EXPECT_EQ(text->effectFrameHook == NoOpCallback, c.effectOff);
    EXPECT_EQ(text->clock, 5000u);
  }
}

// A camera that moved re-projects the objects under it that did not move themselves; the
// second pass then clears its flag.
TEST_F(RenderFrameTest, AMovedCameraReprojectsObjectsWithoutAnimation) {
  Camera camera;
  camera.z = 600;
  camera.x = 40;
  camera.redraw = 1;
  SceneObject* still = Recording("still");
  SceneObject* moving = Recording("moving");
  for (SceneObject* o : {still, moving}) {
    o->sprite = FakeSprite(o);
    o->sprite->geometry = new SpriteGeometry{};
    InitSpriteGeometry(o->sprite->geometry, 100, 50);
    o->sprite->x = 10;
    o->sprite->y = 20;
    o->sprite->geometry->screenX[0] = 12345;  // a projection that has not happened
    o->camera = &camera;
  }
  moving->moveTick = [](SceneObject*) { return 1; };  // moved: its own tick projected it
  SpriteGeometry reference{};
  InitSpriteGeometry(&reference, 100, 50);
  TransformSprite(&reference, &camera, 600, 10, 20);
  ASSERT_NE(reference.screenX[0], 12345);
  {
    SceneLockScope scene;
    UpdateObjectsFrame(0);
  }
  EXPECT_EQ(still->sprite->geometry->screenX[0], reference.screenX[0]);
  EXPECT_EQ(still->sprite->geometry->screenY[0], reference.screenY[0]);
  EXPECT_EQ(moving->sprite->geometry->screenX[0], 12345);
  EXPECT_EQ(camera.redraw, 0);
}

// A Disused object stays while its move runs and goes in the first frame after it ended, with
// the whole screen marked for redrawing.
TEST_F(RenderFrameTest, ADisusedObjectGoesWhenItsMoveEnds) {
  static bool moveRuns;
  moveRuns = true;
  gSceneStandinLog.checkAnimatingHook = [](SceneObject*, RequestRecord*) { return moveRuns ? 1 : 0; };
  ASSERT_EQ(CreateTreeGates(), 1);
  SceneObject* keep = Make("keep");
  SceneObject* gone = Make("gone");
  gone->disused = 1;
  {
    SceneLockScope scene;
    UpdateObjectsFrame(0);
  }
  EXPECT_EQ(ListNames(GameSceneList), "keep gone");
  EXPECT_EQ(ReadDirtyRect().right, -1);
  moveRuns = false;
  keep->occlusion[0] = 9;
  {
    SceneLockScope scene;
    UpdateObjectsFrame(0);
  }
  EXPECT_EQ(ListNames(GameSceneList), "keep");
  const DirtyRectRecord dirty = ReadDirtyRect();
  EXPECT_EQ(dirty.left, 0);
  EXPECT_EQ(dirty.top, 0);
  EXPECT_EQ(dirty.right, 800);
  EXPECT_EQ(dirty.bottom, 600);
  EXPECT_EQ(keep->occlusion[0], 0);  // the pass after a deletion clears the words
}

// The draw pass draws the object below a half-screen cover only into the rows the cover leaves
// and gives the rows back for the cover and everything above it; the present empties the
// rectangle.
TEST_F(RenderFrameTest, DrawPassCropsBelowACoverAndWidensBackForIt) {
  Drawn("below", 128, 0, 600);
  Drawn("cover", 255, 0, 300);
  Drawn("above", 128, 0, 600);
  InvalidateScreenRect(0, 0, 800, 600);
  FrameEnd end;
  {
    SceneLockScope scene;
    end = DrawObjectsFrame(0);
  }
  EXPECT_EQ(end, FrameEnd::Paced);
  const std::vector<std::string> expected = {"below draw 300-600", "cover draw 0-600", "above draw 0-600"};
  EXPECT_EQ(gCalls, expected);
  EXPECT_EQ(ReadDirtyRect().right, -1);
}

// An idle frame waits one frame interval after SceneLock is released; skip mode waits a
// thirty-second of it, never less than 1 ms. Both note the frame's time.
TEST_F(RenderFrameTest, IdleFramesWaitAnInterval) {
  struct Case {
    const char* what;
    uint8_t rateIndex;
    int skip;
    uint32_t wait;
  };
  const Case cases[] = {
      {"60 frames a second", 4, 0, 16},
      {"skip mode at 30 frames", 7, 1, 1},
      {"skip mode at 2 frames", 12, 1, 15},
      {"skip mode at the fastest rate", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gWaits.clear();
    FrameRateIndex = c.rateIndex;
    plat::UseFakeClock(true, 777);
    LastFrameTime = 0;
    EXPECT_EQ(DrawObjectsFrame(c.skip), FrameEnd::Idle);
    FinishFrame(FrameEnd::Idle, c.skip);
    EXPECT_EQ(gWaits, std::vector<uint32_t>{c.wait});
    EXPECT_EQ(LastFrameTime.load(), 777u);
  }
  FrameRateIndex = 4;
}

// Plain sprites for the icon and express-skip lists, released through their release operation.
int ReleasePlain(Sprite** holder) {
  delete *holder;
  *holder = nullptr;
  return 1;
}
Sprite* PlainSprite() {
  Sprite* s = new Sprite{};
  s->release = ReleasePlain;
  return s;
}

class WaitIconTest : public RenderFrameTest {
 protected:
  void SetUp() override {
    RenderFrameTest::SetUp();
    for (int i = 0; i < 3; ++i) page_[i] = PlainSprite(), auto_[i] = PlainSprite();
    gWaitIcons.page = page_;
    gWaitIcons.autoIcon = auto_;
    WaitIconAnimations[0].frameStep = kWaitIconFrameStep;
    WaitIconAnimations[0].iconX = 700;
    WaitIconAnimations[0].iconY = 550;
  }
  void TearDown() override {
    gWaitIcons = WaitIcons{};
    for (int i = 0; i < 3; ++i) delete page_[i], delete auto_[i];
    RenderFrameTest::TearDown();
  }
  Sprite* page_[4] = {};
  Sprite* auto_[4] = {};
};

// The modes pick the list and show it; 255 is the auto icon. A restart for 255 hides it, a
// restart of another set than the shown one does nothing, and 0 turns the icon off.
TEST_F(WaitIconTest, ModesAndRestartsPickTheList) {
  WaitIconAnimation& icon = WaitIconAnimations[0];
  SceneLockScope scene;
  EXPECT_EQ(SetWaitIconMode(1), 1);
  EXPECT_EQ(icon.frames, page_);
  EXPECT_EQ(icon.set, 1);
  EXPECT_EQ(icon.frameCount, 3);
  EXPECT_EQ(icon.alpha, 255);
  EXPECT_EQ(page_[2]->x, 700);
  ASSERT_NE(page_[2]->clipRect, nullptr);
  EXPECT_EQ(page_[2]->clipRect->leftBytes, 2800);
  EXPECT_EQ(GameSceneWaitIconSet(), 1);

  EXPECT_EQ(RestartWaitIcon(2), 1);  // not the shown set
  EXPECT_EQ(icon.frames, page_);
  EXPECT_EQ(SetWaitIconMode(255), 1);
  EXPECT_EQ(icon.frames, auto_);
  EXPECT_EQ(icon.set, 3);
  EXPECT_EQ(icon.alpha, 255);
  icon.frameCounter = 2 << 16;
  EXPECT_EQ(RestartWaitIcon(255), 1);
  EXPECT_EQ(icon.set, 3);
  EXPECT_EQ(icon.alpha, 0);
  EXPECT_EQ(icon.frameCounter, 0u);
  EXPECT_EQ(icon.lastFrameIndex, -1);
  EXPECT_EQ(SetWaitIconMode(0), 1);
  EXPECT_EQ(icon.frames, nullptr);
  EXPECT_EQ(GameSceneWaitIconSet(), 0);
}

// With step 8192 the frame changes every eighth advance and wraps after the last; the draw
// shows the current frame unless the text is erased, icons are disabled or there is no list.
TEST_F(WaitIconTest, TheIconAdvancesEveryEighthFrameAndDrawsOnlyWhenShown) {
  WaitIconAnimation& icon = WaitIconAnimations[0];
  SceneLockScope scene;
  SetWaitIconMode(1);
  std::string changes;
  for (int i = 0; i < 25; ++i) changes += AdvanceWaitIconFrame(&icon) ? '1' : '.';
  EXPECT_EQ(changes, "1.......1.......1.......1");
  EXPECT_EQ(icon.frameCounter, 8192u);  // wrapped to frame 0 after frame 2

  struct Case {
    const char* what;
    uint32_t erased, disabled;
    bool list;
    int drawn;
  };
  const Case cases[] = {
      {"shown", 0, 0, true, 1},
      {"text erased", 1, 0, true, 0},
      {"icons disabled", 0, 1, true, 0},
      {"no list", 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSystem.TextErased = c.erased;
    gSystem.TextIconDisable = c.disabled;
    icon.frames = c.list ? page_ : nullptr;
    icon.alpha = 99;
    EXPECT_EQ(DrawWaitIconFrame(&icon), c.drawn);
    EXPECT_EQ(page_[0]->alpha, c.drawn ? 99 : 255);
    page_[0]->alpha = 255;
  }
  gSystem.TextErased = gSystem.TextIconDisable = 0;
  // An index past the frame count draws nothing (a list shorter than the count was made for).
  icon.frames = page_;
  icon.frameCount = 1;
  icon.frameCounter = 2 << 16;
  EXPECT_EQ(DrawWaitIconFrame(&icon), 0);
}

// 64 frames fill the store without a terminator and the copy reads nothing past the caller's
// 64 entries; while installed the draw pass shows the frame, not the scene; removing them
// marks the whole screen for the scene's redraw.
TEST_F(RenderFrameTest, ExpressSkipFramesReplaceTheSceneUntilRemoved) {
  Drawn("scene", 255, 0, 600);
  std::unique_ptr<Sprite*[]> list(new Sprite*[kExpressSkipFrameLimit]);  // no terminator
  for (int i = 0; i < kExpressSkipFrameLimit; ++i) list[i] = PlainSprite();
  SceneLockScope scene;
  ASSERT_EQ(SetExpressSkipImages(list.get(), nullptr), 1);
  EXPECT_EQ(ExpressSkipFrameCount, kExpressSkipFrameLimit);
  EXPECT_EQ(ExpressSkipFrames[63], list[63]);
  EXPECT_EQ(list[5]->clipRect, &RootCanvas.screenClip4);
  EXPECT_EQ(ReadDirtyRect().right, 800);

  gCalls.clear();
  EXPECT_EQ(DrawObjectsFrame(0), FrameEnd::Paced);
  EXPECT_TRUE(gCalls.empty());  // the scene was not drawn
  EXPECT_EQ(ReadDirtyRect().right, -1);  // the frame was presented

  EXPECT_EQ(SetExpressSkipImages(nullptr, nullptr), 0);  // releases all 64 (ASan: no leak)
  EXPECT_EQ(ExpressSkipFrameCount, 0);
  const DirtyRectRecord dirty = ReadDirtyRect();
  EXPECT_EQ(dirty.right, 800);
  EXPECT_EQ(dirty.bottom, 600);
  gCalls.clear();
  DrawObjectsFrame(0);
  EXPECT_EQ(gCalls, std::vector<std::string>{"scene draw 0-600"});
}

}  // namespace
