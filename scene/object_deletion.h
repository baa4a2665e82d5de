// Removing objects: unlinking a node, releasing its subtree and its components, and the two
// guarded deleters, the Delete command's DeleteObjects and the render thread's
// DeleteDisusedObject, which keep clear of each other through the tree gates (scene_lock.h).
//
// Threads and locks: DeleteObjects waits on the gates first and then takes SceneLock itself
// (a failed creation calls it with SceneLock held; the waits are bounded). Everything else
// runs with SceneLock held by the caller.
#pragma once

#include <cstdint>

#include "scene/scene_object.h"

// Deletes every object of the namespace that the pattern matches, with its subtree; Locked
// objects stay. 1, or 0 for an empty or over-long pattern or when SceneLock cannot be had.
// When the scene system does not run (no gates) there is no reader to wait for, and the
// deletion goes ahead under SceneLock.
int DeleteObjects(int32_t namespaceId, const char* pattern);

// Unlinks the object and releases it with its subtree: 1, or 0 (nothing changed) for
// namespace -1, no object, a Locked object or a namespace root.
int DeleteObject(SceneObject* object, int32_t namespaceId);

// Release the siblings from firstChild on with all their descendants (Lock does not protect
// a descendant), or one object whose links are already undone. Both free the records.
void ReleaseSubtree(SceneObject* firstChild);
void ReleaseObject(SceneObject* object);

// Every object of both render lists gives up what it borrowed from owner.
void DetachBorrowedComponents(SceneObject* owner);
// One object gives up what it borrowed from owner; a sprite drawing the owner's image is
// destroyed and the object draws nothing from then on. Borrowing objects are left out of
// snapshots (Saveable 0).
void DetachBorrowedFrom(SceneObject* object, SceneObject* owner);

// Every object of both render lists but owner lets go of an image or a sprite that is about
// to be freed: a sprite drawing the image goes (as in DetachBorrowedFrom), a render target or
// text canvas of it is cleared, and a shared pointer to the sprite is dropped. Either may be
// null. Borrowing objects are left out of snapshots.
void DetachImageBorrowers(const SceneObject* owner, const CpuImage* image, const Sprite* sprite);

// The frame update's deleter: 1 when the object was deleted or the caller must rescan its
// list, 0 when the deletion has to wait for a later frame. Never waits.
int DeleteDisusedObject(SceneObject* object);
