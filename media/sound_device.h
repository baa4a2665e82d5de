// The sound device layer's figures: the output format chosen from the device's capabilities,
// the volume law every channel volume goes through, and the three group factors through which
// the player's music, effect and voice settings reach every channel.
//
// Threads: the group factors are written by RefreshGroupVolumes on whichever thread assigned a
// sound setting and read without a lock by every channel's stream thread; each is one atomic
// float, and no ordering with other data is needed.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio.h"

// The primary output format.
struct SoundOutputFormat {
  uint32_t rate;      // 44100, 22050 or 11025
  uint16_t channels;  // 2 or 1
  uint16_t bits;      // 16 or 8
};

// Pure: the highest of 44100, 22050 and 11025 that the device's maximum rate reaches (11025
// below that too); stereo 16-bit when the device reports any capability flag, else mono 8-bit.
SoundOutputFormat ChooseOutputFormat(const plat::AudioDeviceCaps& caps);
// The PCM format record of an output format (block size and bytes per second filled in).
plat::AudioFormat OutputFormatRecord(const SoundOutputFormat& format);

// Attenuation in hundredths of a dB for a channel volume (0..1000) scaled by a factor (a group
// factor, the express-skip factor 0.01, or 1.0): 3322 x log10(volume x factor / 1000),
// truncated toward zero, within -10000..0. A product of 0 or less gives -10000.
int32_t VolumeToAttenuation(int32_t volume, float factor);

// volume / 1000 of the group when its switch is on, 0.0 when off; always within 0.0..1.0.
extern std::atomic<float> BgmGroupFactor;
extern std::atomic<float> SeGroupFactor;
extern std::atomic<float> VoiceGroupFactor;

// The device state of the current game: set by InitSound, cleared by ShutdownSound.
extern std::atomic<uint32_t> SoundInitialised;
extern SoundOutputFormat OutputFormat;  // the format InitSound chose
struct SoundChannel;
extern SoundChannel* SilentChannel;  // the SILENT channel of InitSound; null when none
