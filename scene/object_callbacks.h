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

// Adds the object's screen area to the dirty rectangle.
void MarkObjectDirty(SceneObject* object);
