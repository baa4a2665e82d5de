/*
 * Frees a trail's copies, then resets the record so no stale pointer remains.
 */
#include "scene/animation_slots.h"

#include "foundation/memory_block.h"

void ReleaseBlurTrail(BlurTrail* trail) {
  if (!trail) return;
  FreeBlock(trail->copies);
  *trail = BlurTrail{};
}
