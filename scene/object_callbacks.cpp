#include "scene/object_callbacks.h"

int NoOpCallback(SceneObject*) { return -1; }
