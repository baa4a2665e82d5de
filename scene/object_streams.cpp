/*
 * Walks the render list of the shown scene to set its objects' activity, restamp their clocks, and
 * suspend or resume their sounds and movies. The operations share one walk, which ends early once
 * the game quits. Suspending leaves a suspended state on the stream, and resuming acts only on
 * streams in that state, so one that was stopped otherwise stays stopped.
 */
#include "scene/object_streams.h"

#include "foundation/system_block.h"
#include "graphics/cube_view.h"
#include "graphics/sprite.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/object_callbacks.h"
#include "scene/object_tree.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"

namespace {
// Calls visit for every object of the shown scene while the game does not quit.
template <typename Visit>
void ForEachShownObject(Visit visit) {
  RenderList* list = ShownRenderList();
  if (!list) return;
  for (RenderListNode* node = list->head.next; node; node = node->next) {
    if (gSystem.QuitFlag.load()) return;
    if (node->object) visit(node->object);
  }
}
}  // namespace

void SetAllObjectsActive(uint32_t value) {
  ForEachShownObject([value](SceneObject* o) {
    for (TweenSlot* slot : {&o->transition, &o->shake, &o->rotate, &o->zoom, &o->move, &o->fade}) slot->active = value;
    o->active = value;
    if (value && !o->ready) {
      o->ready = 1;
      MarkObjectDirty(o);
    }
  });
}

int ResumeObjectTimers(int keepMovies) {
  SceneLockScope scene;
  if (!scene.held()) return 1;
  const uint32_t now = plat::NowMs();
  ForEachShownObject([now, keepMovies](SceneObject* o) {
    o->clock = now;
    if (SoundChannel* sound = o->sound; sound && sound->state.load() == ChannelSuspended) {
      ResumeSoundChannel(sound);
    }
    // With keepMovies non-zero a suspended movie stays suspended, while sounds and clocks are
    // still brought back.
    if (MoviePlayer* movie = o->movie; !keepMovies && movie && movie->state.load() == MovieSuspended) {
      if (movie->Resume) movie->Resume(movie);
    }
    if (o->cube) o->cube->redraw = 1;
  });
  return 1;
}

void SuspendObjectStreams() {
  SceneLockScope scene;
  if (!scene.held()) return;
  ForEachShownObject([](SceneObject* o) {
    if (MoviePlayer* movie = o->movie; movie && movie->state.load() == MoviePlaying) {
      if (movie->Pause) movie->Pause(movie);
      // Set here even when the player has no Pause function, because ResumeObjectTimers looks for
      // exactly this state.
      movie->state = MovieSuspended;
    }
    SoundChannel* sound = o->sound;
    // Leaves only this object's visit; the walk goes on with the next node.
    if (!sound || sound->state.load() != ChannelPlaying) return;
    if (sound->compulsorySuspend.load() || sound->kind == SoundKind::Se || sound->kind == SoundKind::Voice) {
      plat::ResetEvent(sound->playEvent);  // first the event, then the state
      sound->state = ChannelSuspended;
    }
  });
}

int AnyObjectVisible() {
  int visible = 0;
  ForEachShownObject([&visible](SceneObject* o) {
    // A later object never sets the result back to 0, so one hit decides it.
    if (o->sprite && o->sprite->alpha != 0) visible = 1;
  });
  return visible;
}
