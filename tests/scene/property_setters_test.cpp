// The property setters and their callbacks: the setter frame, aliases, filters on private
// copies, image replacement with its borrowers, composition, render targets, scrollbars,
// streams, the field of view and keyboard neighbours.
#include "scene/property_setters.h"

#include <string>

#include "foundation/color_filter.h"
#include "graphics/cube_view.h"
#include "graphics/sprite.h"
#include "scene/components.h"
#include "scene/object_callbacks.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/image_fixtures.h"
#include "text/text_layout.h"

namespace {

// Holds the builder the tests share. Most tests make objects by path, call a setter with
// kNamespace and a name, and then read the fields of the objects; a few call the callback for one
// object directly with a RequestRecord, because its result can differ from the one the setter
// returns.
class PropertySetters : public SceneFixture {
 protected:
  // An object whose sprite owns a width x height image of colour; both belong to the object.
  static SceneObject* MakeSprite(const char* path, int32_t width = 8, int32_t height = 4,
                                 uint32_t colour = 0x112233) {
    SceneObject* object = Make(path);
    Sprite* sprite = CreateBlankSprite(width, height, colour, 255);
    // The owner fields decide what later calls do: SetObjectsImage takes an image without an owner
    // but copies one that has an owner.
    sprite->owner = object;
    sprite->image->owner = object;
    object->sprite = sprite;
    return object;
  }
};

// The two words have named keys, and a single letter yields a key derived from its ASCII code: "Y"
// keeps 0x59, while "Z" (0x5A) and "z" (0x7A) each come out 0x20 lower. An empty word gives 0.
TEST_F(PropertySetters, FilterWordKeys) {
  struct Case {
    const char* word;
    uint32_t key;
  } cases[] = {
      {"MONOCHROME", FilterKeyMonochrome}, {"NULL", FilterKeyNull}, {"Z", 0x3A}, {"z", 0x5A},
      {"Y", 0x59},                         {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterWordKey(c.word), c.key) << c.word;
}

TEST_F(PropertySetters, TheSetterFrame) {
  SceneObject* a = Make("a");
  // Starts at non-zero so that the zero checked below shows that UngroupObjects wrote the field.
  a->group = 1;
  // Only the empty name fails here. A name that matches nothing, even one of 300 characters, still
  // returns 1, so a result of 1 does not prove that an object was changed.
  EXPECT_EQ(SetObjectsFov(kNamespace, "", 1), 0);
  EXPECT_EQ(SetObjectsFov(kNamespace, "nothing", 1), 1);
  EXPECT_EQ(SetObjectsFov(kNamespace, std::string(300, 'a').c_str(), 1), 1);
  EXPECT_EQ(SetObjectsFov(-1, "a", 1), 1);  // no namespace: no objects, no failure

  MarkStateChildren(kNamespace, "a");
  UngroupObjects(kNamespace, "a");
  MakeObjectsClickable(kNamespace, "a");
  EXPECT_EQ(a->stateChild, 1u);
  EXPECT_EQ(a->drawCallback, RetiredCallback);
  EXPECT_EQ(a->group, 0u);
  EXPECT_EQ(a->clickable, 1u);
}

TEST_F(PropertySetters, AnAliasMovesAndAnOverlongOneIsRefused) {
  SceneObject* a = Make("a");
  SceneObject* b = Make("b");
  // Written straight into the field so that the setter has to find the earlier holder by itself.
  // An alias has one holder at a time: giving it to b empties it on a.
  CopyTextField(a->alias, "hero");
  EXPECT_EQ(SetObjectsAlias(kNamespace, "b", "hero"), 1);
  EXPECT_STREQ(a->alias, "");
  EXPECT_STREQ(b->alias, "hero");

  // The longest accepted alias has kObjectNameSize - 2 characters. One character more is refused
  // with 0 before anything is written, so both aliases stay as they were.
  const std::string longest(kObjectNameSize - 2, 'q');
  EXPECT_EQ(SetObjectsAlias(kNamespace, "a", (longest + "q").c_str()), 0);
  EXPECT_STREQ(a->alias, "");
  EXPECT_STREQ(b->alias, "hero");
  EXPECT_EQ(SetObjectsAlias(kNamespace, "a", longest.c_str()), 1);
  EXPECT_EQ(std::string(a->alias), longest);
  EXPECT_EQ(SetObjectsAlias(kNamespace, "", "hero"), 0);
}

TEST_F(PropertySetters, FocusDirectionsAndTheirRelease) {
  // Directions match by their beginning and without regard to case, so "UPSIDE" and "upper" both
  // count as up. The whole direction word must be there: "U" and "RIGH" set nothing. The slots are
  // 0 up, 1 down, 2 left and 3 right.
  struct Case {
    const char* direction;
    int result;
    int slot;  // -1: none set
  } cases[] = {
      {"Up", 1, 0},   {"UPSIDE", 1, 0},    {"upper", 1, 0},     {"down", 1, 1}, {"Left", 1, 2},
      {"Rightmost", 1, 3}, {"U", 0, -1},   {"", 0, -1},         {"RIGH", 0, -1},
  };
  SceneObject* a = Make("a");
  SceneObject* b = Make("b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    // Emptied for each case, otherwise a neighbour left by the case before could hide a slot that
    // was not set.
    for (SceneObject*& n : a->focus) n = nullptr;
    EXPECT_EQ(SetFocusNeighbour(kNamespace, "a", "b", c.direction), c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a->focus[i], i == c.slot ? b : nullptr) << i;
  }
  // A neighbour that cannot be found is a failure, unlike an unmatched object name in
  // SetObjectsFov.
  EXPECT_EQ(SetFocusNeighbour(kNamespace, "a", "missing", "UP"), 0);
  EXPECT_EQ(SetFocusNeighbour(kNamespace, "", "b", "UP"), 0);

  // A released neighbour does not dangle.
  ASSERT_EQ(SetFocusNeighbour(kNamespace, "a", "b", "UP"), 1);
  ASSERT_EQ(DeleteObjects(kNamespace, "b"), 1);
  EXPECT_EQ(a->focus[0], nullptr);
}

TEST_F(PropertySetters, AnUnownedImageIsTakenWithTheTransformKept) {
  SceneObject* a = MakeSprite("a");
  // Four different non-zero values, so a transform field that is lost or mixed up with another
  // shows when the new image is in place.
  a->sprite->x = 40;
  a->sprite->geometry->angle[2] = 30;
  a->sprite->geometry->scale[0] = 2000;
  a->sprite->geometry->pivot[0] = 3;
  CpuImage* image = CreateImage(4, 4, 0xFF0000, 255);
  int taken = 0;
  EXPECT_EQ(SetObjectsImage(kNamespace, "a", image, &taken), 1);
  // A taken value of 1 means that ownership has passed to the object, so the test must not destroy
  // the image itself.
  EXPECT_EQ(taken, 1);
  ASSERT_NE(a->sprite, nullptr);
  EXPECT_EQ(a->sprite->image, image);
  EXPECT_EQ(image->owner, a);
  EXPECT_TRUE(image->flags & ImageChanged);
  EXPECT_EQ(a->sprite->ownsImage, 1);
  EXPECT_EQ(a->sprite->owner, a);
  EXPECT_EQ(a->sprite->x, 40);
  EXPECT_EQ(a->sprite->geometry->angle[2], 30);
  EXPECT_EQ(a->sprite->geometry->scale[0], 2000);
  EXPECT_EQ(a->sprite->geometry->pivot[0], 3);

  // An object with an image and no sprite swaps it (the old one is freed: no leak).
  SceneObject* plain = Make("plain");
  plain->image = CreateImage(4, 4, 0, 255);
  plain->image->owner = plain;
  CpuImage* next = CreateImage(4, 4, 0x00FF00, 255);
  EXPECT_EQ(SetObjectsImage(kNamespace, "plain", next, &taken), 1);
  EXPECT_EQ(plain->image, next);
  EXPECT_EQ(next->owner, plain);
}

TEST_F(PropertySetters, AnOwnedImageIsCopiedForEveryObject) {
  SceneObject* b = MakeSprite("b", 4, 4, 0x445566);
  CpuImage* source = b->sprite->image;
  Make("g");
  SceneObject* c = MakeSprite("g/c");
  SceneObject* d = MakeSprite("g/d");
  // Starts at -1 so that the 0 expected below must have been written by the setter.
  int taken = -1;
  EXPECT_EQ(SetObjectsImage(kNamespace, "g/*", source, &taken), 1);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(b->sprite->image, source);
  EXPECT_EQ(source->owner, b);
  EXPECT_FALSE(source->flags & ImageChanged);
  // Each match gets a copy of its own that it owns, while the source stays with b, unflagged. The
  // pixel check tells a real copy from the blank picture the object had before.
  for (SceneObject* o : {c, d}) {
    SCOPED_TRACE(o->name);
    ASSERT_NE(o->sprite, nullptr);
    EXPECT_NE(o->sprite->image, source);
    EXPECT_EQ(o->sprite->image->owner, o);
    EXPECT_EQ(PixelOf(o->sprite->image, 1, 1), PixelOf(source, 1, 1));
  }
  EXPECT_NE(c->sprite->image, d->sprite->image);
}

TEST_F(PropertySetters, BorrowersOfAReplacedImageLetGo) {
  SceneObject* a = MakeSprite("a");
  CpuImage* old = a->sprite->image;
  SceneObject* texture = Make("texture");  // draws a's picture
  texture->sprite = CreateSpriteForImage(old);
  texture->sprite->owner = texture;
  // The sprite belongs to texture but the picture does not, which makes this object a borrower.
  texture->sprite->ownsImage = 0;
  SceneObject* drawn = MakeSprite("drawn");  // draws into a's picture
  drawn->sprite->renderTarget = old;
  SceneObject* text = Make("text");  // writes its glyphs into a's picture
  text->text = NewTextLayout();
  text->text->owner = text;
  text->text->canvas = old;

  CpuImage* image = CreateImage(8, 4, 0, 255);
  // Replacing the picture must reach everything that still points at the old one. A sprite that
  // only showed it is dropped and its object is no longer saveable; the render target and the text
  // canvas are just set to null, and their objects stay.
  ASSERT_EQ(SetObjectsImage(kNamespace, "a", image), 1);
  EXPECT_EQ(a->sprite->image, image);
  EXPECT_EQ(texture->sprite, nullptr);
  EXPECT_EQ(texture->saveable, 0u);
  EXPECT_EQ(drawn->sprite->renderTarget, nullptr);
  EXPECT_EQ(text->text->canvas, nullptr);

  // An object with a text layout keeps its picture.
  CpuImage* refused = CreateImage(4, 4, 0, 255);
  text->sprite = CreateBlankSprite(4, 4, 0, 255);
  text->sprite->owner = text;
  Sprite* kept = text->sprite;
  int taken = -1;
  // The call returns 1 although the image was not used. Only taken tells the caller that it still
  // owns the image, which is why the test destroys it.
  EXPECT_EQ(SetObjectsImage(kNamespace, "text", refused, &taken), 1);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(text->sprite, kept);
  DestroyImage(&refused);
}

TEST_F(PropertySetters, ARefusedEffectKeepsTheLiveOne) {
  SceneObject* a = Make("a");
  EffectState live;
  a->effectState = &live;
  RequestRecord record;
  record.effectName = "NoSuchEffect";
  // The callback reports the refusal as 0, but the setter below returns 1 for the same unknown
  // effect. In both cases the lookup must fail before the live state is released.
  EXPECT_EQ(AttachEffect(a, &record), 0);
  EXPECT_EQ(a->effectState, &live);
  EXPECT_EQ(EffectObjects(kNamespace, "a", nullptr, 1, 2, 3, "NoSuchEffect", std::string(400, 't').c_str()), 1);
  EXPECT_EQ(a->effectState, &live);
  // The state is a local of this test, so the object must not keep a pointer to it.
  a->effectState = nullptr;
}

TEST_F(PropertySetters, AFilterWritesAPrivateCopyOfABorrowedImage) {
  ASSERT_EQ(InitLuminanceTables(), 1);
  SceneObject* b = MakeSprite("b", 4, 4, 0x804020);
  CpuImage* shared = b->sprite->image;
  const uint32_t before = PixelOf(shared, 0, 0);
  SceneObject* a = Make("a");
  a->sprite = CreateSpriteForImage(shared);
  a->sprite->owner = a;
  a->sprite->ownsImage = 0;
  // The filter would otherwise change b's picture too, so the sprite first gets a copy, marked as
  // its own, and only the copy is written.
  EXPECT_EQ(SetObjectsTone(kNamespace, "a", "MONOCHROME"), 1);
  ASSERT_NE(a->sprite->image, shared);
  EXPECT_EQ(a->sprite->ownsImage, 1);
  EXPECT_EQ(PixelOf(shared, 0, 0), before);
  const uint32_t grey = PixelOf(a->sprite->image, 0, 0);
  EXPECT_NE(grey, before);
  // The two lowest channels start as 0x20 and 0x40, so finding them equal shows that the colour
  // was really turned to grey.
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);

  // A second filter writes the copy in place (it is the sprite's own now).
  CpuImage* copy = a->sprite->image;
  EXPECT_EQ(SetObjectsTone(kNamespace, "a", "NULL"), 1);
  EXPECT_EQ(a->sprite->image, copy);
  EXPECT_EQ(b->sprite->image, shared);

  // A preloaded picture is the cache's: even its own object filters a copy.
  SceneObject* c = MakeSprite("c", 4, 4, 0x804020);
  CpuImage* cached = c->sprite->image;
  MarkImagePreloaded(cached);
  RetainImage(cached);
  EXPECT_EQ(SetObjectsTone(kNamespace, "c", "MONOCHROME"), 1);
  ASSERT_NE(c->sprite->image, cached);
  EXPECT_EQ(PixelOf(cached, 0, 0), before);
  // The picture had two references, the cache's and the sprite's. The sprite gave up its own on
  // moving to the copy, and the remaining one is released by the test.
  EXPECT_EQ(cached->references.load(), 1u);
  ReleaseImageReference(cached);
}

TEST_F(PropertySetters, CompositeClipsAndRefuses) {
  const std::vector<uint32_t> pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                        0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
  // The source is 4 x 2 and the target 8 x 4. At (6, 3) only source columns 0 and 1 of row 0 fit,
  // so target pixel (7, 3) holds source pixel (1, 0), 0xFF000002. An offset equal to the width is
  // accepted and copies nothing; a larger or negative one is refused.
  struct Case {
    const char* label;
    int32_t x, y;
    int result;
    int32_t checkX, checkY;  // a target pixel that must hold the source's ...
    int32_t fromX, fromY;    // ... pixel here (-1: the target keeps its colour everywhere)
  } cases[] = {
      {"inside", 1, 1, 1, 4, 2, 3, 1},
      {"clipped right and bottom", 6, 3, 1, 7, 3, 1, 0},
      {"x at the width copies nothing", 8, 0, 1, -1, -1, -1, -1},
      {"x past the width", 9, 0, 0, -1, -1, -1, -1},
      {"y past the height", 0, 5, 0, -1, -1, -1, -1},
      {"negative x", -1, 0, 0, -1, -1, -1, -1},
      {"negative y", 0, -2, 0, -1, -1, -1, -1},
  };
  CpuImage* source = MakeTestImage(4, 2, pixels);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneObject* a = MakeSprite("a", 8, 4, 0x000000);
    RequestRecord record;
    record.points[0] = c.x;
    record.points[1] = c.y;
    record.objects[0] = source;
    EXPECT_EQ(ApplyComposite(a, &record), c.result);
    CpuImage* image = a->sprite->image;
    if (c.result) EXPECT_EQ(image->flags, 0x114);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        // Works out the expected picture for every target pixel, so stray writes outside the
        // pasted area fail as well. A checkX of -1 means that the whole target must still be
        // opaque black.
        const bool copied = c.checkX >= 0 && x >= c.x && y >= c.y && x - c.x < 4 && y - c.y < 2;
        const uint32_t expected = copied ? PixelOf(source, x - c.x, y - c.y) : 0xFF000000;
        EXPECT_EQ(PixelOf(image, x, y), expected) << x << "," << y;
      }
    }
    if (c.checkX >= 0) EXPECT_EQ(PixelOf(image, c.checkX, c.checkY), PixelOf(source, c.fromX, c.fromY));
  }
  DestroyImage(&source);
}

TEST_F(PropertySetters, CompositeCopiesAPreloadedImageAndIsSafeOnItself) {
  SceneObject* a = MakeSprite("a", 8, 1, 0);
  CpuImage* cached = a->sprite->image;
  MarkImagePreloaded(cached);  // the cache's reference ...
  RetainImage(cached);         // ... and the sprite's
  cached->owner = nullptr;
  CpuImage* source = MakeTestImage(4, 1, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  EXPECT_EQ(SetObjectsComposite(kNamespace, "a", 0, 0, source), 1);
  ASSERT_NE(a->sprite->image, cached);
  EXPECT_EQ(PixelOf(cached, 0, 0), 0xFF000000u);
  EXPECT_EQ(cached->references.load(), 1u);
  EXPECT_EQ(PixelOf(a->sprite->image, 3, 0), 0xFF000004u);
  ReleaseImageReference(cached);

  // The object's own image as the source, shifted right over itself.
  CpuImage* own = a->sprite->image;
  EXPECT_EQ(SetObjectsComposite(kNamespace, "a", 2, 0, own), 1);
  // The row was 1 2 3 4 0 0 0 0 before the paste at x = 2. Copying pixel by pixel from the left
  // would read pixels it had already overwritten and give 1 2 1 2 1 2 1 2.
  const uint32_t row[8] = {1, 2, 1, 2, 3, 4, 0, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(own, x, 0), 0xFF000000u | row[x]) << x;
  DestroyImage(&source);
}

TEST_F(PropertySetters, SurfacesMustBeWholeScreens) {
  SceneObject* a = MakeSprite("a");
  SceneObject* screen = MakeSprite("screen", 800, 600);
  MakeSprite("small", 100, 100);
  Make("bare");
  EXPECT_EQ(SetObjectsSurface(kNamespace, "a", "screen"), 1);
  EXPECT_EQ(a->sprite->renderTarget, screen->sprite->image);
  // An object that exists but has no image of full screen size is refused, and the earlier target
  // stays. A name that matches nothing, tested below, succeeds and clears the target.
  for (const char* refused : {"small", "bare"}) {
    EXPECT_EQ(SetObjectsSurface(kNamespace, "a", refused), 0) << refused;
    EXPECT_EQ(a->sprite->renderTarget, screen->sprite->image) << refused;
  }
  EXPECT_EQ(SetObjectsSurface(kNamespace, "a", "nothing"), 1);
  EXPECT_EQ(a->sprite->renderTarget, nullptr);
}

TEST_F(PropertySetters, ScrollbarsBindToTheBacklogAndItLetsGo) {
  BacklogStore store;
  gBacklogStore = &store;
  SceneObject* view = Make("view");
  view->drawCallback = DrawBacklogObject;
  SceneObject* bar = Make("bar");
  bar->slider = NewComponentRecord<SliderComponent>();
  bar->slider->destroy = DestroySliderComponent;
  SceneObject* own = Make("own");
  own->slider = NewComponentRecord<SliderComponent>();
  own->slider->destroy = DestroySliderComponent;

  EXPECT_EQ(SetObjectsScrollbar(kNamespace, "bar", "missing"), 0);
  EXPECT_EQ(bar->slider->enabled, 0u);
  // The view draws with DrawBacklogObject, so the slider gets the backlog's handlers and the store
  // remembers it. The object "own" has no such callback: its slider is enabled but gets no step
  // handler.
  EXPECT_EQ(SetObjectsScrollbar(kNamespace, "bar", "view"), 1);
  EXPECT_EQ(store.scrollbar, bar->slider);
  EXPECT_EQ(bar->slider->enabled, 1u);
  EXPECT_EQ(bar->slider->stepForward, BacklogLineDown);
  EXPECT_EQ(bar->slider->pageBack, BacklogPageUp);
  EXPECT_EQ(bar->slider->drag, BacklogDragThumb);
  EXPECT_EQ(SetObjectsScrollbar(kNamespace, "own", "own"), 1);
  EXPECT_EQ(own->slider->enabled, 1u);
  EXPECT_EQ(own->slider->stepForward, nullptr);

  EXPECT_EQ(SetObjectsScrollSpeed(kNamespace, "bar", 5), 1);
  EXPECT_EQ(bar->slider->step, 5);

  // Deleted while the store is still installed, because the release has to clear the store's
  // pointer to the slider.
  ASSERT_EQ(DeleteObjects(kNamespace, "bar"), 1);
  EXPECT_EQ(store.scrollbar, nullptr);
  // The store is local to this test, so the global must not outlive it.
  gBacklogStore = nullptr;
}

int gSeeks = 0;
int64_t gSeekPosition = -1;
// Stands in for the player's seek and records into globals, since a free function has no test
// object to write to.
int RecordSeek(MoviePlayer*, int64_t position) {
  ++gSeeks;
  gSeekPosition = position;
  return 1;
}

TEST_F(PropertySetters, StreamPositions) {
  // 1500 ms at 44,100 frames a second is 66,150 frames, times 4 bytes each. Cutting to whole
  // frames before multiplying keeps the offset on a frame boundary.
  EXPECT_EQ(StreamByteOffset(1500, 44100, 4), 264600u);
  EXPECT_EQ(StreamByteOffset(999, 22050, 2), 44054u);  // 22,027 frames: the fraction is cut

  SceneObject* m = Make("m");
  MoviePlayer player;
  player.durationMs = 2000;
  player.Seek = RecordSeek;
  m->movie = &player;
  gSeeks = 0;
  EXPECT_EQ(SetObjectsStream(kNamespace, "m", 1500), 1);
  // The player counts in units of 100 ns, so 1500 ms becomes 1500 x 10,000.
  EXPECT_EQ(gSeekPosition, 15000000);
  // The valid range ends before the duration: 2000 itself is already out. Such positions still
  // return 1, and only the unchanged seek count shows that they were ignored.
  for (int32_t beyond : {2000, 5000, -1}) EXPECT_EQ(SetObjectsStream(kNamespace, "m", beyond), 1) << beyond;
  EXPECT_EQ(gSeeks, 1);
  m->movie = nullptr;

  RequestRecord record;
  // The callback returns 0 for an object that has nothing to seek.
  EXPECT_EQ(SeekStream(Make("quiet"), &record), 0);
}

TEST_F(PropertySetters, TheFieldOfViewOfACube) {
  SceneObject* cube = Make("cube");
  CubeComponent view;
  cube->cube = &view;
  // Zero is accepted as a field of view and stored as given.
  EXPECT_EQ(SetObjectsFov(kNamespace, "cube", 0), 1);
  EXPECT_EQ(view.fieldOfView, 0);
  RequestRecord record;
  // An object without a cube has no field of view to set, so the callback returns 0.
  EXPECT_EQ(ApplyFov(Make("flat"), &record), 0);
  cube->cube = nullptr;
}

}  // namespace
