// The SDL audio backend: one device at the mixer's figures (44100 Hz, stereo, signed 16-bit,
// periods of 512 frames; SDL converts if the hardware differs), whose callback runs the
// shared mixer.
#include <SDL.h>

#include <algorithm>

#include "platform/audio.h"
#include "platform/core/audio_internal.h"

namespace plat::detail {
namespace {

SDL_AudioDeviceID gDevice = 0;  // main thread only

// SDL's audio thread.
void Callback(void*, Uint8* stream, int len) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  uint32_t frames = static_cast<uint32_t>(len) / (kAudioDeviceChannels * sizeof(int16_t));
  while (frames) {
    const uint32_t n = std::min(frames, kAudioPeriodFrames);
    MixAudioPeriod(out, n);
    out += n * kAudioDeviceChannels;
    frames -= n;
  }
}

bool OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kAudioDeviceRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kAudioDeviceChannels);
  want.samples = static_cast<Uint16>(kAudioPeriodFrames);
  want.callback = Callback;
  SDL_AudioSpec have{};
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!gDevice) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

// A machine without a sound device still plays the game, silently: when no driver opens and
// the player chose none, SDL's silent driver takes the mixer's output (the mixer and every
// buffer's cursor run as with a real device).
bool Open() {
  if (OpenDevice()) return true;
  const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
  if (chosen && *chosen) return false;
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  return OpenDevice();
}

void Close() {
  if (!gDevice) return;
  SDL_CloseAudioDevice(gDevice);
  gDevice = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const AudioBackend kSdl{Open, Close};

}  // namespace

const AudioBackend& SdlAudioBackend() { return kSdl; }

}  // namespace plat::detail
