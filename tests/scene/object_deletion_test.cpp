// Deleting objects: what goes with them, what stays, and the two deleters.
#include <string>
#include <vector>

#include "foundation/memory_block.h"
#include "platform/event.h"
#include "platform/fonts.h"
#include "scene/object_callbacks.h"
#include "tests/scene/scene_fixture.h"

namespace {

using Events = std::vector<std::string>;

int BusyHook(SceneObject*, RequestRecord* record) {
  record->flag = 0;
  return 1;
}

int Delete(const char* pattern, int32_t ns = kNamespace) { return DeleteObjects(ns, pattern); }

TEST_F(SceneFixture, OwnedComponentsGoOnceAndBorrowedOnesNever) {
  SceneObject* p = Make("p");
  p->canvas = AllocCanvasRecord();
  p->canvas->owner = p;
  p->camera = AllocCamera();
  p->camera->owner = p;
  p->sprite = FakeSprite(p);
  p->mask = FakeMask(p, p->sprite);
  p->image = FakeImage(p);
  p->sound = new SoundChannel{};
  p->sound->owner = p;
  p->sound->destroy = FakeSoundDestroy;
  p->process = new ProcessComponent{p, nullptr, nullptr, FakeProcessDestroy};
  p->movie = new MoviePlayer{};
  p->movie->owner = p;
  p->movie->Stop = FakeMovieStop;
  p->movie->Destroy = FakeMovieDestroy;
  // No cube exists yet: an opaque address stands for one, and the stand-in counts its destroy.
  char cubeStandIn = 0;
  p->cube = reinterpret_cast<CubeComponent*>(&cubeStandIn);
  // Three glyphs in the cache, drawn with the fake font backend.
  plat::ResetFontService(plat::FontBackendKind::Fake);
  InitGlyphCache();
  FontRecord font;
  ASSERT_EQ(CreateDefaultFont(&font), 1);
  p->glyphs = static_cast<uint32_t*>(AllocBlock(4 * sizeof(uint32_t)));
  for (int i = 0; i < 3; ++i) p->glyphs[i] = uint32_t(CreateGlyphImage(&font, 'A' + i));
  ReleaseFontRecord(&font);
  const std::vector<uint32_t> glyphIds(p->glyphs, p->glyphs + 3);
  ASSERT_EQ(CountGlyphCacheEntries(), 3);
  EffectState effect;
  p->effectState = &effect;
  p->effectRelease = FakeEffectRelease;
  p->drawCallback = DrawBacklogObject;

  // A child shares the canvas, mask and camera and frees none of them.
  SceneObject* child = Make("p/child");
  ASSERT_EQ(child->canvas, p->canvas);
  ASSERT_EQ(child->mask, p->mask);
  ASSERT_EQ(child->camera, p->camera);
  EXPECT_EQ(Delete("p/child"), 1);
  EXPECT_EQ(gComponentEvents, Events{});
  EXPECT_EQ(CountGlyphCacheEntries(), 3);

  SceneObject* text = Make("text");
  text->text = new TextLayout;
  text->text->owner = text;
  text->text->release = FakeTextRelease;
  SceneObject* slider = Make("slider");
  slider->sprite = FakeSprite(slider);
  slider->slider = new SliderComponent{};
  slider->slider->thumb = slider->sprite;
  slider->slider->destroy = FakeSliderDestroy;

  // Borrowers, one of them in the scene that is not shown: a sprite that draws p's image, a
  // sprite that draws into it, and plain links.
  gSystem.EngineState = StateSystemScreen;
  SceneObject* drawsImage = Make("drawsImage");
  gSystem.EngineState = StateRunning;
  drawsImage->sprite = FakeSprite(drawsImage, p->image, /*ownImage=*/true);
  drawsImage->drawCallback = DrawBacklogObject;
  SceneObject* target = Make("target");
  target->sprite = FakeSprite(target);
  target->sprite->renderTarget = p->image;
  SceneObject* links = Make("links");
  links->canvas = p->canvas;
  links->camera = p->camera;
  links->focus[2] = p;

  gComponentEvents.clear();
  gSceneStandinLog.slotResets = 0;
  gSceneStandinLog.cubeDestroys = 0;
  EXPECT_EQ(Delete("p"), 1);
  EXPECT_EQ(gComponentEvents,
            (Events{"sprite drawsImage", "stop movie p", "movie p", "mask p", "sprite p", "image p",
                    "sound p", "process p", "effect p 1"}));
  EXPECT_EQ(gSceneStandinLog.cubeDestroys, 1);
  EXPECT_EQ(CountGlyphCacheEntries(), 0);
  for (uint32_t id : glyphIds) EXPECT_EQ(FreeGlyphImage(int(id)), 0) << id;
  EXPECT_EQ(gTextStandinLog.resetBacklogViewCalls, 1);
  EXPECT_EQ(gSceneStandinLog.slotResets, 6);

  EXPECT_EQ(drawsImage->sprite, nullptr);
  EXPECT_EQ(drawsImage->drawCallback, NoOpCallback);
  EXPECT_EQ(drawsImage->drawSelection, NoOpCallback);
  EXPECT_EQ(drawsImage->saveable, 0u);
  ASSERT_NE(target->sprite, nullptr);
  EXPECT_EQ(target->sprite->renderTarget, nullptr);
  EXPECT_EQ(target->saveable, 1u);  // a dropped render target alone keeps it saveable
  EXPECT_EQ(links->canvas, nullptr);
  EXPECT_EQ(links->camera, nullptr);
  EXPECT_EQ(links->focus[2], nullptr);
  EXPECT_EQ(links->saveable, 0u);

  gComponentEvents.clear();
  EXPECT_EQ(Delete("text"), 1);
  EXPECT_EQ(Delete("slider"), 1);
  EXPECT_EQ(gComponentEvents, (Events{"text text", "slider slider", "sprite slider"}));
}

TEST_F(SceneFixture, AStarDeleteLeavesTheLockedObjectWithItsChildren) {
  for (const char* path : {"a", "a/b", "k", "k/m", "z", "z/y"}) ASSERT_NE(Make(path), nullptr);
  Find("k")->lock = 1;
  Find("z/y")->lock = 1;  // Lock never protects a descendant
  EXPECT_EQ(Delete("*"), 1);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "k");
  EXPECT_EQ(Children(Find("k")->firstChild), "m");
  EXPECT_EQ(ListNames(GameSceneList), "k m");
  EXPECT_EQ(Delete(""), 0);

  // The first top-level object goes: the next one takes its place.
  Find("k")->lock = 0;
  ASSERT_NE(Make("n"), nullptr);
  EXPECT_EQ(Delete("k"), 1);
  EXPECT_EQ(NamespaceFirstChild(kNamespace), Find("n"));
  EXPECT_EQ(Find("n")->previousSibling, nullptr);
}

TEST_F(SceneFixture, AliasDeletesEndAndStayInTheirNamespace) {
  for (const char* path : {"a", "a/b", "a/c", "w", "w/b", "ROOTS", "ROOTS/r"})
    ASSERT_NE(Make(path), nullptr);
  CopyTextField(Find("a")->alias, "x");
  CopyTextField(Find("w")->alias, "x");
  CopyTextField(Find("ROOTS")->alias, "rr");
  Find("a/c")->lock = 1;
  gSystem.EngineState = StateSystemScreen;
  CopyTextField(Make("sys")->alias, "x");
  gSystem.EngineState = StateRunning;

  struct Case {
    const char* pattern;
    uint32_t state;
    const char* left;  // the game scene's objects afterwards
  } cases[] = {
      {"@x/zz/q", StateRunning, "a b c w b ROOTS r"},  // nothing to delete: the walk ends
      {"@x/*", StateRunning, "a c w ROOTS r"},       // the Locked child stays, the walk ends
      {"@rr", StateRunning, "a c w"},                // an object named ROOTS is deleted
      {"<@x", StateSystemScreen, ""},                // the game scene, from the system screen
  };
  for (const Case& c : cases) {
    gSystem.EngineState = c.state;
    EXPECT_EQ(Delete(c.pattern), 1) << c.pattern;
    EXPECT_EQ(ListNames(GameSceneList), c.left) << c.pattern;
  }
  EXPECT_EQ(ListNames(SystemScreenList), "sys");
  gSystem.EngineState = StateRunning;

  // An alias reaches objects of every namespace; the one deleted leaves its own namespace's
  // first top-level link right and the requesting one untouched.
  ASSERT_EQ(CreateNamespace(8), 1);
  CopyTextField(Make("p", 8)->alias, "px");
  ASSERT_NE(Make("q", 8), nullptr);
  SceneObject* first = NamespaceFirstChild(kNamespace);
  EXPECT_EQ(Delete("@px"), 1);
  EXPECT_EQ(NamespaceFirstChild(8), Find("q", 8));
  EXPECT_EQ(NamespaceFirstChild(kNamespace), first);
}

TEST_F(SceneFixture, DeleteObjectsWithAndWithoutGates) {
  for (const char* path : {"a", "b"}) ASSERT_NE(Make(path), nullptr);
  // No scene system, no gates: nothing reads the tree, and the deletion still runs.
  EXPECT_EQ(Delete("a"), 1);
  EXPECT_EQ(ListNames(GameSceneList), "b");
  ASSERT_EQ(CreateTreeGates(), 1);
  EXPECT_EQ(Delete("b"), 1);
  EXPECT_EQ(ListNames(GameSceneList), "");
  EXPECT_EQ(IsTreeGateOpen(TreeDeleteGate), 1);
  EXPECT_EQ(IsTreeGateOpen(TreeChangeGate), 1);
  const std::string longPattern(300, '*');
  EXPECT_EQ(Delete(longPattern.c_str()), 0);
}

TEST_F(SceneFixture, DisusedObjectsGoWhenNothingHoldsThemBack) {
  struct Case {
    const char* label;
    bool gates;
    bool disused;
    bool locked;
    bool busy;
    plat::Event* closed;
    int result;
    bool gone;
  };
  ASSERT_EQ(CreateTreeGates(), 1);
  plat::Event* readGate = TreeReadGate.load();
  plat::Event* deleteGate = TreeDeleteGate.load();
  const Case cases[] = {
      {"not disused", true, false, false, false, nullptr, 0, false},
      {"locked", true, true, true, false, nullptr, 0, false},
      {"still animating", true, true, false, true, nullptr, 0, false},
      {"a reader at work", true, true, false, false, readGate, 0, false},
      {"a deleter at work", true, true, false, false, deleteGate, 0, false},
      {"free to go", true, true, false, false, nullptr, 1, true},
      {"no scene system", false, true, false, false, nullptr, 1, true},
  };
  for (const Case& c : cases) {
    SceneObject* o = Make("o");
    ASSERT_NE(o, nullptr);
    o->disused = c.disused;
    o->lock = c.locked;
    gSceneStandinLog.checkAnimatingHook = c.busy ? BusyHook : nullptr;
    if (c.gates) {
      CreateTreeGates();
    } else {
      RemoveTreeGates();
    }
    if (c.closed) plat::ResetEvent(c.closed);
    {
      SceneLockScope scene;
      EXPECT_EQ(DeleteDisusedObject(o), c.result) << c.label;
    }
    EXPECT_EQ(Find("o") == nullptr, c.gone) << c.label;
    EXPECT_EQ(DisusedDeleteRunning.load(), 0u) << c.label;
    EXPECT_EQ(IsTreeGateOpen(TreeChangeGate), 1) << c.label;
    if (!c.closed) {
      EXPECT_EQ(IsTreeGateOpen(TreeDeleteGate), 1) << c.label;
    }
    o = Find("o");
    if (o) o->lock = 0;
    gSceneStandinLog.checkAnimatingHook = nullptr;
  }
  EXPECT_EQ(DeleteDisusedObject(nullptr), 0);
}

}  // namespace
