// The operations on an object's components (scene_components.h): making and destroying the
// mask component, destroying the process and slider components, and placing an object's
// sprite in its canvas.
//
// A process component's routine thread is never killed and never waited for with SceneLock
// held. Destroying the component (always under SceneLock, inside a deletion) tells the routine
// to end at once: frame state 0, its thread resumed and its event and VariableChangedEvent
// set. The thread is only noted. The deleting thread waits for its noted routines after it has
// let go of SceneLock for the last time (UnlockScene runs StopNotedRoutines), so a routine
// blocked on SceneLock gets it, finishes its statement and ends.
//
// Threads and locks: everything here runs with SceneLock held, except StopNotedRoutines, which
// must run without it.
#pragma once

#include <cstdint>

#include "scene/scene_object.h"

// The sprite placement shared by the kinds that show a sprite: the object's x and y, its
// canvas's clips and span link (intoCanvas), the depth under a camera (the object's priority
// then grows by the camera's z), and the projection through the camera. SceneLock.
void PlaceObjectSprite(SceneObject* object, Sprite* sprite, int32_t priority, bool intoCanvas);

// Gives the object a mask component built from the sprite (which the component then owns), or
// with no sprite from the movie player's sprite, the object then following the movie
// (MovieFrameTick). The sprite's fully transparent pixels are cleared in all four bytes. The
// mask hook becomes DrawMaskComponent and the whole screen is marked for redraw. 1, or 0 with
// the object's mask pointer null: when the record cannot be made nothing changes, when its
// buffers cannot be the sprite handed in is released.
int CreateMaskComponent(SceneObject* object, Sprite* sprite, MoviePlayer* movie, uint32_t mode);
// Releases the source sprite (a movie mask leaves its sprite to the player, which owns it),
// the row table, the pixel buffer and the record; clears *holder. 0 for a null holder or
// pointer, else 1.
int DestroyMaskComponent(MaskComponent** holder);

// Tells the routine to end (see above) and frees the record; clears *holder. A routine still
// in state 16 (made, never run) is resumed with state 0 and so ends at once; its frame keeps
// its thread handle for the caller. 0 for a null holder or pointer, else 1.
int DestroyProcessComponent(int32_t namespaceId, ProcessComponent** holder);

// Releases the thumb sprite, frees the track points and the record; clears *holder. 0 for a
// null holder or pointer, else 1.
int DestroySliderComponent(SliderComponent** holder);

// How long a noted routine is given to end: after the first span it is told again, its callee
// chain too; after the second once more. One that is still running then is left to end on its
// own and keeps its registry record and frame link, so the chain's stop still waits for it.
constexpr uint32_t kRoutineStopFirstMs = 100;
constexpr uint32_t kRoutineStopLaterMs = 1500;

// Waits for the routines that the calling thread's deletions told to end, and removes the
// ended ones from the thread registry. Does nothing while
// the caller still holds SceneLock. The number of routines that did not end in time.
int StopNotedRoutines();
// Routines noted by the calling thread and not yet waited for (tests).
int NotedRoutineCount();
