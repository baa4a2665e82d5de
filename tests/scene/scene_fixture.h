// A fixture for the object tree: the engine fixture, an empty tree with namespace 7, and
// counting fakes for every kind of component, so tests can see what was destroyed and when.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/sjis_text.h"
#include "media/media_services.h"
#include "scene/object_deletion.h"
#include "scene/object_tree.h"
#include "scene/requests.h"
#include "scene/scene_lock.h"
#include "scene/scene_standins.h"
#include "tests/support/engine_fixture.h"
#include "text/text_services.h"
#include "text/text_standins.h"

// What the fakes saw, in order: "destroy <kind> <object name>".
inline std::vector<std::string> gComponentEvents;

// The name of the object a component names as its owner (or "-").
inline std::string OwnerName(const void* owner) {
  return owner ? static_cast<const SceneObject*>(owner)->name : "-";
}

inline void LogEvent(const char* what, const void* owner) {
  gComponentEvents.push_back(std::string(what) + " " + OwnerName(owner));
}

// Whatever the sprite's release operation gives back, the fake gives 1 of it.
using SpriteReleaseResult = decltype(std::declval<Sprite>().release(nullptr));

template <typename Result = SpriteReleaseResult>
Result FakeSpriteRelease(Sprite** holder) {
  Sprite* sprite = *holder;
  LogEvent("sprite", sprite->owner);
  if (sprite->ownsImage && sprite->image) sprite->image->destroy(&sprite->image);
  delete sprite;
  *holder = nullptr;
  if constexpr (!std::is_void_v<Result>) return Result{1};
}

inline int FakeImageDestroy(CpuImage** holder) {
  LogEvent("image", (*holder)->owner);
  delete *holder;
  *holder = nullptr;
  return 1;
}

inline CpuImage* FakeImage(SceneObject* owner) {
  CpuImage* image = new CpuImage{};
  image->owner = owner;
  image->destroy = FakeImageDestroy;
  return image;
}

// A sprite of the owner; with ownImage it owns a new image of the owner as well.
inline Sprite* FakeSprite(SceneObject* owner, CpuImage* image = nullptr, bool ownImage = false) {
  Sprite* sprite = new Sprite{};
  sprite->owner = owner;
  sprite->image = image;
  sprite->ownsImage = ownImage ? 1 : 0;
  sprite->release = FakeSpriteRelease<>;
  return sprite;
}

inline int FakeMaskDestroy(MaskComponent** holder) {
  MaskComponent* mask = *holder;
  LogEvent("mask", mask->owner);
  if (mask->sprite) mask->sprite->release(&mask->sprite);
  delete mask;
  *holder = nullptr;
  return 1;
}

inline MaskComponent* FakeMask(SceneObject* owner, Sprite* sprite) {
  MaskComponent* mask = new MaskComponent{};
  mask->owner = owner;
  mask->sprite = sprite;
  mask->destroy = FakeMaskDestroy;
  return mask;
}

inline int FakeTextRelease(TextLayout** holder) {
  LogEvent("text", (*holder)->owner);
  delete *holder;
  *holder = nullptr;
  return 1;
}

inline void FakeSoundDestroy(SoundChannel** holder) {
  LogEvent("sound", (*holder)->owner);
  delete *holder;
  *holder = nullptr;
}

inline int FakeMovieStop(MoviePlayer* player) {
  LogEvent("stop movie", player->owner);
  return 1;
}

inline void FakeMovieDestroy(MoviePlayer** holder) {
  LogEvent("movie", (*holder)->owner);
  delete *holder;
  *holder = nullptr;
}

inline int FakeProcessDestroy(int32_t, ProcessComponent** holder) {
  LogEvent("process", (*holder)->owner);
  delete *holder;
  *holder = nullptr;
  return 1;
}

// The slider and cube carry no owner: the log names the object through the thumb.
inline int FakeSliderDestroy(SliderComponent** holder) {
  LogEvent("slider", (*holder)->thumb ? (*holder)->thumb->owner : nullptr);
  if ((*holder)->thumb) (*holder)->thumb->release(&(*holder)->thumb);
  delete *holder;
  *holder = nullptr;
  return 1;
}

inline void FakeEffectRelease(SceneObject* object, int flag) {
  gComponentEvents.push_back(std::string("effect ") + object->name + " " + std::to_string(flag));
}

constexpr int32_t kNamespace = 7;

class SceneFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ClearObjectTree();
    gComponentEvents.clear();
    gTextStandinLog = TextStandinLog{};
    ASSERT_EQ(CreateNamespace(kNamespace), 1);
  }
  void TearDown() override {
    RemoveTreeGates();
    ClearObjectTree();
    gComponentEvents.clear();
    gTextStandinLog = TextStandinLog{};
    EngineFixture::TearDown();
  }

  // The small tree of the lookup and pattern tests, made in this order (creation numbers
  // 1..9):
  //   a (alias x) / b / c        a/d
  //   abcd (alias xy)            abXcd (alias x, not a Group) / e
  //   ROOTS / r
  static void MakeSmallTree() {
    for (const char* path : {"a", "a/b", "a/b/c", "a/d", "abcd", "abXcd", "abXcd/e", "ROOTS", "ROOTS/r"})
      ASSERT_NE(Make(path), nullptr) << path;
    CopyTextField(Find("a")->alias, "x");
    CopyTextField(Find("abcd")->alias, "xy");
    CopyTextField(Find("abXcd")->alias, "x");
    Find("abXcd")->group = 0;
  }

  // Makes the node under SceneLock, as a creation command does.
  static SceneObject* Make(const char* path, int32_t ns = kNamespace) {
    SceneLockScope scene;
    return CreateObjectNode(ns, path);
  }
  static SceneObject* Find(const char* path, int32_t ns = kNamespace) {
    SceneLockScope scene;
    return FindObjectByPath(NamespaceFirstChild(ns), path);
  }
  // The names of the top-level objects (or of a parent's children) in sibling order.
  static std::string Children(SceneObject* first) {
    std::string out;
    for (SceneObject* s = first; s; s = s->nextSibling) out += std::string(out.empty() ? "" : " ") + s->name;
    return out;
  }
  // The names of a render list's objects in list order.
  static std::string ListNames(int list) {
    std::string out;
    for (RenderListNode* n = RenderLists[list].head.next; n; n = n->next) {
      out += std::string(out.empty() ? "" : " ") + n->object->name;
    }
    return out;
  }
};
