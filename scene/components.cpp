#include "scene/components.h"

#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "platform/event.h"
#include "scene/object_callbacks.h"
#include "scene/scene_lock.h"
#include "script/interpreter.h"
#include "script/script_context.h"

namespace {

constexpr int32_t kMaskWidth = 800;
constexpr int32_t kMaskHeight = 600;
constexpr uint32_t kMaskBufferSize = kMaskWidth * kMaskHeight * 4;

// A routine told to end by a deletion on this thread, waited for once SceneLock is free.
struct NotedRoutine {
  ThreadHandle thread;
  ScriptFrame* frame;
};
thread_local std::vector<NotedRoutine> tNotedRoutines;
thread_local bool tStoppingRoutines = false;

// Clears the colour bytes of every pixel whose alpha is 0, so that the mask sees no colour
// where the image is transparent.
void ClearTransparentPixels(CpuImage* image) {
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
  uint8_t* p = image->pixels;
  const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < count; ++i, p += 4) {
    if (p[3] == 0) p[0] = p[1] = p[2] = 0;
  }
}

void FreeMaskRecord(MaskComponent* mask) {
  FreeBlock(mask->rows);
  FreeBlock(mask->pixels);
  FreeBlock(mask);
}

// Frame state 0 ends the routine at its next check; the resume lets a routine that never ran
// reach that check, and the event wakes one that waits on its frame.
void TellRoutineToEnd(ScriptFrame* frame, ThreadHandle thread) {
  frame->state = FrameEnded;
  ResumeRegisteredThread(thread);
  if (frame->event) plat::SetEvent(frame->event);
}

// The second telling also ends the functions the routine is inside, which would otherwise
// each run to their end first.
void TellRoutineChainToEnd(ScriptFrame* frame, ThreadHandle thread) {
  int guard = 0;  // a callee chain is short; a cycle must not hold the deleter
  for (ScriptFrame* f = frame; f && guard < 1000; f = f->callee, ++guard) f->state = FrameEnded;
  TellRoutineToEnd(frame, thread);
}

bool WaitForEnd(plat::Event* ended, uint32_t ms) {
  return plat::WaitForEvent(ended, ms, true) == 0 || plat::IsEventSet(ended);
}

}  // namespace

void PlaceObjectSprite(SceneObject* object, Sprite* sprite, int32_t priority, bool intoCanvas) {
  if (!object || !sprite) return;
  sprite->x = object->x;
  sprite->y = object->y;
  if (intoCanvas && object->canvas) {
    sprite->canvasRect = &object->canvas->screenClip3;
    sprite->clipRect = &object->canvas->screenClip4;
    if (sprite->geometry) {
      sprite->geometry->clipSpans = object->canvas->spanLink ? object->canvas->spanLink->edges : nullptr;
    }
  }
  if (object->camera) {
    if (sprite->geometry) sprite->geometry->position[2] = priority;
    object->priority += object->camera->z;
  }
  TransformSprite(sprite->geometry, object->camera, 600, sprite->x, sprite->y);
}

int CreateMaskComponent(SceneObject* object, Sprite* sprite, MoviePlayer* movie, uint32_t mode) {
  if (!object) return 0;
  Sprite* source = sprite ? sprite : movie ? movie->sprite : nullptr;
  if (!source) return 0;
  MaskComponent* mask = NewComponentRecord<MaskComponent>();
  if (!mask) return 0;

  if (!sprite) {
    object->movie = movie;
    object->frameCallback = MovieFrameTick;
  } else {
    ClearTransparentPixels(sprite->image);
  }
  mask->owner = object;
  mask->bufferSize = kMaskBufferSize;
  mask->redraw = 1;
  mask->mode = mode;
  mask->sprite = source;
  mask->movie = sprite ? nullptr : movie;
  PlaceObjectSprite(object, source, object->priority, true);

  mask->pixels = static_cast<uint32_t*>(AllocBlock(kMaskBufferSize));
  mask->rows = static_cast<uint32_t**>(AllocBlock(kMaskHeight * sizeof(uint32_t*)));
  if (!mask->pixels || !mask->rows) {
    // The sprite was handed to the mask; a movie's sprite stays the player's.
    if (sprite && sprite->release) sprite->release(&sprite);
    FreeMaskRecord(mask);
    object->mask = nullptr;
    return 0;
  }
  for (int32_t i = 0; i < kMaskHeight; ++i) mask->rows[i] = mask->pixels + kMaskWidth * i;
  mask->destroy = DestroyMaskComponent;
  object->mask = mask;
  if (!object->sprite) object->sprite = source;
  object->maskHook = DrawMaskComponent;
  InvalidateScreenRect(0, 0, kMaskWidth, kMaskHeight);
  return 1;
}

int DestroyMaskComponent(MaskComponent** holder) {
  if (!holder || !*holder) return 0;
  MaskComponent* mask = *holder;
  // A movie mask draws the player's sprite, which the player releases (and may have already).
  if (!mask->movie && mask->sprite && mask->sprite->release) mask->sprite->release(&mask->sprite);
  FreeMaskRecord(mask);
  *holder = nullptr;
  return 1;
}

int DestroyProcessComponent(int32_t, ProcessComponent** holder) {
  if (!holder || !*holder) return 0;
  ProcessComponent* process = *holder;
  ScriptFrame* frame = process->frame;
  if (frame && frame->thread) {
    const ThreadHandle thread = frame->thread;
    if (frame->state.load() == FrameTaken) {
      // Made but never run: state 0 lets it end as soon as it starts.
      frame->state = FrameEnded;
      ResumeRegisteredThread(thread);
    } else {
      TellRoutineToEnd(frame, thread);
      if (gSystem.VariableChangedEvent) {
        plat::SetEvent(gSystem.VariableChangedEvent);
        plat::ResetEvent(gSystem.VariableChangedEvent);
      }
      // A routine that deletes its own object ends when the statement is done.
      if (!IsCallingThread(thread)) tNotedRoutines.push_back({thread, frame});
    }
  }
  *process = ProcessComponent{};
  FreeBlock(process);
  *holder = nullptr;
  return 1;
}

int DestroySliderComponent(SliderComponent** holder) {
  if (!holder || !*holder) return 0;
  SliderComponent* slider = *holder;
  if (slider->thumb && slider->thumb->release) slider->thumb->release(&slider->thumb);
  FreeBlock(slider->trackPoints);
  FreeBlock(slider);
  *holder = nullptr;
  return 1;
}

int NotedRoutineCount() { return static_cast<int>(tNotedRoutines.size()); }

int StopNotedRoutines() {
  if (tStoppingRoutines || tNotedRoutines.empty() || HoldsSceneLock()) return 0;
  tStoppingRoutines = true;
  std::vector<NotedRoutine> noted;
  noted.swap(tNotedRoutines);
  int stillRunning = 0;
  for (const NotedRoutine& routine : noted) {
    const std::shared_ptr<plat::Event> ended = ThreadEndEvent(routine.thread);
    bool done = !ended || WaitForEnd(ended.get(), kRoutineStopFirstMs);
    // The frame lives as long as its routine runs (a chain's stop waits for the routine before
    // it frees the frames), so it may be told again while the thread has not ended.
    for (int round = 0; !done && round < 2; ++round) {
      TellRoutineChainToEnd(routine.frame, routine.thread);
      done = WaitForEnd(ended.get(), kRoutineStopLaterMs);
    }
    if (!done) {
      ++stillRunning;
      continue;
    }
    // The frame keeps the stale handle: handles are never reused, so it names no thread now,
    // and the frame itself may already be gone with its context.
    RemoveThread(routine.thread);
  }
  tStoppingRoutines = false;
  return stillRunning;
}
