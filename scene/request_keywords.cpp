/*
 * Turns the keyword of a request into changes of one object. A handler tests the words of its own
 * kind first and passes an unknown word to a more general one, down to HandleBaseRequest, where an
 * unknown word gives 0. A handler that knows a word settles its result itself, so a 0 for a
 * missing sprite or layout is not retried further down. Words act by setting flags, replacing
 * callback slots, calling the sound or movie operations, or changing a script frame's state and
 * pulsing its event.
 */
#include "scene/request_keywords.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/object_callbacks.h"
#include "scene/object_streams.h"
#include "scene/scene_services.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "text/text_services.h"

namespace {

// The keyword text as the handlers compare it: copied into a zeroed work buffer, or nothing
// at all when it does not fit.
class KeywordText {
 public:
  // The scan stops at kKeywordBufferSize, so a text without a terminator is not read beyond that
  // many bytes. A text of 63 bytes still fits with its NUL; a null text leaves fits_ false and
  // then matches no word.
  explicit KeywordText(const char* text) {
    size_t length = 0;
    while (text && length < kKeywordBufferSize && text[length]) ++length;
    fits_ = text && length < kKeywordBufferSize;
    if (fits_) CopyTextField(buffer_, text);
  }
  bool Is(const char* word) const {
    if (!fits_) return false;
    const size_t n = std::strlen(word);
    // The length test comes first because it keeps buffer_[n] below inside the array. For "Pause"
    // n is 5, so the byte at index 5 decides whether the word ends there.
    if (n >= kKeywordBufferSize || std::memcmp(buffer_, word, n) != 0) return false;
    const char end = buffer_[n];
    return end == '\0' || end == '\t' || end == ' ';
  }

 private:
  char buffer_[kKeywordBufferSize] = {};
  bool fits_ = false;
};

// The render words and the mode each one selects.
struct RenderWord {
  const char* word;
  uint32_t mode;
};
// The order of the rows has no effect: a match needs a separator right behind the word, so one
// text can select at most one row.
constexpr RenderWord kRenderWords[] = {
    {"NormalRender", BlendNormal}, {"AddRender", BlendAdd},         {"SubRender", BlendSub},
    {"MulRender", BlendMultiply},  {"OverlayRender", BlendOverlay},
};

// Wakes whatever waits on the routine's frame: set, a moment, reset.
void PulseFrame(ScriptFrame* frame) {
  // The event stays set for about a millisecond so that waiting threads have time to run before it
  // is reset. The calling thread keeps its locks during that sleep.
  if (!frame->event) return;
  plat::SetEvent(frame->event);
  plat::SleepMs(1);
  plat::ResetEvent(frame->event);
}

void SetStateAndPulse(ScriptFrame* frame, uint32_t state) {
  // The state is stored before the event is set; in the other order a woken thread could still
  // read the old state and go back to waiting.
  frame->state = state;
  PulseFrame(frame);
}

}  // namespace

bool MatchKeyword(const char* text, const char* word) { return word && KeywordText(text).Is(word); }

int HandleBaseRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  if (k.Is("Disused")) {
    // This only marks the object. It stays valid for the rest of the request, and the update pass
    // deletes it later.
    object->disused = 1;
  } else if (k.Is("Lock")) {
    object->lock = 1;
  } else if (k.Is("UnLock")) {
    object->lock = 0;
  } else if (k.Is("Clickable")) {
    object->clickable = 1;
  } else if (k.Is("UnClickable")) {
    object->clickable = 0;
  } else if (k.Is("Hideable")) {
    object->hideable = 1;
  } else if (k.Is("Passive")) {
    return MakeEffectPassive(object);
  } else {
    return 0;
  }
  return 1;
}

int HandleImageRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  if (k.Is("Erase")) return EraseObject(object);
  if (k.Is("Enter")) return EnterObject(object);
  if (k.Is("Smoothing")) return SmoothObject(object);
  if (k.Is("UnSmoothing")) return UnsmoothObject(object);
  for (const RenderWord& render : kRenderWords) {
    if (!k.Is(render.word)) continue;
    // Without a sprite a render word ends here with 0, although the word itself was recognised.
    if (!object->sprite) return 0;
    // The normal mode keeps the smoothing flag (the selection reads it from the sprite); the
    // others drop it.
    SelectBlendRoutines(object->sprite, render.mode);
    MarkObjectDirty(object);
    return 1;
  }
  return HandleBaseRequest(object, keyword);
}

int HandleTextRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  if (k.Is("Erase")) return EraseObject(object);
  if (k.Is("Enter")) return EnterObject(object);
  // The three words share one check for the layout. At most one of the tests inside can succeed,
  // since they all compare the same text.
  if (k.Is("NoIcon") || k.Is("NoLog") || k.Is("PushText")) {
    TextLayout* layout = object->text;
    if (!layout) return 0;
    if (k.Is("NoIcon")) layout->showIcon = 0;
    if (k.Is("NoLog")) layout->recordBacklog = 0;
    if (k.Is("PushText")) layout->pushText = 1;
    return 1;
  }
  if (k.Is("Smoothing")) return SmoothObject(object);
  if (k.Is("UnSmoothing")) return UnsmoothObject(object);
  return HandleBaseRequest(object, keyword);
}

int HandleProcessRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  const bool known = k.Is("Open") || k.Is("Start") || k.Is("Stop") || k.Is("Pause") || k.Is("Resume");
  if (!known) return HandleBaseRequest(object, keyword);
  ScriptFrame* frame = object->process ? object->process->frame : nullptr;
  if (!frame) return 0;
  // The state is read once, and every decision below rests on this value, even if the script's
  // thread changes the state meanwhile.
  const uint32_t state = frame->state.load();
  if (k.Is("Open")) {
    // A parked frame is left alone, yet the request still counts as carried out and returns 1.
    // Pause and Resume do the same in states they do not apply to.
    if (state != FrameParked) SetStateAndPulse(frame, FrameOpen);
  } else if (k.Is("Start")) {
    // Start on a paused frame continues it rather than starting it over; the states left after the
    // next test get FrameStart.
    if (state == FramePaused) {
      SetStateAndPulse(frame, FrameResume);
    } else if (state == FrameRunning || state == FrameWaitingForCallee) {
      return 0;  // already running
    } else {
      SetStateAndPulse(frame, FrameStart);
    }
  } else if (k.Is("Stop")) {
    SetStateAndPulse(frame, FrameStopped);
  } else if (k.Is("Pause")) {
    if (state == FrameRunning) SetStateAndPulse(frame, FramePaused);
  } else if (state == FramePaused) {  // Resume
    SetStateAndPulse(frame, FrameResume);
  }
  return 1;
}

int HandleMediaRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  const bool known = k.Is("Play") || k.Is("Pause") || k.Is("Stop") || k.Is("Resume") ||
                     k.Is("EntrustSuspend") || k.Is("CompulsorySuspend");
  if (!known) return HandleImageRequest(object, keyword);
  // The sound channel takes precedence: when an object has one, its movie is not looked at for
  // these words.
  if (SoundChannel* channel = object->sound) {
    if (k.Is("Play")) return PlaySoundChannel(channel);
    if (k.Is("Pause")) return PauseSoundChannel(channel);
    if (k.Is("Stop")) return StopSoundChannel(channel);
    if (k.Is("Resume")) return ResumeSoundChannel(channel);
    // Only the two suspend words reach this line, and both write the same field, so the later
    // request wins.
    channel->compulsorySuspend = k.Is("CompulsorySuspend") ? 1 : 0;
    return 1;
  }
  MoviePlayer* movie = object->movie;
  if (!movie) return 0;
  // An operation the player does not provide is a null pointer and counts as a failure, 0.
  auto run = [movie](int (*operation)(MoviePlayer*)) { return operation ? operation(movie) : 0; };
  if (k.Is("Play")) {
    if (!run(movie->Play)) return 0;
    // The tick is installed only after Play succeeded, so a movie that failed to start keeps its
    // previous frame callback.
    object->frameCallback = MovieFrameTick;
    return 1;
  }
  if (k.Is("Pause")) return run(movie->Pause);
  if (k.Is("Stop")) return run(movie->Stop);
  if (k.Is("Resume")) return run(movie->Resume);
  return 0;  // a movie has no suspend choice
}

int HandleScrollbarRequest(SceneObject* object, const char* keyword) {
  if (!object) return 0;
  const KeywordText k(keyword);
  const bool known = k.Is("Increment") || k.Is("Decrement") || k.Is("Next") || k.Is("Prev");
  if (!known) return HandleImageRequest(object, keyword);
  // The slider's step and page operations are not there yet: the words are known and change
  // nothing.
  return 0;
}

int MakeEffectPassive(SceneObject* object) {
  if (!object || !object->effectState) return 1;
  SetAllObjectsActive(1);
  object->effectState->update = 0;
  RedrawAllObjects(0);
  return 1;
}

int EraseObject(SceneObject* object) {
  if (!object) return 1;
  // Only callback slots change here; the sprite, the text and drawSelection stay, which is what
  // lets EnterObject choose a draw callback again.
  object->drawCallback = FinishedCallback;
  if (object->text) {
    if (object->processCallback != NoOpCallback && object->processCallback != EndedCallback) {
      object->processCallback = FinishedCallback;
    }
  } else {
    object->processCallback = NoOpCallback;
  }
  return 1;
}

int EnterObject(SceneObject* object) {
  if (!object) return 1;
  if (object->text) {
    object->text->stepTime = plat::NowMs();
    object->processCallback = ProcessTextWindow;
  }
  // Sound and cube objects have no draw selection: their slot stays as it is.
  CallObjectCallback(object->drawSelection, object);
  return 1;
}

int SmoothObject(SceneObject* object) {
  Sprite* sprite = object ? object->sprite : nullptr;
  if (!sprite || (sprite->image && sprite->image->flags == 5)) return 0;
  // Already smooth: returning here spares the object a needless redraw. A sprite without an image
  // passes the check above and can still gain the flag.
  if (sprite->blendMode & BlendSmoothFlag) return 1;
  sprite->blendMode |= BlendSmoothFlag;
  SelectBlendRoutines(sprite, sprite->blendMode);
  MarkObjectDirty(object);
  return 1;
}

int UnsmoothObject(SceneObject* object) {
  Sprite* sprite = object ? object->sprite : nullptr;
  if (!sprite) return 0;
  // The mask keeps the low twelve bits: 0x1002 becomes 0x002. There is no early return as in
  // SmoothObject, so a sprite that was not smooth is redrawn too.
  sprite->blendMode &= 0xFFF;
  SelectBlendRoutines(sprite, sprite->blendMode);
  MarkObjectDirty(object);
  return 1;
}
