// Stand-ins for the per-kind callbacks that dirty marking, the occlusion search and the
// redraws recognise by identity, until the callbacks themselves exist. The standard draw
// already draws as the real one does for a plain sprite: an inactive object, or a Hideable one
// while the message window is erased, is not drawn; a draw that drew nothing clears ready.
#include "foundation/system_block.h"
#include "scene/object_callbacks.h"

int DrawObjectStandard(SceneObject* object) {
  if (!object) return 0;
  if ((object->hideable && gSystem.TextErased.load()) || !object->active) return 0;
  if (object->drawRoutine &&
      !object->drawRoutine(object->sprite, object->mask, &object->transition, object->effectState)) {
    object->ready = 0;
  }
  return 1;
}

int CallMaskHook(SceneObject*) { return -1; }
int FinishedCallback(SceneObject*) { return -2; }
int RetiredCallback(SceneObject*) { return -5; }
