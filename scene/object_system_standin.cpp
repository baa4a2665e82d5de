// Stand-in for the scene-object system's start and stop until the scene system exists.
#include "foundation/input_events.h"
#include "scene/object_system.h"

int StartObjectSystem() { return CreateInputEvents(); }

int StopObjectSystem() { return CloseInputEvents(); }
