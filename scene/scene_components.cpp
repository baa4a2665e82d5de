/*
 * Each record lives in one zeroed block that is freed without running a destructor, and the
 * caller's pointer is nulled so a repeated free does nothing.
 */
#include "scene/scene_components.h"

#include "foundation/memory_block.h"

namespace {
template <typename T>
void FreeRecord(T** holder) {
  if (!holder || !*holder) return;
  FreeBlock(*holder);
  *holder = nullptr;
}
}  // namespace

CanvasRecord* AllocCanvasRecord() { return NewComponentRecord<CanvasRecord>(); }
void FreeCanvasRecord(CanvasRecord** holder) { FreeRecord(holder); }
Camera* AllocCamera() { return NewComponentRecord<Camera>(); }
void FreeCamera(Camera** holder) { FreeRecord(holder); }
