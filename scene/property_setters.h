// The property setters: the requests through which commands change objects that already
// exist, addressed by a name pattern within a namespace (requests.h), and the callbacks they
// apply to every matching object.
//
// Every setter follows one frame: it takes SceneLock, gives 0 for an empty pattern, fills a
// cleared RequestRecord with the pattern, its parameters and its callback, dispatches it over
// the namespace's top level and gives 1 whether or not anything matched. A pattern that does
// not fit the record (over kObjectNameSize - 1 bytes) can match no object: 1, nothing done.
// When SceneLock cannot be had (the game quits) nothing is touched and the result is 0.
//
// Threads and locks: setters run on script threads and hold SceneLock for the whole dispatch;
// the callbacks run inside it and take no lock of their own. Callers hold CommandGate first.
#pragma once

#include <cstdint>

#include "scene/requests.h"
#include "scene/scene_object.h"

struct ScriptFrame;

// The key a filter word stands for: the sum of its bytes, each byte of 0x5A or more counting
// 0x20 less (so 'Z' counts 0x3A and 'z' 0x5A). The filters look their keys up by this value.
uint32_t FilterWordKey(const char* word);

int RequestObjects(int32_t namespaceId, const char* pattern, const char* keyword);
// The record carries the effect name, the three numbers (words 0 to 2), the script context
// that owns the namespace (objects[0], null when none), the frame (objects[1]), the offset of
// the frame's cursor from its body start (words[3]) and the text (secondText, cut to fit).
int EffectObjects(int32_t namespaceId, const char* pattern, ScriptFrame* frame, int32_t first, int32_t second,
                  int32_t third, const char* effectName, const char* text);
// The flags a choice sets; an empty pattern only skips the dispatch.
void MarkStateChildren(int32_t namespaceId, const char* pattern);
void UngroupObjects(int32_t namespaceId, const char* pattern);
void MakeObjectsClickable(int32_t namespaceId, const char* pattern);
// Moves the alias: every object of the shown scene holding it loses it, then every object the
// pattern matches takes it. 0 for an empty pattern or an alias of more than
// kObjectNameSize - 2 bytes (it could not be looked up as "@alias").
int SetObjectsAlias(int32_t namespaceId, const char* pattern, const char* alias);
int SetObjectsVertex(int32_t namespaceId, const char* pattern, const char* horizontal, const char* vertical);
int SetObjectsShade(int32_t namespaceId, const char* pattern, const char* word);
int SetObjectsTone(int32_t namespaceId, const char* pattern, const char* word);
// Hands image to the matching objects (see ApplyImage). *taken becomes 1 when an object took
// the image itself (rather than a copy), so the caller knows whether it still holds it.
int SetObjectsImage(int32_t namespaceId, const char* pattern, CpuImage* image, int* taken = nullptr);
int SetObjectsComposite(int32_t namespaceId, const char* pattern, int32_t x, int32_t y, CpuImage* source);
// 0 (nothing done) when the surface path names an object without a sprite, or a sprite whose
// image is smaller than the 800 x 600 screen. A path that names nothing sends the matching
// objects back to the screen.
int SetObjectsSurface(int32_t namespaceId, const char* pattern, const char* surfacePath);
// 0 when the target names no object.
int SetObjectsScrollbar(int32_t namespaceId, const char* pattern, const char* targetPath);
int SetObjectsScrollSpeed(int32_t namespaceId, const char* pattern, int32_t step);
// A negative position changes nothing: 1.
int SetObjectsStream(int32_t namespaceId, const char* pattern, int32_t positionMs);
int SetObjectsFov(int32_t namespaceId, const char* pattern, int32_t fieldOfView);
// Sets the source's up, down, left or right keyboard neighbour to the target. The direction
// word counts by its first letters in either case ("upper" is UP, "Rightmost" RIGHT). 1, or 0
// for an empty text, a path that names nothing or a word that is no direction.
int SetFocusNeighbour(int32_t namespaceId, const char* sourcePath, const char* targetPath, const char* direction);

// The callbacks: 1 when the object took the request, 0 when it does not qualify or the work
// failed (the object then stays as it was unless said otherwise).
int AttachEffect(SceneObject* object, RequestRecord* record);
int MarkStateChild(SceneObject* object, RequestRecord* record);
int ApplyGroupFlag(SceneObject* object, RequestRecord* record);
int ApplyClickable(SceneObject* object, RequestRecord* record);
int ApplyVertex(SceneObject* object, RequestRecord* record);
// A sprite showing an image its object does not own gets its own copy first; when the copy
// cannot be made the sprite keeps the old image and the result is 0.
int ApplyShade(SceneObject* object, RequestRecord* record);
int ApplyTone(SceneObject* object, RequestRecord* record);
// Replaces the object's image, or its sprite with one showing the image (position, angles,
// scale and pivot kept). An image some object owns already is copied for each object. Refused
// for an object with a mask or a text layout. Whatever borrowed the old image or sprite lets
// go of it first; the new sprite is made before the old one goes, so a failure keeps the old.
int ApplyImage(SceneObject* object, RequestRecord* record);
// Copies the record's image (objects[0]) into the object's image at x, y (points 0, 1),
// clipped at the right and bottom; negative coordinates are refused. A preloaded image is
// copied for the object before it is written.
int ApplyComposite(SceneObject* object, RequestRecord* record);
int BindScrollbar(SceneObject* object, RequestRecord* record);
int ApplyScrollSpeed(SceneObject* object, RequestRecord* record);
int ApplySurface(SceneObject* object, RequestRecord* record);
int SeekStream(SceneObject* object, RequestRecord* record);
int ApplyFov(SceneObject* object, RequestRecord* record);

// The byte offset of a stream position: whole seconds times the rate, plus the fraction of a
// second, times the block size.
uint32_t StreamByteOffset(uint32_t positionMs, uint32_t rate, uint32_t blockSize);
