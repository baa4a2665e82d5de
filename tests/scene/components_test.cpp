// Mask, slider and process components: who frees what, and what mask creation does to its
// image and its object.
#include <string>
#include <vector>

#include "foundation/memory_block.h"
#include "graphics/presenter.h"
#include "scene/components.h"
#include "scene/object_callbacks.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "tests/scene/scene_fixture.h"

namespace {

using Events = std::vector<std::string>;

// A 4 x 2 image of the owner whose pixels are (blue, green, red, alpha).
CpuImage* SmallImage(SceneObject* owner, const std::vector<uint32_t>& pixels) {
  CpuImage* image = CreateImage(4, 2, 0, 0);
  image->owner = owner;
  std::memcpy(image->pixels, pixels.data(), pixels.size() * 4);
  return image;
}

// The player's destroy releases the sprite it draws into, as a movie player does.
void MovieDestroyWithSprite(MoviePlayer** holder) {
  MoviePlayer* player = *holder;
  if (player->sprite) player->sprite->release(&player->sprite);
  LogEvent("movie", player->owner);
  delete player->renderer;
  delete player;
  *holder = nullptr;
}

TEST_F(SceneFixture, AnInheritedCanvasAndMaskAreFreedOnceByTheParent) {
  SceneObject* p = Make("p");
  p->canvas = AllocCanvasRecord();
  p->canvas->owner = p;
  ASSERT_EQ(CreateMaskComponent(p, FakeSprite(p), nullptr, 3), 1);
  // Made only after p has its canvas and mask, so that there is something to inherit; the child
  // then shares the parent's pointers and has no copies of its own.
  SceneObject* child = Make("p/child");
  ASSERT_EQ(child->mask, p->mask);
  ASSERT_EQ(child->canvas, p->canvas);

  // Deleting the child must log nothing: the shared mask belongs to p, and its sprite is still in
  // use there.
  EXPECT_EQ(DeleteObjects(kNamespace, "p/child"), 1);
  EXPECT_EQ(gComponentEvents, Events{});
  EXPECT_EQ(DeleteObjects(kNamespace, "p"), 1);
  // The mask's sprite is released once, by the mask; the canvas and the mask buffers go with
  // the parent (a second free would be caught by the sanitizer build).
  EXPECT_EQ(gComponentEvents, Events{"sprite p"});
}

TEST_F(SceneFixture, MaskCreationClearsTheColourUnderFullTransparencyAndSetsTheObjectUp) {
  SceneObject* m = Make("m");
  m->x = 10;
  m->y = 20;
  CpuImage* image = SmallImage(m, {0x00123456, 0x01123456, 0xFF123456, 0x00FFFFFF,  //
                                   0x80000001, 0x00000001, 0x00ABCDEF, 0xFFABCDEF});
  Sprite* sprite = FakeSprite(m, image, /*ownImage=*/true);
  // Emptied here so that the rectangle read below comes from the mask creation alone.
  ClearDirtyRect();

  ASSERT_EQ(CreateMaskComponent(m, sprite, nullptr, 7), 1);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(image->pixels);
  // Alpha is the top byte. 0x00123456 has alpha 0 and becomes 0, while 0x01123456, barely visible,
  // keeps its colour.
  EXPECT_EQ(std::vector<uint32_t>(px, px + 8),
            (std::vector<uint32_t>{0, 0x01123456, 0xFF123456, 0, 0x80000001, 0, 0, 0xFFABCDEF}));
  MaskComponent* mask = m->mask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->owner, m);
  // 1920000 is 800 * 600 * 4, which agrees with the row table below: 600 row pointers, each 800
  // entries after the one before, so row 599 starts at entry 479200.
  EXPECT_EQ(mask->bufferSize, 1920000u);
  EXPECT_EQ(mask->redraw, 1u);
  EXPECT_EQ(mask->mode, 7u);
  EXPECT_EQ(mask->sprite, sprite);
  EXPECT_EQ(mask->rows[0], mask->pixels);
  EXPECT_EQ(mask->rows[599], mask->pixels + 800 * 599);
  EXPECT_EQ(mask->destroy, DestroyMaskComponent);
  EXPECT_EQ(m->maskHook, DrawMaskComponent);
  EXPECT_EQ(m->sprite, sprite);
  // The sprite takes the object's position, which is why x and y were set before the mask was
  // created.
  EXPECT_EQ(sprite->x, 10);
  EXPECT_EQ(sprite->y, 20);
  const DirtyRectRecord dirty = ReadDirtyRect();
  // The whole 800 x 600 screen must be marked for redrawing, not just the area of the 4 x 2 sprite
  // at (10, 20).
  EXPECT_EQ(dirty.left, 0);
  EXPECT_EQ(dirty.top, 0);
  EXPECT_GE(dirty.right, 799);
  EXPECT_GE(dirty.bottom, 599);

  EXPECT_EQ(DeleteObjects(kNamespace, "m"), 1);
  EXPECT_EQ(gComponentEvents, (Events{"sprite m"}));
}

TEST_F(SceneFixture, AMaskOverAMoviesSpriteIsFreedAfterThePlayerStopped) {
  SceneObject* m = Make("m");
  MoviePlayer* player = new MoviePlayer{};
  player->owner = m;
  player->sprite = FakeSprite(m, FakeImage(m), /*ownImage=*/true);
  player->renderer = new MovieRenderer;
  player->Stop = FakeMovieStop;
  player->Destroy = MovieDestroyWithSprite;

  // With no sprite passed, the mask uses the player's. The object also takes over the player,
  // along with the callback that ticks it every frame, so deleting the object frees the player and
  // the test must not.
  ASSERT_EQ(CreateMaskComponent(m, nullptr, player, 1), 1);
  EXPECT_EQ(m->movie, player);
  EXPECT_EQ(m->frameCallback, MovieFrameTick);
  EXPECT_EQ(m->mask->sprite, player->sprite);
  EXPECT_EQ(m->mask->movie, player);

  EXPECT_EQ(DeleteObjects(kNamespace, "m"), 1);
  // The player stops first; its sprite is released once, by the player, and the mask then
  // goes without touching it.
  EXPECT_EQ(gComponentEvents, (Events{"stop movie m", "sprite m", "image m", "movie m"}));
}

// Both a missing player and a player without a sprite are refused with 0, and the object's mask,
// movie and hook stay null. The player can live on the stack because a refused call does not
// attach it to the object.
TEST_F(SceneFixture, MaskCreationWithoutAnySpriteChangesNothing) {
  SceneObject* m = Make("m");
  MoviePlayer player;  // no sprite yet
  EXPECT_EQ(CreateMaskComponent(m, nullptr, nullptr, 0), 0);
  EXPECT_EQ(CreateMaskComponent(m, nullptr, &player, 0), 0);
  EXPECT_EQ(m->mask, nullptr);
  EXPECT_EQ(m->movie, nullptr);
  EXPECT_EQ(m->maskHook, nullptr);
}

// Two kinds of nothing are refused with 0: a null holder, and a holder whose pointer is already
// null. The second makes a repeated destroy harmless, since a successful one clears the holder.
TEST_F(SceneFixture, DestroyOperationsClearTheHolderAndRefuseNothingToDestroy) {
  EXPECT_EQ(DestroyMaskComponent(nullptr), 0);
  EXPECT_EQ(DestroySliderComponent(nullptr), 0);
  EXPECT_EQ(DestroyProcessComponent(kNamespace, nullptr), 0);
  MaskComponent* noMask = nullptr;
  SliderComponent* noSlider = nullptr;
  ProcessComponent* noProcess = nullptr;
  EXPECT_EQ(DestroyMaskComponent(&noMask), 0);
  EXPECT_EQ(DestroySliderComponent(&noSlider), 0);
  EXPECT_EQ(DestroyProcessComponent(kNamespace, &noProcess), 0);

  SceneObject* s = Make("s");
  SliderComponent* slider = NewComponentRecord<SliderComponent>();
  slider->thumb = FakeSprite(s);
  slider->trackPoints = static_cast<int32_t(*)[3]>(AllocBlock(4 * sizeof(int32_t[3])));
  slider->destroy = DestroySliderComponent;
  EXPECT_EQ(DestroySliderComponent(&slider), 1);
  EXPECT_EQ(slider, nullptr);
  EXPECT_EQ(gComponentEvents, Events{"sprite s"});

  // A process without a routine only frees its record.
  ProcessComponent* process = NewComponentRecord<ProcessComponent>();
  // The frame is on the stack, so destroying the process must free the record but not the frame it
  // points to. No thread was started for it, so no routine is noted for a later wait.
  ScriptFrame frame;
  process->frame = &frame;
  frame.state = FrameRunning;
  EXPECT_EQ(DestroyProcessComponent(kNamespace, &process), 1);
  EXPECT_EQ(process, nullptr);
  EXPECT_EQ(NotedRoutineCount(), 0);
}

TEST_F(SceneFixture, ASpriteUnderACameraTakesItsDepthAndMovesThePriority) {
  SceneObject* cam = Make("cam");
  cam->camera = AllocCamera();
  cam->camera->owner = cam;
  cam->camera->z = 500;
  // Created after the camera is set on the parent, so that it inherits the pointer; the assertion
  // guards the depth checks below, which rest on it.
  SceneObject* o = Make("cam/o");
  ASSERT_EQ(o->camera, cam->camera);
  o->priority = 30;
  Sprite* sprite = CreateBlankSprite(8, 8, 0, 255);
  ASSERT_NE(sprite, nullptr);
  PlaceObjectSprite(o, sprite, 30, true);
  // The sprite keeps the depth it was placed with, 30, while the object's priority has the
  // camera's z added: 500 + 30 = 530.
  EXPECT_EQ(sprite->geometry->position[2], 30.0);
  EXPECT_EQ(o->priority, 530);
  // The clip rectangle is a pointer into the object's canvas, not a copy, so the canvas must
  // outlive the sprite's use of it.
  EXPECT_EQ(sprite->clipRect, &o->canvas->screenClip4);
  ReleaseSprite(&sprite);
}

}  // namespace
