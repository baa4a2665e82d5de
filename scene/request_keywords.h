// The keyword handlers of the Request command: each object's keyword slot holds the handler of
// its kind, which carries out the words it knows and hands any other word on:
//
//   HandleMediaRequest (sound, movie), HandleScrollbarRequest -> HandleImageRequest
//   HandleImageRequest (sprites, effects, cubes), HandleTextRequest, HandleProcessRequest
//                                                              -> HandleBaseRequest
//   HandleBaseRequest (every other kind)                       -> nothing (0)
//
// A word is recognised when the keyword text begins with its letters, case-sensitively, and
// the byte behind them is NUL, TAB or space (what follows is ignored: "Lock now" is Lock,
// "Locked" is nothing). A keyword text of kKeywordBufferSize bytes or more matches nothing.
//
// Threads and locks: every handler runs with SceneLock held (through the request dispatch).
#pragma once

#include <cstdint>

#include "scene/scene_object.h"

constexpr size_t kKeywordBufferSize = 64;

// 1 when text is the word as described above.
bool MatchKeyword(const char* text, const char* word);

// Each handler: 1 when a word was recognised and carried out, 0 otherwise (an unknown word,
// or a word that needs a component the object lacks).
int HandleBaseRequest(SceneObject* object, const char* keyword);
int HandleImageRequest(SceneObject* object, const char* keyword);
int HandleTextRequest(SceneObject* object, const char* keyword);
int HandleProcessRequest(SceneObject* object, const char* keyword);
int HandleMediaRequest(SceneObject* object, const char* keyword);
int HandleScrollbarRequest(SceneObject* object, const char* keyword);

// Passive: an object with an effect stops its effect's updates, after every object of the
// shown scene was activated, and the scene is redrawn. 1 with or without an effect.
int MakeEffectPassive(SceneObject* object);
// Erase: the object is no longer drawn and counts as finished. A text object's process slot
// becomes FinishedCallback unless it is empty or ended; any other object's becomes empty. 1.
int EraseObject(SceneObject* object);
// Enter: a text object's display runs again from now; then the draw selection (when the
// object has one) chooses the draw callback again. 1.
int EnterObject(SceneObject* object);
// Smoothing: 0 without a sprite or for an image whose flags word is exactly 5; else the mode
// word gains the smoothing flag (when it lacks it, the routines are chosen again and the
// object is marked dirty); 1.
int SmoothObject(SceneObject* object);
// UnSmoothing: 0 without a sprite; else every flag from 0x1000 up leaves the mode word, the
// routines are chosen again and the object is marked dirty; 1.
int UnsmoothObject(SceneObject* object);
