// The stock and per-kind callbacks: results, the text window's outline passes, the draw
// selection, the movie frame tick and the callback ids.
#include <string>
#include <vector>

#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "scene/components.h"
#include "scene/object_callbacks.h"
#include "tests/scene/scene_fixture.h"

namespace {

// What the draw routine was asked to draw: which image, through which geometry, where.
struct DrawCall {
  // Both pointers are compared by address, so a test can tell the text image from the outline
  // image, and a spare geometry from the main one.
  const CpuImage* image;
  const SpriteGeometry* geometry;
  // Read from the geometry's position rather than from the sprite's own x and y; a sprite without
  // geometry records -1 for both.
  double x;
  double y;
  bool operator==(const DrawCall&) const = default;
};
std::vector<DrawCall> gDraws;
// Returned by each recorded draw; a test sets it to 0 to act out a routine that drew nothing.
int gDrawResult = 1;

// Copies the values at the moment of the call. The outline passes switch the image and geometry on
// one and the same sprite and put them back afterwards, so looking at the sprite once drawing is
// over would show none of the passes.
int RecordDraw(Sprite* sprite, MaskComponent*, TweenSlot*, EffectState*) {
  gDraws.push_back({sprite->image, sprite->geometry, sprite->geometry ? sprite->geometry->position[0] : -1,
                    sprite->geometry ? sprite->geometry->position[1] : -1});
  return gDrawResult;
}

class CallbackTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    gDraws.clear();
    gDrawResult = 1;
  }
  void TearDown() override {
    // Only TextWindow sets the pointer. The layout and the sprite are reached through the object,
    // so they go before the fixture takes the scene down.
    if (textObject_) {
      FreeTextLayout(&textObject_->text);
      ReleaseSprite(&textObject_->sprite);
    }
    SceneFixture::TearDown();
  }

  // A text object at (100, 50) whose font outlines in the given directions.
  SceneObject* TextWindow(uint32_t outline) {
    SceneObject* t = Make("t");
    t->active = 1;
    t->drawRoutine = RecordDraw;
    t->sprite = CreateBlankSprite(16, 8, 0, 255);
    t->sprite->x = 100;
    t->sprite->y = 50;
    // The main geometry needs a finished projection before the first draw, because the tests
    // measure the spare geometries' screenX against its own.
    TransformSprite(t->sprite->geometry, nullptr, 600, 100, 50);
    t->text = NewTextLayout();
    t->text->owner = t;
    t->text->font.effectFlags = outline;
    // A second image of the same size, so a recorded pointer shows whether a pass drew the outline
    // or the text.
    t->text->outlineImage = CreateImage(16, 8, 0, 0);
    for (SpriteGeometry& g : t->text->outlineGeometry) InitSpriteGeometry(&g, 16, 8);
    textObject_ = t;
    return t;
  }

  SceneObject* textObject_ = nullptr;
};

TEST_F(CallbackTest, StockCallbacksGiveTheirResultAndMarkTheObjectReady) {
  struct Case {
    const char* name;
    ObjectCallback callback;
    int result;
    uint32_t ready;
  };
  // Each callback gets a fresh zeroed object, so a ready of 1 can only come from that callback;
  // NoOpCallback alone leaves it at 0.
  for (const Case& c : {Case{"NoOp", NoOpCallback, -1, 0}, Case{"Finished", FinishedCallback, -2, 1},
                        Case{"Retired", RetiredCallback, -3, 1}, Case{"Ended", EndedCallback, -5, 1}}) {
    SceneObject o{};
    EXPECT_EQ(c.callback(&o), c.result) << c.name;
    EXPECT_EQ(o.ready, c.ready) << c.name;
  }
  SceneObject o{};
  // A missing callback gives the same result as NoOpCallback.
  EXPECT_EQ(CallObjectCallback(nullptr, &o), -1);
}

// Bit 0x1 draws the outline two pixels to the left (98) through spare geometry 0, and bit 0x10 two
// to the right (102) through spare geometry 1. The outline then goes once at the unshifted place,
// and the text twice on top of it.
TEST_F(CallbackTest, OutlineFlags0x11DrawFiveTimesInOrder) {
  SceneObject* t = TextWindow(0x11);
  CpuImage* text = t->sprite->image;
  CpuImage* outline = t->text->outlineImage;
  SpriteGeometry* main = t->sprite->geometry;
  SpriteGeometry* left = &t->text->outlineGeometry[0];
  SpriteGeometry* right = &t->text->outlineGeometry[1];

  EXPECT_EQ(DrawObjectStandard(t), 1);
  EXPECT_EQ(gDraws, (std::vector<DrawCall>{{outline, left, 98, 50},
                                           {outline, right, 102, 50},
                                           {outline, main, 100, 50},
                                           {text, main, 100, 50},
                                           {text, main, 100, 50}}));
  // The passes borrow the sprite, so its own image and geometry must be back in place at the end.
  EXPECT_EQ(t->sprite->image, text);
  EXPECT_EQ(t->sprite->geometry, main);
  EXPECT_EQ(left->screenX[0], main->screenX[0] - 2);
}

TEST_F(CallbackTest, ASpareGeometryIsProjectedAgainOnlyAfterTheMainOneMoved) {
  SceneObject* t = TextWindow(0x1);
  SpriteGeometry* spare = &t->text->outlineGeometry[0];
  // This first draw projects the spare geometry; the next one finds the main geometry unchanged
  // and must leave the planted 1234 alone.
  DrawTextWindow(t);
  spare->screenX[0] = 1234;  // a projection would overwrite it
  DrawTextWindow(t);
  EXPECT_EQ(spare->screenX[0], 1234);

  t->sprite->x = 120;
  TransformSprite(t->sprite->geometry, nullptr, 600, 120, 50);
  gDraws.clear();
  DrawTextWindow(t);
  EXPECT_EQ(spare->screenX[0], t->sprite->geometry->screenX[0] - 2);
  // The left pass follows the move: 120 - 2 = 118.
  EXPECT_EQ(gDraws.front(), (DrawCall{t->text->outlineImage, spare, 118, 50}));

  t->sprite->geometry->scale[0] = 2000;  // a change of scale alone also re-projects
  TransformSprite(t->sprite->geometry, nullptr, 600, 120, 50);
  // Planted again after the main projection, so its disappearance shows that the scale alone
  // caused a new one.
  spare->screenX[0] = 1234;
  DrawTextWindow(t);
  EXPECT_EQ(spare->scale[0], 2000);
  EXPECT_NE(spare->screenX[0], 1234);
}

TEST_F(CallbackTest, WithoutOutlineTheTextIsDrawnOnceAndNothingDrawnClearsReady) {
  SceneObject* t = TextWindow(0);
  t->ready = 1;
  gDrawResult = 0;
  // The routine's 0 is not handed on: the result stays 1, and the empty draw shows only in the
  // cleared ready.
  EXPECT_EQ(DrawObjectStandard(t), 1);
  EXPECT_EQ(gDraws.size(), 1u);
  EXPECT_EQ(t->ready, 0u);
}

TEST_F(CallbackTest, DrawObjectStandardLeavesOutHiddenAndInactiveObjects) {
  struct Case {
    const char* name;
    uint32_t erased, hideable, active;
    int result;
    size_t draws;
  };
  // An object is left out when it is inactive, or when TextErased and hideable are both set;
  // either of those two alone still draws.
  for (const Case& c : {Case{"drawn", 0, 0, 1, 1, 1}, Case{"hideable, not erased", 0, 1, 1, 1, 1},
                        Case{"erased, not hideable", 1, 0, 1, 1, 1}, Case{"erased hideable", 1, 1, 1, 0, 0},
                        Case{"inactive", 0, 0, 0, 0, 0}}) {
    gDraws.clear();
    gSystem.TextErased = c.erased;
    SceneObject o{};
    Sprite sprite;
    o.sprite = &sprite;
    o.hideable = c.hideable;
    o.active = c.active;
    o.drawRoutine = RecordDraw;
    EXPECT_EQ(DrawObjectStandard(&o), c.result) << c.name;
    EXPECT_EQ(gDraws.size(), c.draws) << c.name;
  }
  gSystem.TextErased = 0;
}

// Without a mask hook, a FinishedCallback in the process slot gives way to ProcessTextWindow and
// the standard draw is chosen. The second call changes two things at once, the hook and the
// process callback: the draw slot becomes NoOpCallback and EndedCallback stays.
TEST_F(CallbackTest, TheDrawSelectionPutsTheRightCallbacksBack) {
  SceneObject o{};
  o.processCallback = FinishedCallback;
  EXPECT_EQ(SelectDrawCallback(&o), 1);
  EXPECT_EQ(o.drawCallback, DrawObjectStandard);
  EXPECT_EQ(o.processCallback, ProcessTextWindow);

  o.maskHook = DrawMaskComponent;
  o.processCallback = EndedCallback;
  SelectDrawCallback(&o);
  EXPECT_EQ(o.drawCallback, NoOpCallback);
  EXPECT_EQ(o.processCallback, EndedCallback);
}

void RecordMaskHook(MaskComponent* mask, MaskComponent* parent) {
  gComponentEvents.push_back(std::string(mask ? "own" : "none") + " " + (parent ? "parent" : "none"));
}

TEST_F(CallbackTest, TheMaskHookGetsTheObjectsAndItsParentsMask) {
  SceneObject* p = Make("p");
  MaskComponent parentMask, ownMask;
  p->mask = &parentMask;
  SceneObject* c = Make("p/c");
  // A child made under p shares p's mask, so it gets its own here to make the two hook arguments
  // differ.
  c->mask = &ownMask;
  c->maskHook = RecordMaskHook;
  EXPECT_EQ(CallMaskHook(c), 1);
  p->mask = nullptr;
  EXPECT_EQ(CallMaskHook(c), 1);
  c->maskHook = nullptr;
  EXPECT_EQ(CallMaskHook(c), 1);
  // Three calls but two events: without a hook the call still returns 1 and does nothing else.
  EXPECT_EQ(gComponentEvents, (std::vector<std::string>{"own parent", "own none"}));
  // Both masks live on this test's stack, so no scene object may still point at one when the
  // fixture cleans up; p's link was cleared above.
  c->mask = nullptr;
}

TEST_F(CallbackTest, MovieFrameTickRebuildsTheMaskAndDropsItselfWhenTheMovieStops) {
  SceneObject m{};
  MoviePlayer player;
  MovieRenderer renderer;
  CpuImage* image = CreateImage(4, 4, 0, 255);
  Sprite sprite;
  sprite.image = image;
  player.sprite = &sprite;
  player.renderer = &renderer;
  player.playing = 1;
  MaskComponent mask;
  // Ownership decides whether the tick may mark the mask for redraw; the last part hands the mask
  // to another object to show it.
  mask.owner = &m;
  m.movie = &player;
  m.mask = &mask;
  m.frameCallback = MovieFrameTick;

  // Even without a new frame the tick points the renderer at the sprite image's pixels and rows.
  EXPECT_EQ(MovieFrameTick(&m), 0);  // no new frame
  EXPECT_EQ(mask.redraw, 0u);
  EXPECT_EQ(renderer.targetPixels, reinterpret_cast<uint32_t*>(image->pixels));
  EXPECT_EQ(renderer.targetRows, image->rows);

  // A new frame marks the object dirty: here the area of the canvas it owns.
  CanvasRecord canvas;
  canvas.owner = &m;
  canvas.screenClip = ClipRect{20, 10, 30, 5};
  m.canvas = &canvas;
  ClearDirtyRect();
  renderer.newFrame = 1;
  EXPECT_EQ(MovieFrameTick(&m), 1);
  EXPECT_EQ(mask.redraw, 1u);
  // The tick takes the flag back, so one frame is reported once.
  EXPECT_EQ(renderer.newFrame.load(), 0u);
  EXPECT_EQ(ReadDirtyRect().left, 20);
  EXPECT_EQ(ReadDirtyRect().top, 10);
  m.canvas = nullptr;
  ClearDirtyRect();
  EXPECT_EQ(m.frameCallback, MovieFrameTick);

  // The last frame still arrives in the call that sees the movie stopped.
  player.playing = 0;
  renderer.newFrame = 1;
  mask.redraw = 0;
  EXPECT_EQ(MovieFrameTick(&m), 1);
  EXPECT_EQ(m.frameCallback, NoOpCallback);
  EXPECT_EQ(mask.redraw, 1u);

  // A borrowed mask is left alone.
  SceneObject other{};
  mask.owner = &other;
  mask.redraw = 0;
  renderer.newFrame = 1;
  // Called directly, since the frame slot now holds NoOpCallback.
  MovieFrameTick(&m);
  EXPECT_EQ(mask.redraw, 0u);
  image->destroy(&image);
}

TEST_F(CallbackTest, CallbackIdsGoBothWaysAndUnknownIdsDoNothing) {
  struct Case {
    uint32_t id;
    ObjectCallback callback;
  };
  // Ids and callbacks are checked in both directions, so two entries swapped in one lookup alone
  // would show.
  for (const Case& c : {Case{0x1001, NoOpCallback}, Case{0x1002, FinishedCallback}, Case{0x1003, RetiredCallback},
                        Case{0x1004, EndedCallback}, Case{0x2001, DrawObjectStandard},
                        Case{0x2002, ProcessTextWindow}, Case{0x2003, CallMaskHook},
                        Case{0x4001, SelectDrawCallback}, Case{0x6001, MovieFrameTick}}) {
    EXPECT_EQ(CallbackId(c.callback), c.id) << std::hex << c.id;
    EXPECT_EQ(CallbackFromId(c.id), c.callback) << std::hex << c.id;
  }
  // Outside the table: stored as 0; 0 reads back as no callback, any other id as NoOpCallback.
  EXPECT_EQ(CallbackId(BacklogDirtyTick), 0u);
  EXPECT_EQ(CallbackId(DrawBacklogObject), 0u);
  EXPECT_EQ(CallbackId(nullptr), 0u);
  EXPECT_EQ(CallbackFromId(0), nullptr);
  for (uint32_t id : {0x2004u, 0x3001u, 0x7777u, 0xFFFFFFFFu}) EXPECT_EQ(CallbackFromId(id), NoOpCallback) << id;
}

}  // namespace
