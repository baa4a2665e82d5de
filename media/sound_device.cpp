#include "media/sound_device.h"

#include <algorithm>
#include <cmath>

#include "foundation/system_ini.h"
#include "media/media_services.h"

std::atomic<float> BgmGroupFactor{0.0f};
std::atomic<float> SeGroupFactor{0.0f};
std::atomic<float> VoiceGroupFactor{0.0f};

SoundOutputFormat ChooseOutputFormat(const plat::AudioDeviceCaps& caps) {
  SoundOutputFormat f{};
  f.rate = caps.maxSampleRate >= 44100 ? 44100 : caps.maxSampleRate >= 22050 ? 22050 : 11025;
  if (caps.flags != 0) {
    f.channels = 2;
    f.bits = 16;
  } else {
    f.channels = 1;
    f.bits = 8;
  }
  return f;
}

plat::AudioFormat OutputFormatRecord(const SoundOutputFormat& format) {
  plat::AudioFormat r;
  r.formatTag = plat::kAudioFormatPcm;
  r.channels = format.channels;
  r.samplesPerSec = format.rate;
  r.bitsPerSample = format.bits;
  r.blockAlign = static_cast<uint16_t>(format.bits / 8 * format.channels);
  r.avgBytesPerSec = r.blockAlign * format.rate;
  return r;
}

int32_t VolumeToAttenuation(int32_t volume, float factor) {
  const double x = static_cast<double>(volume) * factor;
  // Also catches a NaN factor: nothing audible comes of a product that is not positive.
  if (!(x > 0.0)) return plat::kVolumeSilent;
  // A product above 1000 would be a gain the buffers refuse; full volume is the ceiling.
  const double a = std::clamp(3322.0 * std::log10(x / 1000.0), -10000.0, 0.0);
  return static_cast<int32_t>(a);
}

namespace {
// Settings may hold any number; the factors stay within 0..1 so the law above never sees a
// negative product or one above full volume.
float GroupFactor(uint32_t on, int32_t volume) {
  if (!on) return 0.0f;
  return static_cast<float>(std::clamp(volume, 0, 1000)) / 1000.0f;
}
}  // namespace

void RefreshGroupVolumes() {
  BgmGroupFactor.store(GroupFactor(gSettings.BgmOn.load(), gSettings.BgmVolume.load()));
  SeGroupFactor.store(GroupFactor(gSettings.SeOn.load(), gSettings.SeVolume.load()));
  VoiceGroupFactor.store(GroupFactor(gSettings.VoiceOn.load(), gSettings.VoiceVolume.load()));
}
