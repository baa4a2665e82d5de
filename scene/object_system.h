// The scene-object system's start and stop as the per-game start and teardown call them.
// Until the scene system exists they clear the object tree and make and close the input
// event banks.
#pragma once

// Every game start: makes the input events; 1, or 0 when they cannot be made.
int StartObjectSystem();
// Teardown and restart: closes the input events; 1.
int StopObjectSystem();
