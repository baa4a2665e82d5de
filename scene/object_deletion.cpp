#include "scene/object_deletion.h"

#include "foundation/cpu_image.h"
#include "foundation/memory_block.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "scene/object_callbacks.h"
#include "scene/object_tree.h"
#include "scene/requests.h"
#include "scene/scene_lock.h"
#include "text/text_services.h"

namespace {

// Gate handling of DeleteObjects: wait for the gate, and close it when asked. Returns the
// gate (null when it does not exist).
plat::Event* TakeTreeGate(const std::atomic<plat::Event*>& gate, bool close) {
  plat::Event* g = WaitForTreeGate(gate);
  if (close) CloseTreeGate(g);
  return g;
}

// Destroy operations clear the holder themselves; these make sure of it, so that a record
// whose operation is missing is dropped rather than used after release.
template <typename T, typename Destroy>
void DestroyHeld(T*& holder, Destroy destroy) {
  if (!holder) return;
  if (destroy) destroy(&holder);
  holder = nullptr;
}

// The backlog keeps a plain pointer to the slider bound as its scrollbar: it lets go first.
void DestroySlider(SceneObject* object) {
  if (!object->slider) return;
  if (gBacklogStore && gBacklogStore->scrollbar == object->slider) gBacklogStore->scrollbar = nullptr;
  DestroyHeld(object->slider, object->slider->destroy);
}

// The object's sprite draws an image that is about to go: the sprite stops owning it and goes
// with whatever holds it (a mask built from it, a slider whose thumb it is), and the object
// draws nothing from then on.
void DropBorrowingSprite(SceneObject* object) {
  Sprite* sprite = object->sprite;
  sprite->ownsImage = 0;
  if (object->mask && object->mask->owner == object) {
    DetachBorrowedComponents(object);
    DestroyHeld(object->mask, object->mask->destroy);
  } else if (object->slider) {
    DestroySlider(object);
  } else {
    DestroyHeld(object->sprite, sprite->release);
  }
  object->sprite = nullptr;
  object->drawCallback = NoOpCallback;
  object->drawSelection = NoOpCallback;
}

void ReleaseGlyphs(SceneObject* object) {
  if (!object->glyphs) return;
  for (const uint32_t* id = object->glyphs; *id; ++id) FreeGlyphImage(static_cast<int>(*id));
  FreeBlock(object->glyphs);
  object->glyphs = nullptr;
}

}  // namespace

int DeleteObjects(int32_t namespaceId, const char* pattern) {
  if (!pattern || !*pattern) return 0;
  RequestRecord record;
  if (!SetRequestPattern(&record, pattern)) return 0;
  record.namespaceId = namespaceId;
  record.callback = DeleteMatchedObject;

  // Gates that do not exist mean no scene system and so no reader: the deletion still runs,
  // under SceneLock, so that nothing of an old game is left behind.
  plat::Event* deleteGate = TakeTreeGate(TreeDeleteGate, true);
  plat::Event* changeGate = TakeTreeGate(TreeChangeGate, true);
  TakeTreeGate(TreeReadGate, false);

  SceneLockScope scene;
  if (scene.held()) DispatchRequest(NamespaceFirstChild(namespaceId), &record);
  OpenTreeGate(deleteGate);
  OpenTreeGate(changeGate);
  return scene.held() ? 1 : 0;
}

int DeleteMatchedObject(SceneObject* object, RequestRecord* record) {
  if (!DeleteObject(object, record->namespaceId)) return 0;
  ++record->deletions;
  return 1;
}

int DeleteObject(SceneObject* object, int32_t namespaceId) {
  if (namespaceId == -1 || !object || object->lock || IsRootObject(object)) return 0;
  if (object->firstChild) ReleaseSubtree(object->firstChild);
  SceneObject* previous = object->previousSibling;
  SceneObject* next = object->nextSibling;
  // A first child hands its place to the next sibling through its own parent link: for a
  // top-level object that is its namespace's root, whichever namespace the request named.
  if (previous) {
    previous->nextSibling = next;
  } else if (object->parent) {
    object->parent->firstChild = next;
  }
  if (next) next->previousSibling = previous;
  ReleaseObject(object);
  return 1;
}

void ReleaseSubtree(SceneObject* firstChild) {
  SceneObject* object = firstChild;
  while (object) {
    SceneObject* next = object->nextSibling;
    object->lock = 0;
    if (object->firstChild) ReleaseSubtree(object->firstChild);
    // Unlinked one by one, so the tree stays whole while each release runs.
    if (object->parent && object->parent->firstChild == object) object->parent->firstChild = next;
    if (next) next->previousSibling = nullptr;
    ReleaseObject(object);
    object = next;
  }
}

void ReleaseObject(SceneObject* object) {
  if (!object) return;
  DetachBorrowedComponents(object);
  MarkObjectDirty(object);

  // A movie player draws into its sprite's image from its own thread: it is stopped and
  // destroyed before anything it draws into is released.
  if (object->movie && object->movie->owner == object) {
    if (object->movie->Stop) object->movie->Stop(object->movie);
    DestroyHeld(object->movie, object->movie->Destroy);
  }
  if (object->mask && object->mask->owner == object) {
    DestroyHeld(object->mask, object->mask->destroy);
    object->sprite = nullptr;  // the mask component released the sprite it was built from
  }
  ReleaseGlyphs(object);
  if (object->slider) {
    DestroySlider(object);
    object->sprite = nullptr;  // the thumb
  }
  if (object->image && object->image->owner == object) DestroyHeld(object->image, object->image->destroy);
  if (object->sprite && object->sprite->owner == object) {
    DestroyHeld(object->sprite, object->sprite->release);
  }
  if (object->text && object->text->owner == object) {
    DestroyHeld(object->text, object->text->release);
    object->sound = nullptr;  // the layout's voice channel
  }
  if (object->canvas && object->canvas->owner == object) FreeCanvasRecord(&object->canvas);
  if (object->camera && object->camera->owner == object) FreeCamera(&object->camera);
  if (object->sound && object->sound->owner == object) DestroyHeld(object->sound, object->sound->destroy);
  if (object->process && object->process->owner == object) {
    if (object->process->destroy) object->process->destroy(object->namespaceId, &object->process);
    object->process = nullptr;
  }
  if (object->cube) DestroyCubeComponent(&object->cube);
  object->cube = nullptr;

  if (object->drawCallback == DrawBacklogObject) ResetBacklogView();
  if (object->effectState && object->effectRelease) object->effectRelease(object, 1);
  object->effectState = nullptr;
  ReleaseBlurTrail(&object->blurTrail);

  ResetFadeTween(object);
  ResetMoveTween(object);
  ResetZoomTween(object);
  ResetRotateTween(object);
  ResetShakeTween(object);
  ResetTransitionTween(object);

  RemoveFromRenderList(object);
  object->~SceneObject();
  FreeBlock(object);
}

void DetachBorrowedComponents(SceneObject* owner) {
  // Both lists: a borrower may sit in the scene that is not shown now.
  for (RenderList& list : RenderLists) {
    for (RenderListNode* node = list.head.next; node; node = node->next) {
      if (node->object != owner) DetachBorrowedFrom(node->object, owner);
    }
  }
}

void DetachBorrowedFrom(SceneObject* object, SceneObject* owner) {
  bool dropped = false;
  auto drop = [&](auto*& field) {
    if (field && field->owner == owner) {
      field = nullptr;
      dropped = true;
    }
  };
  drop(object->mask);
  drop(object->image);
  drop(object->text);
  drop(object->canvas);
  drop(object->camera);
  drop(object->sound);
  drop(object->process);

  if (Sprite* sprite = object->sprite) {
    CpuImage* image = sprite->image;
    if (image && image->owner == owner && !(image->flags & ImagePreloaded)) {
      DropBorrowingSprite(object);
      dropped = true;
    } else if (sprite->renderTarget && sprite->renderTarget->owner == owner) {
      sprite->renderTarget = nullptr;
    }
  }
  // Keyboard neighbours are plain links: one to the released object would dangle.
  for (SceneObject*& neighbour : object->focus) {
    if (neighbour == owner) neighbour = nullptr;
  }
  if (dropped) object->saveable = 0;
}

void DetachImageBorrowers(const SceneObject* owner, const CpuImage* image, const Sprite* sprite) {
  for (RenderList& list : RenderLists) {
    for (RenderListNode* node = list.head.next; node; node = node->next) {
      SceneObject* object = node->object;
      if (!object || object == owner) continue;
      bool dropped = false;
      if (image && object->image == image) {
        object->image = nullptr;
        dropped = true;
      }
      if (image && object->text && object->text->canvas == image) object->text->canvas = nullptr;
      if (sprite && object->mask && object->mask->sprite == sprite) object->mask->sprite = nullptr;
      if (object->slider && sprite && object->slider->thumb == sprite) object->slider->thumb = nullptr;
      if (Sprite* own = object->sprite) {
        if (own == sprite) {
          // The very sprite is shared: the owner releases it, the borrower only lets go.
          object->sprite = nullptr;
          object->drawCallback = NoOpCallback;
          object->drawSelection = NoOpCallback;
          dropped = true;
        } else if (image && own->image == image) {
          DropBorrowingSprite(object);
          dropped = true;
        } else if (image && own->renderTarget == image) {
          own->renderTarget = nullptr;
        }
      }
      if (dropped) object->saveable = 0;
    }
  }
}

int DeleteDisusedObject(SceneObject* object) {
  if (!object || !object->disused || object->lock) return 0;
  DisusedDeleteRunning = 1;
  RequestRecord probe;
  if (CheckAnimating(object, &probe)) {
    DisusedDeleteRunning = 0;
    return 0;
  }
  if (!IsTreeGateOpen(TreeDeleteGate) || !IsTreeGateOpen(TreeReadGate) ||
      !IsTreeGateOpen(TreeChangeGate)) {
    DisusedDeleteRunning = 0;
    return 0;
  }
  plat::Event* changeGate = TreeChangeGate.load();
  CloseTreeGate(changeGate);
  if (!IsTreeGateOpen(TreeDeleteGate)) {
    OpenTreeGate(changeGate);
    DisusedDeleteRunning = 0;
    return 1;
  }
  plat::Event* deleteGate = TreeDeleteGate.load();
  CloseTreeGate(deleteGate);
  const int deleted = DeleteObject(object, NamespaceIdOfObject(object));
  OpenTreeGate(deleteGate);
  OpenTreeGate(changeGate);
  DisusedDeleteRunning = 0;
  return deleted;
}
