// The scene-object system's start and stop as the per-game start and teardown call them
// (scene_system.h has the rest).
#pragma once

// Every game start, main thread: clears the object tree and the express-skip frames, sets up
// the root canvas, makes the input events, the run event (closed) and the tree gates (open),
// and starts the render thread, which waits for the first resume. 1, or 0 when something
// cannot be made (nothing is left held) or a render thread an earlier stop gave up on still
// runs.
int StartObjectSystem();
// Teardown, restart and load, main thread: ends the render thread cooperatively within a
// bound, then closes the run event, the gates and the input events, whose waiters all wake.
// Objects stay: they go with their script contexts. 1.
int StopObjectSystem();
