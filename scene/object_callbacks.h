// The stock callback of an empty slot and the callbacks that removal and node set-up refer
// to by identity. NoOpCallback is final; HandleBaseRequest and DrawBacklogObject are
// stand-ins (scene_standins.cpp) until the keyword handlers and the backlog view exist.
//
// Threads and locks: callbacks run under SceneLock.
#pragma once

#include "scene/scene_object.h"

// The value of every empty slot: nothing to do, -1.
int NoOpCallback(SceneObject* object);

// The default keyword handler of every node.
int HandleBaseRequest(SceneObject* object, const char* keyword);
// The draw callback of the backlog view object; releasing such an object resets the view.
int DrawBacklogObject(SceneObject* object);

// Adds the object's screen area to the dirty rectangle: a sprite hidden under an opaque
// cover adds nothing; an object without a visible sprite that owns its canvas adds the
// canvas's screen clip.
void MarkObjectDirty(SceneObject* object);

// Callbacks the frame and dirty marking recognise by identity.
int DrawObjectStandard(SceneObject* object);  // the draw callback of an ordinary sprite
int CallMaskHook(SceneObject* object);        // the draw callback of a mask object
int FinishedCallback(SceneObject* object);    // a callback that has finished
int RetiredCallback(SceneObject* object);     // a callback that is retired
