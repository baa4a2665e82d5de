// Private to the platform layer: the table an audio backend fills, and the mixer entry the
// backends call. The mixer (audio.cpp) owns every buffer and voice; a backend only decides
// when periods are mixed and where their output goes.
#pragma once

#include <cstdint>

namespace plat::detail {

struct AudioBackend {
  // Main thread. Starts the device (the SDL callback, or the headless pacer); false on failure.
  bool (*open)();
  // Main thread. Stops the device; after it returns no period is mixed by the backend.
  void (*close)();
};

const AudioBackend& SdlAudioBackend();
const AudioBackend& HeadlessAudioBackend();

// Any thread (one at a time in practice: the device callback or the headless pacer). Mixes
// frames interleaved stereo frames (at most kAudioPeriodFrames) into out and signals the
// notifications the cursors passed. Takes the mixer's lock for the period.
void MixAudioPeriod(int16_t* out, uint32_t frames);

// Headless only: whether the mixer records what each buffer's cursor consumed.
void SetConsumedRecording(bool on);

}  // namespace plat::detail
