// Script-like threads lock, refill, set volumes, pan and frequency, stop and replay their
// buffers and wait for notifications while another thread runs the mixer; buffers come and go
// meanwhile. Run under ThreadSanitizer, this shows the mixer and the calls share state safely.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/event.h"
#include "platform/random.h"

namespace {

constexpr uint32_t kAllControls =
    plat::kBufferCtrlVolume | plat::kBufferCtrlPan | plat::kBufferCtrlFrequency | plat::kBufferCtrlNotify;

plat::AudioFormat Pcm(uint16_t channels, uint16_t bits) {
  plat::AudioFormat f;
  f.formatTag = plat::kAudioFormatPcm;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerSec = 22050;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
  return f;
}

TEST(AudioThreadsTest, CallsFromManyThreadsWhileTheMixerRuns) {
  plat::ForceBackend(plat::BackendKind::Headless);
  ASSERT_TRUE(plat::OpenAudioDevice());
  plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Manual);

  std::atomic<bool> done{false};
  std::atomic<uint64_t> notified{0};
  std::thread mixer([&] {
    while (!done.load()) {
      plat::AdvanceHeadlessAudio(256);
      plat::TakeHeadlessAudioOutput();
    }
  });

  auto script = [&](int seed) {
    plat::SeedRandom(static_cast<uint32_t>(seed));
    const plat::AudioFormat f = Pcm(seed % 2 + 1, seed % 3 ? 16 : 8);
    const uint32_t half = 2000;
    plat::SoundBuffer* b = plat::CreateSoundBuffer(f, 2 * half, kAllControls);
    ASSERT_NE(b, nullptr);
    plat::Event* events[3] = {plat::CreateAutoResetEvent(false), plat::CreateAutoResetEvent(false),
                              plat::CreateAutoResetEvent(false)};
    auto arm = [&] {
      plat::StopSoundBuffer(b);
      const plat::SoundNotification list[] = {{0, events[0]}, {half, events[1]}, {plat::kNotifyOnStop, events[2]}};
      EXPECT_TRUE(plat::SetSoundBufferNotifications(b, list, 3));
      EXPECT_TRUE(plat::PlaySoundBuffer(b, true));
    };
    arm();
    // The mixer runs all along: the first pass over the start fires its notification, however
    // late the mixer thread gets to run.
    if (plat::WaitForEvents(events, 3, 10000, plat::WaitMode::Signalled) >= 0) ++notified;
    for (int round = 0; round < 300; ++round) {
      const int hit = plat::WaitForEvents(events, 3, 2, plat::WaitMode::Signalled);
      if (hit >= 0) ++notified;
      void *p1, *p2;
      uint32_t n1, n2;
      const uint32_t at = hit == 1 ? 0 : half;
      if (plat::LockSoundBuffer(b, at, half, false, &p1, &n1, &p2, &n2)) {
        plat::FillSilence(f, p1, n1);
        std::memset(p1, static_cast<int>(plat::Random() & 0xFF), n1 / 2);
        EXPECT_TRUE(plat::UnlockSoundBuffer(b, p1, n1, p2, n2));
      }
      plat::SetSoundBufferVolume(b, -static_cast<int32_t>(plat::Random() % 10001));
      plat::SetSoundBufferPan(b, static_cast<int32_t>(plat::Random() % 20001) - 10000);
      plat::SetSoundBufferFrequency(b, 100 + plat::Random() % 100000);
      switch (plat::Random() % 8) {
        case 0:
          plat::StopSoundBuffer(b);
          break;
        case 1:
          arm();  // replaces the events' list while the mixer may be signalling them
          break;
        case 2:
          plat::SetSoundBufferPosition(b, plat::Random() % (2 * half));
          break;
        default:
          plat::PlaySoundBuffer(b, true);
      }
    }
    plat::DestroySoundBuffer(b);
    for (plat::Event* e : events) plat::DestroyEvent(e);
  };

  std::vector<std::thread> scripts;
  for (int i = 0; i < 4; ++i) scripts.emplace_back(script, i + 1);
  // Buffers and a voice that come and go while everything else runs.
  std::thread churn([&] {
    std::vector<int16_t> samples(512, 1000);
    for (int i = 0; i < 200; ++i) {
      plat::SoundBuffer* b = plat::CreateSoundBuffer(Pcm(2, 16), 4096, plat::kBufferCtrlVolume);
      plat::PlaySoundBuffer(b, i % 2 == 0);
      plat::PushVoice* v = plat::CreatePushVoice(48000, 2, 1024);
      plat::SetPushVoicePlaying(v, true);
      plat::PushVoiceFrames(v, samples.data(), 256);
      std::this_thread::yield();
      plat::PushVoiceConsumedFrames(v);
      plat::DestroyPushVoice(v);
      plat::DestroySoundBuffer(b);
    }
  });
  for (std::thread& t : scripts) t.join();
  churn.join();
  done.store(true);
  mixer.join();
  EXPECT_GT(notified.load(), 0u);
  plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Clock);
}

}  // namespace
