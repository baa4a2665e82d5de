// Stand-in for the scene-object system's start and stop until the scene system exists: the
// start clears the object tree and makes the input events, the stop closes them.
#include "foundation/input_events.h"
#include "scene/object_system.h"
#include "scene/object_tree.h"

int StartObjectSystem() {
  ClearObjectTree();
  return CreateInputEvents();
}

int StopObjectSystem() { return CloseInputEvents(); }
