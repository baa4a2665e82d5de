#include "scene/scene_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/cursor.h"
#include "foundation/engine_wait.h"
#include "graphics/presenter.h"
#include "graphics/sprite_geometry.h"
#include "platform/messages.h"
#include "scene/object_callbacks.h"
#include "scene/scene_frame.h"
#include "scene/scene_services.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/scene_rendering.h"

namespace {

// What the presenter and the draws saw, in order: "clear", "draw <object>", "present".
std::vector<std::string> gLog;

void RecordPresent() { gLog.push_back("present"); }
void RecordClear() { gLog.push_back("clear"); }
void Nothing() {}
int NoBuffer(uint32_t*, uint32_t*, uint32_t**) { return 0; }
int RecordDraw(Sprite* sprite, MaskComponent*, TweenSlot*, EffectState*) {
  gLog.push_back(std::string("draw ") + static_cast<SceneObject*>(sprite->owner)->name);
  return 1;
}

using Log = std::vector<std::string>;

// The scene system running and paused, as after its start, over a recording presenter on the
// fake clock (frames unpaced); objects are made as a creation command leaves them (not ready, inactive).
class SceneSystemTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    plat::UseFakeClock(true, 1000);
    saved_ = PresentFunctions;
    PresentFunctions = PresentFunctionTable{RecordPresent, NoBuffer, Nothing, RecordClear, NoBuffer, Nothing};
    ShowSceneRendering(false);
    savedRoot_ = RootCanvas.clip;
    RootCanvas.clip = ClipRect{0, 0, 800, 600};  // as a start sets it up
    gLog.clear();
  }
  void TearDown() override {
    HideSceneRendering();
    ClearObjectTree();
    RootCanvas.clip = savedRoot_;
    gSystem.SkipMode = 0;
    VideoLocked = 0;
    PresentFunctions = saved_;
    SceneFixture::TearDown();
  }

 public:
  // An object showing a picture over left..right x top..bottom: opaque (a cover candidate) or
  // added (drawn by the recording routine).
  SceneObject* Shown(const char* name, int16_t left, int16_t top, int16_t right, int16_t bottom,
                     bool opaque = false) {
    SceneObject* o = Make(name);
    if (!o) return nullptr;
    CpuImage* image = AllocImageHeader();
    image->owner = o;
    image->width = right - left;
    image->height = bottom - top;
    o->image = image;
    o->sprite = FakeSprite(o, image);
    o->sprite->blendMode = opaque ? 0x100 : 0x200;
    o->sprite->x = left;
    o->sprite->y = top;
    geometries_.push_back(std::make_unique<SpriteGeometry>());
    SpriteGeometry* g = geometries_.back().get();
    g->vertexCount = 4;
    const int16_t xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) g->screenX[i] = xs[i], g->screenY[i] = ys[i];
    o->sprite->geometry = g;
    o->drawRoutine = opaque ? DrawTexture : RecordDraw;
    o->drawCallback = DrawObjectStandard;
    o->clock = plat::NowMs();
    return o;
  }
  static void ExpectDirty(const DirtyRectRecord& want) {
    const DirtyRectRecord r = ReadDirtyRect();
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
  }
  CanvasRecord canvas_;
  ClipRect savedRoot_;
  PresentFunctionTable saved_{};
  std::vector<std::unique_ptr<SpriteGeometry>> geometries_;
};

// Nothing is drawn before the first resume; the resume activates and dirties the new objects,
// draws them at once, and restamps the clocks, so a tween paused after 100 ms goes on from
// 100 ms however long the pause lasted.
TEST_F(SceneSystemTest, AResumeShowsNewObjectsAndAPauseDoesNotCount) {
  SceneObject* a = Shown("a", 0, 0, 400, 300);
  SceneObject* b = Shown("b", 400, 300, 800, 600);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(gLog, Log{});
  ExpectDirty(DirtyRectRecord{});
  EXPECT_EQ(IsRenderRunning(), 0);

  EXPECT_EQ(SetRenderPaused(1), 1);
  EXPECT_EQ(gLog, (Log{"clear", "draw a", "draw b", "present"}));
  EXPECT_EQ(a->ready, 1u);
  EXPECT_EQ(b->active, 1u);
  EXPECT_EQ(IsRenderRunning(), 1);
  EXPECT_EQ(RenderPaused.load(), 0u);

  uint32_t counter = 0;
  plat::AdvanceFakeClock(100);
  AdvanceFrameCounter(&counter, 1, a->clock);
  a->clock = plat::NowMs();  // as the frame stamps it
  EXPECT_EQ(counter, (100u << 16) / 16);

  gLog.clear();
  EXPECT_EQ(SetRenderPaused(0), 1);
  EXPECT_EQ(gLog, Log{});  // visible objects stay on screen
  EXPECT_EQ(IsRenderRunning(), 0);
  EXPECT_EQ(RenderPaused.load(), 1u);
  plat::AdvanceFakeClock(5000);
  EXPECT_EQ(SetRenderPaused(1), 1);
  EXPECT_EQ(gLog, Log{});  // nothing new, nothing dirty: no redraw
  plat::AdvanceFakeClock(16);
  AdvanceFrameCounter(&counter, 1, a->clock);
  EXPECT_EQ(counter, (100u << 16) / 16 + (1u << 16));
}

// A resume redraws at once only when nothing opaque covers the dirty area, and not while
// skipping; a pause redraws only when nothing is left visible.
TEST_F(SceneSystemTest, FullRedrawsOnResumeAndPause) {
  struct Case {
    const char* what;
    int resume;
    void (*setUp)(SceneSystemTest*);
    Log expected;
  };
  const Case cases[] = {
      {"resume with an opaque cover on top leaves the drawing to the frame", 1,
       [](SceneSystemTest* t) {
         t->Shown("below", 0, 0, 100, 100);
         t->Shown("cover", 0, 0, 800, 600, true);
       },
       {}},
      {"resume while skipping", 1,
       [](SceneSystemTest* t) {
         t->Shown("a", 0, 0, 100, 100);
         gSystem.SkipMode = 1;
       },
       {}},
      {"resume while the video is locked", 1,
       [](SceneSystemTest* t) {
         t->Shown("a", 0, 0, 100, 100);
         VideoLocked = 1;
       },
       {}},
      {"pause with every object invisible clears the screen", 0,
       [](SceneSystemTest* t) { t->Shown("a", 0, 0, 100, 100)->sprite->alpha = 0; }, {"clear", "present"}},
      {"pause of an emptied scene clears the screen", 0, [](SceneSystemTest*) {}, {"clear", "present"}},
      {"pause with a visible object keeps the last frame", 0,
       [](SceneSystemTest* t) { t->Shown("a", 0, 0, 100, 100); }, {}},
      {"pause while skipping", 0, [](SceneSystemTest*) { gSystem.SkipMode = 1; }, {}},
      {"a stopped scene system does nothing", 1,
       [](SceneSystemTest* t) {
         t->Shown("a", 0, 0, 100, 100);
         HideSceneRendering();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearObjectTree();
    ASSERT_EQ(CreateNamespace(kNamespace), 1);
    ShowSceneRendering(c.resume == 0);
    gSystem.SkipMode = 0;
    VideoLocked = 0;
    ClearDirtyRect();
    c.setUp(this);
    gLog.clear();
    SetRenderPaused(c.resume);
    EXPECT_EQ(gLog, c.expected);
  }
}

// Dirty marking adds a sprite's area only where a change could show.
TEST_F(SceneSystemTest, MarkObjectDirtySkipsWhatIsHidden) {
  struct Case {
    const char* what;
    SceneObject* (*make)(SceneSystemTest*);  // the object to mark, made with the others
    DirtyRectRecord dirtyBefore;
    DirtyRectRecord expected;
  };
  const DirtyRectRecord none{};
  const Case cases[] = {
      {"under a full-screen cover nothing", [](SceneSystemTest* t) {
         SceneObject* o = t->Shown("below", 10, 10, 50, 50);
         t->Shown("cover", 0, 0, 800, 600, true);
         return o;
       }, none, none},
      {"above the cover its box", [](SceneSystemTest* t) {
         t->Shown("cover", 0, 0, 800, 600, true);
         return t->Shown("above", 10, 10, 50, 50);
       }, none, DirtyRectRecord{10, 10, 50, 50}},
      // The cover hides the dirty area but not the object: a search over the dirty area
      // alone would lose the object's change.
      {"under a cover of the dirty area only, its box", [](SceneSystemTest* t) {
         SceneObject* o = t->Shown("below", 500, 400, 600, 500);
         t->Shown("cover", 0, 0, 400, 300, true);
         return o;
       }, DirtyRectRecord{10, 10, 100, 100}, DirtyRectRecord{10, 10, 600, 500}},
      {"a _rate_ object its image at its position, unturned", [](SceneSystemTest* t) {
         SceneObject* o = t->Shown("bar_rate_1", 10, 20, 40, 60);
         o->drawCallback = NoOpCallback;
         o->sprite->geometry->screenX[1] = 700;  // turned: ignored
         return o;
       }, none, DirtyRectRecord{10, 20, 40, 60}},
      {"another draw callback nothing", [](SceneSystemTest* t) {
         SceneObject* o = t->Shown("other", 10, 10, 50, 50);
         o->drawCallback = NoOpCallback;
         return o;
       }, none, none},
      {"an invisible window its canvas's screen clip", [](SceneSystemTest* t) {
         SceneObject* o = t->Shown("window", 10, 10, 50, 50);
         o->sprite->alpha = 0;
         t->canvas_.owner = o;
         t->canvas_.screenClip = ClipRect{100, 200, 50, 60};
         o->canvas = &t->canvas_;
         return o;
       }, none, DirtyRectRecord{100, 200, 150, 260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearObjectTree();
    ASSERT_EQ(CreateNamespace(kNamespace), 1);
    canvas_ = CanvasRecord{};
    SceneObject* o = c.make(this);
    ClearDirtyRect();
    if (c.dirtyBefore.right > 0) {
      InvalidateScreenRect(c.dirtyBefore.left, c.dirtyBefore.top, c.dirtyBefore.right - c.dirtyBefore.left,
                           c.dirtyBefore.bottom - c.dirtyBefore.top);
    }
    {
      SceneLockScope scene;
      MarkObjectDirty(o);
    }
    ExpectDirty(c.expected);
    o->canvas = nullptr;
  }
}

TEST_F(SceneSystemTest, MarkingAMaskObjectRebuildsItsMaskAndItsParents) {
  SceneObject* parent = Shown("parent", 0, 0, 10, 10);
  SceneObject* mask = Shown("parent/mask", 0, 0, 10, 10);
  ASSERT_TRUE(parent && mask);
  MaskComponent own, parents;
  mask->mask = &own;
  parent->mask = &parents;
  mask->drawCallback = CallMaskHook;
  {
    SceneLockScope scene;
    MarkObjectDirty(mask);
  }
  EXPECT_EQ(own.redraw, 1u);
  EXPECT_EQ(parents.redraw, 1u);
  mask->mask = parent->mask = nullptr;
}

// The whole scene in render order into a cleared buffer, Hideable objects left out when asked;
// nothing is presented, the whole screen is dirty.
TEST_F(SceneSystemTest, RedrawAllObjects) {
  SceneObject* a = Shown("a", 0, 0, 10, 10);
  SceneObject* b = Shown("b", 0, 0, 10, 10);
  ASSERT_TRUE(a && b);
  a->active = b->active = 1;
  a->hideable = 1;
  a->priority = 5;  // drawn after b
  EXPECT_EQ(RedrawAllObjects(1), 1);
  EXPECT_EQ(gLog, (Log{"clear", "draw b"}));
  ExpectDirty(DirtyRectRecord{0, 0, 800, 600});
  gLog.clear();
  EXPECT_EQ(RedrawAllObjects(0), 1);
  EXPECT_EQ(gLog, (Log{"clear", "draw b", "draw a"}));
  gLog.clear();
  HideSceneRendering();
  EXPECT_EQ(RedrawAllObjects(0), 1);
  EXPECT_EQ(gLog, Log{});
}

TEST_F(SceneSystemTest, EndAllButtonHoversLeavesOnlyHoveredButtons) {
  SceneObject* hovered = Make("hovered");
  SceneObject* pressed = Make("pressed");
  SceneObject* idle = Make("idle");
  ASSERT_TRUE(hovered && pressed && idle);
  hovered->buttonState = 16;
  pressed->buttonState = 0x1000;
  InitCursorState(&gCursorState);
  gCursorState.cursorId = 32649;
  HoverButton = hovered;
  TakePosted(plat::kMsgSetCursor);
  EndAllButtonHovers();
  EXPECT_EQ(hovered->buttonState, 0x100u);
  EXPECT_EQ(pressed->buttonState, 0x1000u);
  EXPECT_EQ(idle->buttonState, 0u);
  EXPECT_EQ(HoverButton.load(), nullptr);
  EXPECT_EQ(GetCursorId(), plat::kCursorArrow);
  EXPECT_EQ(TakePosted(plat::kMsgSetCursor), 1);
}

// A named routine's handshake only activates the objects, on either side of a wait; the main
// script's resumes rendering before its wait and pauses it after.
TEST_F(SceneSystemTest, NamedRoutineHandshakeNeverPauses) {
  SceneObject* a = Make("a");
  ASSERT_NE(a, nullptr);
  auto frame = std::make_unique<ScriptFrame>();
  frame->runMode = RunModeNamedRoutine;
  EXPECT_EQ(RenderHandshake(frame.get(), 1), 0);
  EXPECT_EQ(IsRenderRunning(), 0);
  EXPECT_EQ(a->active, 1u);
  EXPECT_EQ(a->ready, 1u);
  ShowSceneRendering(true);
  EXPECT_EQ(RenderHandshake(frame.get(), 0), 0);
  EXPECT_EQ(IsRenderRunning(), 1);

  ShowSceneRendering(false);
  frame->runMode = 0;
  EXPECT_EQ(RenderHandshake(frame.get(), 1), 1);
  EXPECT_EQ(IsRenderRunning(), 1);
  EXPECT_EQ(RenderHandshake(frame.get(), 0), 1);
  EXPECT_EQ(IsRenderRunning(), 0);
  EXPECT_EQ(RenderPaused.load(), 1u);
}

}  // namespace
