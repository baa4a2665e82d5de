// The volume law, the choice of output format from the device's capabilities, and the group
// factors the sound settings give.
#include "media/sound_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/system_ini.h"
#include "media/media_services.h"

namespace {

TEST(SoundDeviceTest, VolumeLaw) {
  struct Case {
    int32_t volume;
    float factor;
    int32_t want;
  };
  const Case cases[] = {
      {1000, 1.0f, 0},
      {500, 1.0f, -1000},
      {100, 1.0f, -3322},
      {1, 1.0f, -9966},
      {0, 1.0f, -10000},
      {0, 0.25f, -10000},
      {1, 0.5f, -10000},         // below the floor
      {1000, 0.01f, -6644},      // the express-skip factor
      {800, 0.0f, -10000},       // a group switched off
      // The clamps: a product of 0 or less is silence, one above full volume is full volume.
      {-5, 1.0f, -10000},
      {1000, -1.0f, -10000},
      {2000, 1.0f, 0},
      {1000, 3.0f, 0},
      {1000, std::numeric_limits<float>::quiet_NaN(), -10000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VolumeToAttenuation(c.volume, c.factor), c.want) << c.volume << " x " << c.factor;
}

TEST(SoundDeviceTest, OutputFormatFromCaps) {
  struct Case {
    uint32_t flags, maxRate;
    SoundOutputFormat want;
  };
  const Case cases[] = {
      {1, 200000, {44100, 2, 16}}, {1, 48000, {44100, 2, 16}}, {1, 44100, {44100, 2, 16}},
      {1, 32000, {22050, 2, 16}},  {1, 22050, {22050, 2, 16}}, {1, 16000, {11025, 2, 16}},
      {1, 0, {11025, 2, 16}},      {0, 48000, {44100, 1, 8}},  {0, 8000, {11025, 1, 8}},
  };
  for (const Case& c : cases) {
    const SoundOutputFormat f = ChooseOutputFormat({c.flags, 100, c.maxRate});
    EXPECT_EQ(f.rate, c.want.rate) << c.flags << "/" << c.maxRate;
    EXPECT_EQ(f.channels, c.want.channels) << c.flags << "/" << c.maxRate;
    EXPECT_EQ(f.bits, c.want.bits) << c.flags << "/" << c.maxRate;
  }
  // The device's own figures give the device's format, which a buffer accepts.
  const SoundOutputFormat device = ChooseOutputFormat(plat::GetAudioDeviceCaps());
  EXPECT_EQ(device.rate, 44100u);
  EXPECT_EQ(device.channels, 2);
  EXPECT_EQ(device.bits, 16);
  const plat::AudioFormat record = OutputFormatRecord(device);
  EXPECT_EQ(record.blockAlign, 4);
  EXPECT_EQ(record.avgBytesPerSec, 176400u);
  EXPECT_TRUE(plat::SetAudioOutputFormat(record));
  EXPECT_EQ(OutputFormatRecord({11025, 1, 8}).avgBytesPerSec, 11025u);
}

TEST(SoundDeviceTest, GroupFactorsFollowTheSettingsWithinRange) {
  struct Case {
    const char* name;
    uint32_t on;
    int32_t volume;
    float want;
  };
  const Case cases[] = {
      {"on at 800", 1, 800, 0.8f},  {"off at 800", 0, 800, 0.0f},      {"on at 0", 1, 0, 0.0f},
      {"on at 1000", 7, 1000, 1.0f}, {"negative clamps to 0", 1, -300, 0.0f},
      {"above 1000 clamps", 1, 2500, 1.0f},
  };
  for (const Case& c : cases) {
    gSettings.BgmOn = c.on;
    gSettings.BgmVolume = c.volume;
    gSettings.SeOn = 1;
    gSettings.SeVolume = 500;
    gSettings.VoiceOn = c.on;
    gSettings.VoiceVolume = c.volume;
    RefreshGroupVolumes();
    EXPECT_FLOAT_EQ(BgmGroupFactor.load(), c.want) << c.name;
    EXPECT_FLOAT_EQ(SeGroupFactor.load(), 0.5f) << c.name;
    EXPECT_FLOAT_EQ(VoiceGroupFactor.load(), c.want) << c.name;
    // What a channel of the group then gets at full volume stays a level a buffer takes.
    const int32_t a = VolumeToAttenuation(1000, BgmGroupFactor.load());
    EXPECT_GE(a, -10000) << c.name;
    EXPECT_LE(a, 0) << c.name;
  }
}

}  // namespace
