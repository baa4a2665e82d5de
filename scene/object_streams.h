// What a render resume and the opening of the system screen do to every object of the shown
// scene: activation, clock restamps, and the suspension and resumption of sounds and movies.
//
// Threads and locks: each walks the shown scene's render list and stops when the game quits.
// SetAllObjectsActive and AnyObjectVisible run with SceneLock held by the caller;
// ResumeObjectTimers and SuspendObjectStreams take SceneLock themselves (it is recursive, so a
// caller that holds it already may call them too).
#pragma once

#include <cstdint>

struct SceneObject;

// Sets the active words of every object and of its six animation slots. With a non-zero value
// an object not yet ready becomes ready and is marked dirty: the moment it first takes part
// in drawing.
void SetAllObjectsActive(uint32_t value);
// Pauses every playing movie (state suspended) and suspends every playing sound effect, voice
// and CompulsorySuspend channel; music and other channels keep playing.
void SuspendObjectStreams();
// 1 when some object has a sprite whose alpha is not 0, else 0.
int AnyObjectVisible();
