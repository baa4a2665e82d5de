// The stock callbacks of a scene object's slots and the per-kind ones: the empty and finished
// markers, the draw callbacks of ordinary and text objects, the draw selection, and the
// callbacks of text displays, masks, movies and the backlog view. Also the callback ids the
// waits and the snapshot use, and the null-safe slot call.
//
// Threads and locks: callbacks run under SceneLock: on the render thread each frame, and on a
// script thread when creation or a keyword runs the draw selection or the mask hook.
#pragma once

#include <cstdint>

#include "scene/request_keywords.h"
#include "scene/scene_object.h"

// Results of callbacks.
constexpr int CallbackIdle = -1;      // nothing to do: the empty slot
constexpr int CallbackFinished = -2;  // finished; the object is ready
constexpr int CallbackRetired = -3;   // retired (button state children, custom-drawn buttons)
constexpr int CallbackWaiting = -4;   // the text display waits (a click, a voice, a timer)
constexpr int CallbackEnded = -5;     // a text display has ended
constexpr int CallbackStayInstalled = -6;  // an effect hook that did nothing but stays
// 1 or more: still working.

// The value of every empty slot: -1.
int NoOpCallback(SceneObject* object);
// Each sets the ready flag and returns its result (-2, -3, -5).
int FinishedCallback(SceneObject* object);
int RetiredCallback(SceneObject* object);
int EndedCallback(SceneObject* object);

// Calls a slot; a slot left empty (null, as a restore may leave it) answers -1 like
// NoOpCallback. Every slot call of the frame and of the keywords goes through this.
inline int CallObjectCallback(ObjectCallback callback, SceneObject* object) {
  return callback ? callback(object) : CallbackIdle;
}

// The draw callback of sprite and text objects. Not drawn (0): a Hideable object while the
// message window is erased, an inactive object. A text object is drawn by DrawTextWindow;
// any other by its draw routine, whose 0 (nothing drawn) clears the ready flag. 1.
int DrawObjectStandard(SceneObject* object);
// A text object: the outline image at each outline offset of the layout's font (through that
// offset's spare geometry, projected again only when the main geometry moved or changed),
// once more at the own position, the text, and with an outline the text a second time. 1, or
// 0 for an object without a sprite or layout.
int DrawTextWindow(SceneObject* object);
// The process callback of text objects: the typing display's result.
int ProcessTextWindow(SceneObject* object);
// The process callback of the backlog view: marks the screen dirty while the view needs
// redrawing. 1.
int BacklogDirtyTick(SceneObject* object);
// The draw callback of mask objects: the mask hook with the object's mask component and its
// parent's. 1.
int CallMaskHook(SceneObject* object);
// The frame callback of movie objects and movie masks: the player draws into its sprite; once
// it stops playing the slot empties itself. A new frame sets the object's own mask to be
// rebuilt and marks the object dirty: 1. Otherwise 0.
int MovieFrameTick(SceneObject* object);
// The draw callback of the backlog view object; releasing such an object resets the view. 0.
int DrawBacklogObject(SceneObject* object);

// The draw-selection callback: the draw slot becomes NoOpCallback for an object with a mask
// hook (a mask draws through its own slot), else DrawObjectStandard; a process slot holding
// FinishedCallback (an erased text) gets ProcessTextWindow back. 1.
int SelectDrawCallback(SceneObject* object);

// The callback ids of the waits and the snapshot: 0 for none or a callback outside the table.
uint32_t CallbackId(ObjectCallback callback);
// Id 0 gives no callback (null); any other id outside the table gives NoOpCallback, so a slot
// restored from an unknown id does nothing rather than being called empty.
ObjectCallback CallbackFromId(uint32_t id);

// Adds the object's screen area to the dirty rectangle: a sprite hidden under an opaque
// cover adds nothing; an object without a visible sprite that owns its canvas adds the
// canvas's screen clip.
void MarkObjectDirty(SceneObject* object);

