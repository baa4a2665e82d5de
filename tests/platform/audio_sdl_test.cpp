// The SDL backend on SDL's dummy audio driver: the device opens, its callback runs the mixer,
// and a looping buffer's cursor moves and notifies in real time.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/event.h"

namespace {

TEST(AudioSdlTest, DummyDriverRunsTheMixer) {
  plat::CloseAudioDevice();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::ForceBackend(plat::BackendKind::Sdl);
  ASSERT_TRUE(plat::OpenAudioDevice());

  plat::AudioFormat f;
  f.formatTag = plat::kAudioFormatPcm;
  f.channels = 2;
  f.bitsPerSample = 16;
  f.samplesPerSec = 44100;
  f.blockAlign = 4;
  f.avgBytesPerSec = 176400;
  // 100 ms halves.
  plat::SoundBuffer* b = plat::CreateSoundBuffer(f, 2 * 17640, plat::kBufferCtrlNotify | plat::kBufferCtrlVolume);
  ASSERT_NE(b, nullptr);
  plat::Event* start = plat::CreateAutoResetEvent(false);
  plat::Event* half = plat::CreateAutoResetEvent(false);
  const plat::SoundNotification list[] = {{0, start}, {17640, half}};
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, list, 2));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  EXPECT_EQ(plat::WaitForEvent(start, 2000), 0);
  EXPECT_EQ(plat::WaitForEvent(half, 2000), 0);
  EXPECT_EQ(plat::WaitForEvent(start, 2000), 0) << "the cursor wraps";
  ASSERT_TRUE(plat::StopSoundBuffer(b));
  plat::DestroySoundBuffer(b);
  plat::DestroyEvent(start);
  plat::DestroyEvent(half);

  plat::CloseAudioDevice();
  EXPECT_FALSE(plat::AudioDeviceOpen());
  plat::ForceBackend(plat::BackendKind::Headless);
}

}  // namespace
