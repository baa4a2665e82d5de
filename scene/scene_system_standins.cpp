// Stand-in for what the scene system calls before the buttons exist: a hover end that changes
// nothing but the state the caller sets.
#include "scene/scene_system.h"

int ButtonHoverOut(SceneObject*) { return 1; }
