#include "scene/scene_frame.h"

#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "scene/object_tree.h"

namespace {
// The play speed for the frame counter, or a negative value when counters stand still.
double FrameCounterSpeed() {
  const uint32_t state = gSystem.EngineState.load();
  if (state == StateSystemScreen) return 1.0;
  if (state != StateRunning) return -1.0;
  if (gSystem.SkipMode.load()) return 32.0;
  uint32_t index = gSystem.PlaySpeedIndex.load();
  if (index < 1) index = 1;
  if (index > 12) index = 12;
  return gSystem.PlaySpeedTable[index];
}
}  // namespace

void AdvanceFrameCounter(uint32_t* counter, uint32_t factor, uint32_t startTime) {
  if (!counter) return;
  const double speed = FrameCounterSpeed();
  if (speed < 0) return;
  const uint32_t elapsed = plat::NowMs() - startTime;
  const uint64_t scaled = static_cast<uint64_t>(static_cast<double>(elapsed) * speed);
  const uint64_t step = (scaled << 16) / static_cast<uint64_t>(CurrentFrameInterval());
  // step < 2^54 and factor < 2^32: test before multiplying so nothing wraps.
  const uint64_t room = 0xFFFFFFFFull - *counter;
  if (factor != 0 && step > room / factor) {
    *counter = 0xFFFFFFFFu;
    return;
  }
  *counter += static_cast<uint32_t>(step * factor);
}

void ClearCaptureImages() {
  RenderList* list = ShownRenderList();
  if (!list) return;
  for (RenderListNode* node = list->head.next; node; node = node->next) {
    if (gSystem.QuitFlag.load()) return;
    SceneObject* object = node->object;
    if (!object || !object->sprite) continue;
    CpuImage* image = object->sprite->image;
    if (!image || image->flags != kCaptureImageFlags || !image->pixels) continue;
    if (image->width <= 0 || image->height <= 0) continue;
    const uint64_t size = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height) * 4;
    std::memset(image->pixels, 0, static_cast<size_t>(size < 1920000 ? size : 1920000));
  }
}
