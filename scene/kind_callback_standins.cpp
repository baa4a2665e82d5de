// Stand-ins for the per-kind callbacks that dirty marking and the occlusion search recognise
// by identity, until the callbacks themselves exist. None of them is ever installed yet.
#include "scene/object_callbacks.h"

int DrawObjectStandard(SceneObject*) { return -1; }
int CallMaskHook(SceneObject*) { return -1; }
int FinishedCallback(SceneObject*) { return -2; }
int RetiredCallback(SceneObject*) { return -5; }
