#include "scene/scene_components.h"

#include <new>

#include "foundation/memory_block.h"

namespace {
template <typename T>
T* AllocRecord() {
  void* block = AllocBlock(sizeof(T));
  return block ? new (block) T() : nullptr;
}

template <typename T>
void FreeRecord(T** holder) {
  if (!holder || !*holder) return;
  FreeBlock(*holder);
  *holder = nullptr;
}
}  // namespace

CanvasRecord* AllocCanvasRecord() { return AllocRecord<CanvasRecord>(); }
void FreeCanvasRecord(CanvasRecord** holder) { FreeRecord(holder); }
Camera* AllocCamera() { return AllocRecord<Camera>(); }
void FreeCamera(Camera** holder) { FreeRecord(holder); }
