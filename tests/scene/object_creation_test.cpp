// Creating scene objects of each kind: what every kind sets, the checks of the kind steps, the
// scrollbar track, and that a failure leaves nothing behind and releases what was handed in
// exactly once.
#include "scene/object_creation.h"

#include <functional>

#include "graphics/sprite.h"
#include "scene/object_callbacks.h"
#include "scene/request_keywords.h"
#include "tests/scene/scene_fixture.h"
#include "script/script_context.h"

namespace {

// A sprite owning its image: releasing it logs "sprite" and "image".
Sprite* TestSprite() { return FakeSprite(nullptr, FakeImage(nullptr), true); }

// The fake release logs a "text" event, which lets the tests count how often the layout was let
// go.
TextLayout* TestLayout() {
  auto* layout = new TextLayout{};
  layout->release = FakeTextRelease;
  return layout;
}

SoundChannel* TestChannel() {
  auto* channel = new SoundChannel{};
  channel->destroy = FakeSoundDestroy;
  return channel;
}

// The movie brings its own sprite and image, so letting it go logs "sprite" and "image" besides
// "movie".
MoviePlayer* TestMovie() {
  auto* movie = new MoviePlayer{};
  movie->sprite = TestSprite();
  movie->Stop = FakeMovieStop;
  movie->Destroy = FakeMovieDestroy;
  return movie;
}

// A single word set to 0 makes a list without glyphs. It comes from AllocBlock because the object
// takes the list over.
uint32_t* TestGlyphs() {
  auto* glyphs = static_cast<uint32_t*>(AllocBlock(sizeof(uint32_t)));
  glyphs[0] = 0;
  return glyphs;
}

// How often the log names what (the whole event, "sprite -" and so on, by its first word).
int Released(const char* what) {
  // The prefix ends in a space and must stand at the very start of the event. "movie k" therefore
  // counts for "movie", while "stop movie k" does not, and a longer word with the same beginning
  // is not taken for a match.
  int n = 0;
  const std::string prefix = std::string(what) + " ";
  for (const std::string& e : gComponentEvents) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class ObjectCreation : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // CreateBacklogObject succeeds only with this set; a later test puts it to 0 to make that kind
    // fail.
    gTextStandinLog.backlogSettingsResult = 1;
  }
  ScriptFrame routine;  // no thread: destroying the component resumes nothing
};

TEST_F(ObjectCreation, EveryKindSetsItsFlagsSlotsAndKeywordHandlerAndWaitsForTheNextResume) {
  // One row per kind. The kind's name is also the path, so all the objects stand side by side at
  // the top level and can be looked up again after the loop.
  struct Case {
    const char* kind;
    std::function<int(const char* path)> create;
    uint32_t ready, updateExempt, group, button;
    ObjectCallback draw, process, frame, selection;
    KeywordHandler keyword;
  };
  // The scope text and the statement text that each create call passes on; the statement is read
  // back from the object below.
  const char* s = "";
  const char* st = "Create();";
  ScriptFrame* routine = &this->routine;
  // After the create call, each row gives ready, updateExempt, group and button, then the draw,
  // process, frame and selection callbacks, then the keyword handler. Only name and choice are
  // exempt from updates, and only choice is a button.
  const Case cases[] = {
      {"name", [&](const char* p) { return CreateNameObject(kNamespace, s, st, p); }, 1, 1, 0, 0, NoOpCallback,
       NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"choice", [&](const char* p) { return CreateChoiceObject(kNamespace, s, st, p, 1, 2, 3, 4, 5, 6); }, 1, 1, 0,
       1, NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"process",
       [&](const char* p) { return CreateProcessObject(kNamespace, s, st, p, 3, "10", "20", routine); }, 1, 0, 1,
       0, NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleProcessRequest},
      {"texture", [&](const char* p) { return CreateTextureObject(kNamespace, s, st, p, 3, "0", "0", TestSprite()); },
       0, 0, 1, 0, DrawObjectStandard, NoOpCallback, NoOpCallback, SelectDrawCallback, HandleImageRequest},
      {"image", [&](const char* p) { return CreateImageObject(kNamespace, s, st, p, FakeImage(nullptr)); }, 1, 0, 1,
       0, NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"text",
       [&](const char* p) { return CreateTextObject(kNamespace, s, st, p, 3, "0", "0", TestSprite(), TestLayout()); },
       0, 0, 1, 0, DrawObjectStandard, ProcessTextWindow, NoOpCallback, SelectDrawCallback, HandleTextRequest},
      {"window",
       [&](const char* p) { return CreateWindowObject(kNamespace, s, st, p, 3, "0", "0", "80", "60", "TRUE"); }, 0,
       0, 1, 0, NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"mask",
       [&](const char* p) {
         // A mask takes a sprite or a movie; here the sprite is given and the movie is null. The
         // tests of failures cover the other way round and neither of the two.
         return CreateMaskObject(kNamespace, s, st, p, 3, "0", "0", TestSprite(), nullptr, "FALSE", 0);
       },
       0, 0, 0, 0, CallMaskHook, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"movie", [&](const char* p) { return CreateMovieObject(kNamespace, s, st, p, 3, "0", "0", TestMovie()); }, 0,
       0, 1, 0, DrawObjectStandard, NoOpCallback, MovieFrameTick, SelectDrawCallback, HandleMediaRequest},
      {"sound", [&](const char* p) { return CreateSoundObject(kNamespace, s, st, p, TestChannel()); }, 1, 0, 1, 0,
       NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleMediaRequest},
      {"glyph", [&](const char* p) { return CreateGlyphObject(kNamespace, s, st, p, TestGlyphs()); }, 1, 0, 1, 0,
       NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
      {"backlog", [&](const char* p) { return CreateBacklogObject(kNamespace, s, st, p, 3); }, 1, 0, 1, 0,
       DrawBacklogObject, BacklogDirtyTick, NoOpCallback, nullptr, HandleBaseRequest},
      {"scrollbar",
       [&](const char* p) {
         return CreateScrollbarObject(kNamespace, s, st, p, 3, 0, 0, 100, 0, 0, "HORIZONTAL", TestSprite());
       },
       0, 0, 1, 0, DrawObjectStandard, NoOpCallback, NoOpCallback, SelectDrawCallback, HandleScrollbarRequest},
      {"camera", [&](const char* p) { return CreateCameraObject(kNamespace, s, st, p, "1", "2", "300"); }, 1, 0, 0,
       0, NoOpCallback, NoOpCallback, NoOpCallback, nullptr, HandleBaseRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(c.create(c.kind), 1);
    SceneObject* o = Find(c.kind);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->statement, st);
    EXPECT_EQ(o->ready, c.ready);
    EXPECT_EQ(o->active, 0u);  // drawn only once rendering resumes
    EXPECT_EQ(o->updateExempt, c.updateExempt);
    EXPECT_EQ(o->group, c.group);
    EXPECT_EQ(o->button, c.button);
    EXPECT_EQ(o->drawCallback, c.draw);
    EXPECT_EQ(o->processCallback, c.process);
    EXPECT_EQ(o->frameCallback, c.frame);
    // The texture, text, movie and scrollbar kinds choose their draw callback through
    // SelectDrawCallback; the others leave this slot null, not NoOpCallback.
    EXPECT_EQ(o->drawSelection, c.selection);
    EXPECT_EQ(o->keywordHandler, c.keyword);
    // No kind animates of itself: the six tick slots stay empty.
    for (ObjectCallback tick : {o->fadeTick, o->zoomTick, o->moveTick, o->rotateTick, o->shakeTick, o->transitionTick})
      EXPECT_EQ(tick, NoOpCallback);
  }
  // An empty log means that no component was released on the way: each one handed in now belongs
  // to its object.
  EXPECT_TRUE(gComponentEvents.empty());
  SceneObject* choice = Find("choice");
  EXPECT_EQ(std::vector<int32_t>(choice->buttonTimes, choice->buttonTimes + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Find("process")->process->frame, routine);
  // The positions were given as the texts "10" and "20" and are stored as numbers.
  EXPECT_EQ(Find("process")->x, 10);
  EXPECT_EQ(Find("process")->y, 20);
  SceneObject* camera = Find("camera");
  // A camera takes no priority argument and gets -1.
  EXPECT_EQ(camera->priority, -1);
  EXPECT_EQ(camera->camera->owner, camera);
  EXPECT_EQ(camera->camera->z, 300);
  // The starting x, given as "1", is also kept in the first place of initial.
  EXPECT_EQ(camera->camera->initial[0], 1);
  // Every component names its object as owner.
  EXPECT_EQ(Find("texture")->sprite->owner, Find("texture"));
  // Ownership reaches through the sprite to the image it holds.
  EXPECT_EQ(Find("texture")->sprite->image->owner, Find("texture"));
  EXPECT_EQ(Find("text")->text->owner, Find("text"));
  EXPECT_EQ(Find("sound")->sound->owner, Find("sound"));
  EXPECT_EQ(Find("movie")->movie->owner, Find("movie"));
  EXPECT_EQ(Find("image")->image->owner, Find("image"));
  EXPECT_EQ(Find("window")->canvas->owner, Find("window"));
}

TEST_F(ObjectCreation, WindowTextsDecideWhetherItIsMadeAndStaysAGroup) {
  struct Case {
    const char* width;
    const char* group;
    int made;
    uint32_t group_;
  };
  // A width must be a whole number text: "80a" and the empty text make no window, while a leading
  // plus is accepted. The group word must be exactly TRUE in either case, so a trailing space or
  // an extra letter still makes the window but gives group 0. The failing rows stand first, so no
  // window from an earlier row can be found in their place.
  const Case cases[] = {
      {"80a", "TRUE", 0, 0}, {"", "TRUE", 0, 0},       {"80", "TRUE", 1, 1},
      {"80", "true", 1, 1},  {"+80", "TRUE ", 1, 0},   {"80", "TRUEX", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + "|" + c.group);
    EXPECT_EQ(CreateWindowObject(kNamespace, "", "", "w", 1, "5", "6", c.width, "40", c.group), c.made);
    SceneObject* w = Find("w");
    if (!c.made) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->group, c.group_);
    // The canvas keeps its horizontal measures in bytes, four to a pixel: left 5 becomes 20 and
    // width 80 becomes 320.
    EXPECT_EQ(w->canvas->rect.leftBytes, 5 * 4);
    EXPECT_EQ(w->canvas->rect.widthBytes, 80 * 4);
    // The link points into the window's own canvas record, so copying the record to another
    // address would leave it pointing at the old one.
    EXPECT_EQ(w->canvas->spanLink, &w->canvas->geometry);
  }
}

TEST_F(ObjectCreation, AFramedTextureSitsEightPixelsUpAndLeft) {
  Sprite* framed = TestSprite();
  // With these flags the image counts as framed, and 100 - 8 = 92 on both axes. The second texture
  // keeps its image's flags as they came and stays at 100.
  framed->image->flags = 0x0102;
  ASSERT_EQ(CreateTextureObject(kNamespace, "", "", "f", 0, "100", "100", framed), 1);
  EXPECT_EQ(Find("f")->x, 92);
  EXPECT_EQ(Find("f")->sprite->y, 92);
  ASSERT_EQ(CreateTextureObject(kNamespace, "", "", "g", 0, "100", "100", TestSprite()), 1);
  EXPECT_EQ(Find("g")->sprite->x, 100);
}

TEST_F(ObjectCreation, UnderACameraTheDepthIsThePriorityAndThePriorityGrowsByTheCameraZ) {
  ASSERT_EQ(CreateCameraObject(kNamespace, "", "", "cam", "0", "0", "300"), 1);
  Sprite* sprite = TestSprite();
  // The test adds the geometry itself, since it is where the depth ends up.
  sprite->geometry = new SpriteGeometry{};
  ASSERT_EQ(CreateTextureObject(kNamespace, "", "", "cam/t", 10, "0", "0", sprite), 1);
  // The camera's z of 300 plus the given 10 makes the priority, while the geometry's depth stays
  // the plain 10.
  EXPECT_EQ(Find("cam/t")->priority, 310);
  EXPECT_EQ(sprite->geometry->position[2], 10.0);
  // The test made this geometry, so it also frees it, and clears the pointer so that releasing the
  // sprite later does not meet freed memory.
  delete sprite->geometry;
  sprite->geometry = nullptr;
  // A camera's depth must be a number text.
  EXPECT_EQ(CreateCameraObject(kNamespace, "", "", "bad", "0", "0", "3x"), 0);
  EXPECT_EQ(Find("bad"), nullptr);
}

// Both -1 and -5 take the parent's 40, but only -1 puts FinishedCallback in the draw slot. A
// priority of 7 is kept, whatever the parent has.
TEST_F(ObjectCreation, ATextObjectsNegativePriorityTakesTheParentsAndMinusOneStartsErased) {
  ASSERT_EQ(CreateNameObject(kNamespace, "", "", "p"), 1);
  Find("p")->priority = 40;
  ASSERT_EQ(CreateTextObject(kNamespace, "", "", "p/hidden", -1, "0", "0", TestSprite(), TestLayout()), 1);
  ASSERT_EQ(CreateTextObject(kNamespace, "", "", "p/shown", -5, "0", "0", TestSprite(), TestLayout()), 1);
  ASSERT_EQ(CreateTextObject(kNamespace, "", "", "p/own", 7, "0", "0", TestSprite(), TestLayout()), 1);
  EXPECT_EQ(Find("p/hidden")->priority, 40);
  EXPECT_EQ(Find("p/hidden")->drawCallback, FinishedCallback);
  EXPECT_EQ(Find("p/shown")->priority, 40);
  EXPECT_EQ(Find("p/shown")->drawCallback, DrawObjectStandard);
  EXPECT_EQ(Find("p/own")->priority, 7);
}

// The value runs from 0 to 1000 and is clamped to that range, then scaled to the last track index.
// With x2 = 101 the last index is 100, so 500 gives 50, 5000 counts as 1000 and gives 100, and -20
// gives 0. A long track is cut off at index 15999, where 500 gives 15999 * 500 / 1000 = 7999.5,
// rounded down to 7999.
TEST_F(ObjectCreation, TheScrollbarThumbSitsOnItsClampedTrackPoint) {
  struct Case {
    int32_t x2, value;
    uint32_t last, position;
  };
  // A track from x 0 to x2 has x2 points (the end is not one of them).
  const Case cases[] = {
      {101, 500, 100, 50}, {101, 1000, 100, 100}, {101, -20, 100, 0},
      {101, 5000, 100, 100}, {20000, 1000, 15999, 15999}, {20000, 500, 15999, 7999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x2) + " " + std::to_string(c.value));
    ASSERT_EQ(CreateScrollbarObject(kNamespace, "", "", "bar", 0, 0, 30, c.x2, 30, c.value, "HORIZONTAL", TestSprite()),
              1);
    SliderComponent* slider = Find("bar")->slider;
    EXPECT_EQ(slider->lastIndex, c.last);
    EXPECT_EQ(slider->position, c.position);
    // The track begins at x 0, so the index of a point is also its x.
    EXPECT_EQ(slider->thumb->x, static_cast<int32_t>(c.position));
    EXPECT_EQ(slider->thumb->y, 30);
    EXPECT_EQ(slider->step, 1);
    EXPECT_EQ(slider->lastPointerX, kSliderNoPoint);
    // The right end keeps the x that was asked for, even when the track holds fewer points: 20000
    // against a last index of 15999.
    EXPECT_EQ(slider->trackRight, c.x2);
  }
  // Replaced each time: one scrollbar is left, and every earlier one's thumb went once.
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "bar");
  // Six scrollbars were made at one path, so five were replaced; the sixth still holds its thumb.
  EXPECT_EQ(Released("sprite"), 5);
}

// The first seven letters decide, with case: HORIZON is enough, HORIZ is too short, and lower case
// does not match. Any other word, the empty one included, gives a vertical bar rather than a
// failure.
TEST_F(ObjectCreation, OnlyAWordBeginningWithHorizonOfSevenLettersIsHorizontal) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"HORIZONTAL", SliderHorizontal}, {"HORIZON", SliderHorizontal}, {"HORIZ", SliderVertical},
      {"horizontal", SliderVertical},   {"", SliderVertical},
  };
  for (const auto& [word, orientation] : cases) {
    ASSERT_EQ(CreateScrollbarObject(kNamespace, "", "", "bar", 0, 0, 0, 10, 10, 0, word, TestSprite()), 1);
    EXPECT_EQ(Find("bar")->slider->orientation, orientation) << word;
  }
}

TEST_F(ObjectCreation, EveryFailureReleasesWhatWasHandedInOnce) {
  // Each kind is made at a path that cannot be (empty, or under a missing parent), or with a
  // position text that is no expression; nothing is left, and each component goes once.
  struct Case {
    const char* kind;
    std::function<int(const char* path, const char* x)> create;
    // Each event word with the number of times it must appear in the log after one run.
    std::vector<std::pair<const char*, int>> released;
  };
  const Case cases[] = {
      {"texture", [](const char* p, const char* x) { return CreateTextureObject(kNamespace, "", "", p, 0, x, "0", TestSprite()); },
       {{"sprite", 1}, {"image", 1}}},
      {"text",
       [](const char* p, const char* x) {
         return CreateTextObject(kNamespace, "", "", p, 0, x, "0", TestSprite(), TestLayout());
       },
       {{"sprite", 1}, {"image", 1}, {"text", 1}}},
      {"movie", [](const char* p, const char* x) { return CreateMovieObject(kNamespace, "", "", p, 0, x, "0", TestMovie()); },
       {{"sprite", 1}, {"image", 1}, {"movie", 1}}},
      {"mask sprite",
       [](const char* p, const char* x) {
         return CreateMaskObject(kNamespace, "", "", p, 0, x, "0", TestSprite(), nullptr, "", 0);
       },
       {{"sprite", 1}, {"image", 1}}},
      {"mask movie",
       [](const char* p, const char* x) {
         // Without a sprite of its own the mask uses the movie, so the movie's sprite and image
         // must go along with it.
         return CreateMaskObject(kNamespace, "", "", p, 0, x, "0", nullptr, TestMovie(), "", 0);
       },
       {{"sprite", 1}, {"image", 1}, {"movie", 1}}},
      {"scrollbar",
       [](const char* p, const char*) {
         // The track takes plain numbers, so the position text is left unused and this kind is
         // made at "k"; image and sound have no position either.
         return CreateScrollbarObject(kNamespace, "", "", p, 0, 0, 0, 5, 0, 0, "", TestSprite());
       },
       {{"sprite", 1}, {"image", 1}}},
      {"image", [](const char* p, const char*) { return CreateImageObject(kNamespace, "", "", p, FakeImage(nullptr)); },
       {{"image", 1}}},
      {"sound", [](const char* p, const char*) { return CreateSoundObject(kNamespace, "", "", p, TestChannel()); },
       {{"sound", 1}}},
  };
  for (const Case& c : cases) {
    for (const char* path : {"", "missing/x", "k"}) {
      // "k" exists as a parent-less top-level path: only a bad position fails it, and kinds
      // without a position make it.
      SCOPED_TRACE(std::string(c.kind) + " at '" + path + "'");
      // Cleared for each run, so the counts belong to a single create call and the deletion that
      // may follow it.
      gComponentEvents.clear();
      const int made = c.create(path, "no such form");
      SceneObject* k = Find("k");
      if (made) {
        // Success is allowed at "k" alone; the empty path and the missing parent must fail for
        // each kind.
        ASSERT_STREQ(path, "k");
        ASSERT_NE(k, nullptr);
        // A created object now owns its components, and deleting it releases them. The same count
        // of one below therefore covers both outcomes, and "k" is free again for the next kind.
        DeleteObjects(kNamespace, "k");
      } else {
        EXPECT_EQ(k, nullptr);
      }
      for (const auto& [what, times] : c.released) EXPECT_EQ(Released(what), times) << what;
    }
  }
}

TEST_F(ObjectCreation, MissingComponentsAndRefusedKindsMakeNothing) {
  CpuImage* faces[6];
  for (CpuImage*& face : faces) face = FakeImage(nullptr);
  // The cube is refused, yet all six faces were handed over with the call, so all six images must
  // be released.
  EXPECT_EQ(CreateCubeObject(kNamespace, "", "", "cube", 0, faces), 0);
  EXPECT_EQ(Released("image"), 6);
  // No effect exists yet, so none takes the new object.
  EXPECT_EQ(CreateEffectObject(kNamespace, "", "", "fx", 0, "0", "0", "10", "10", "anything"), 0);
  // A mask needs a sprite or a movie; with neither there is nothing to make it from.
  EXPECT_EQ(CreateMaskObject(kNamespace, "", "", "m", 0, "0", "0", nullptr, nullptr, "", 0), 0);
  // The layout is missing but the sprite is not, so the failing call still has to release the
  // sprite. It is the only sprite handed in during this test, hence the count of one.
  EXPECT_EQ(CreateTextObject(kNamespace, "", "", "t", 0, "0", "0", TestSprite(), nullptr), 0);
  EXPECT_EQ(Released("sprite"), 1);
  EXPECT_EQ(CreateGlyphObject(kNamespace, "", "", "g", nullptr), 0);
  // The backlog kind now fails because its settings do, not because of an argument.
  gTextStandinLog.backlogSettingsResult = 0;
  EXPECT_EQ(CreateBacklogObject(kNamespace, "", "", "b", 0), 0);
  // One look at the top level covers all the refused calls above, since each path names a
  // top-level object.
  EXPECT_EQ(NamespaceFirstChild(kNamespace), nullptr);
}

TEST_F(ObjectCreation, ReplacingAnObjectLeavesOneAndKeepsTheTexts) {
  ASSERT_EQ(CreateTextureObject(kNamespace, "s", "First();", "a", 0, "0", "0", TestSprite()), 1);
  // This child belongs to the first "a" and must go with it; the replacement starts without
  // children.
  ASSERT_EQ(CreateNameObject(kNamespace, "s", "", "a/child"), 1);
  ASSERT_EQ(CreateTextureObject(kNamespace, "scope", "Second();", "a", 0, "0", "0", TestSprite()), 1);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "a");
  EXPECT_EQ(Find("a")->firstChild, nullptr);
  EXPECT_EQ(Find("a")->statement, "Second();");
  EXPECT_EQ(Find("a")->scope, "scope");
  // Only the first texture's sprite has gone; the second is in use by the new object.
  EXPECT_EQ(Released("sprite"), 1);
  // A statement or scope past any fixed field is kept whole.
  const std::string longStatement = "CreateName(\"" + std::string(5000, 'n') + "\");";
  const std::string longScope(700, 's');
  // The new object is of another kind than the texture it replaces; the path alone decides what is
  // replaced.
  ASSERT_EQ(CreateNameObject(kNamespace, longScope.c_str(), longStatement.c_str(), "a"), 1);
  EXPECT_EQ(Find("a")->statement, longStatement);
  EXPECT_EQ(Find("a")->scope, longScope);
}

}  // namespace
