#include "media/sound_device.h"

#include <algorithm>
#include <cmath>

#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "media/media_services.h"

std::atomic<float> BgmGroupFactor{0.0f};
std::atomic<float> SeGroupFactor{0.0f};
std::atomic<float> VoiceGroupFactor{0.0f};
std::atomic<uint32_t> SoundInitialised{0};
SoundOutputFormat OutputFormat{};
SoundChannel* SilentChannel = nullptr;

namespace {
constexpr uint32_t kNoSoundDeviceText = 104;
}  // namespace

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

int InitSound() {
  if (SoundInitialised.load()) return 1;
  // The device is opened once per process and kept over game restarts.
  if (!plat::AudioDeviceOpen() && !plat::OpenAudioDevice()) {
    ShowErrorMessage(kNoSoundDeviceText, plat::BoxIcon::Error);
    return 0;
  }
  OutputFormat = ChooseOutputFormat(plat::GetAudioDeviceCaps());
  if (!plat::SetAudioOutputFormat(OutputFormatRecord(OutputFormat))) return 0;
  SilentChannel = CreateSoundChannel("SILENT", "SILENT");
  if (!SilentChannel) return 0;
  SilentChannel->playCount = -1;
  PlaySoundChannel(SilentChannel);
  RefreshGroupVolumes();
  SoundInitialised = 1;
  return 1;
}

void ShutdownSound() {
  if (!SoundInitialised.load()) return;
  if (SilentChannel) SilentChannel->destroy(&SilentChannel);
  if (gSystem.QuitFlag.load()) plat::CloseAudioDevice();
  SoundInitialised = 0;
}
