// A game folder with the engine's events, the numbered locks and the headless sound device in
// manual pacing, so that only the test moves the play cursors; and the heard tape: what a
// channel's buffer played, with a helper that advances the mixer and lets the stream thread
// answer every notification before the cursor moves on. While a fake clock runs, the helper
// moves it by the time the frames take to play, so the stream thread's timed waits (the tail
// of a sound) end by what was played, not by how fast the machine runs the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "media/media_services.h"
#include "media/sound_channel.h"
#include "media/sound_device.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_folder.h"

class SoundChannelFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_TRUE(plat::OpenAudioDevice());
    plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Manual);
    BgmGroupFactor = 1.0f;
    SeGroupFactor = 1.0f;
    VoiceGroupFactor = 1.0f;
  }
  void TearDown() override {
    for (SoundChannel*& c : made_) DestroySoundChannel(&c);
    made_.clear();
    StopAllThreads();
    plat::TakeHeadlessAudioOutput();
    plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Clock);
    EngineFixture::TearDown();
  }

  // Writes the file and makes a channel of it, destroyed at the end of the test.
  SoundChannel* Make(const char* kind, const std::string& name, const std::string& bytes) {
    folder_.Write(name, bytes);
    SoundChannel* c = CreateSoundChannel(kind, name.c_str());
    if (c) made_.push_back(c);
    return c;
  }
  // Destroys a channel made by Make before the test ends.
  void Destroy(SoundChannel* c) {
    for (SoundChannel*& m : made_)
      if (m == c) DestroySoundChannel(&m);
    std::erase(made_, nullptr);
  }

  static bool ThreadEnded(SoundChannel* c) {
    auto ended = ThreadEndEvent(c->thread);
    return !ended || plat::IsEventSet(ended.get());
  }
  // The stream thread has begun more than waits waits, or has ended.
  static bool Settled(SoundChannel* c, uint32_t waits) { return c->streamWaits.load() > waits || ThreadEnded(c); }

  // Plays frames frames of the mixer in steps that stop at every half boundary; a step that
  // starts on one passes its notification, and the thread answers it before the next step.
  // Without answer (a paused thread) nothing is waited for.
  void Advance(SoundChannel* c, uint32_t frames, bool answer = true) {
    const uint32_t halfFrames = c->halfBytes / c->frameBytes;
    while (frames > 0) {
      uint32_t play = 0, write = 0;
      plat::GetSoundBufferPosition(c->buffer, &play, &write);
      const uint32_t into = (play / c->frameBytes) % halfFrames;
      const uint32_t step = std::min({frames, 600u, halfFrames - into});
      const uint32_t waits = c->streamWaits.load();
      plat::AdvanceHeadlessAudio(step);
      if (plat::FakeClockActive()) MoveClockBy(c, step);
      if (into == 0 && answer && plat::IsSoundBufferPlaying(c->buffer)) {
        ASSERT_TRUE(Eventually([&] { return Settled(c, waits); }));
      }
      frames -= step;
    }
  }
  // Advances until the channel's thread has ended (at most limitFrames).
  void PlayOut(SoundChannel* c, uint32_t limitFrames) {
    for (uint32_t done = 0; done < limitFrames && !ThreadEnded(c); done += 600) Advance(c, 600);
    ASSERT_TRUE(ThreadEnded(c));
  }
  // Starts the channel and waits for the first fill to be playing.
  void Start(SoundChannel* c) {
    ASSERT_EQ(PlaySoundChannel(c), 1);
    ASSERT_TRUE(Eventually([&] { return Settled(c, 0); }));
  }
  static std::string Tape(SoundChannel* c) {
    const std::vector<uint8_t> bytes = plat::TakeSoundBufferConsumed(c->buffer);
    return std::string(bytes.begin(), bytes.end());
  }
  static bool Silent(const std::string& s) { return s.find_first_not_of('\0') == std::string::npos; }

  TempGameFolder folder_;
  std::vector<SoundChannel*> made_;

 private:
  // The play time of frames at the channel's rate; the parts of a millisecond are kept.
  void MoveClockBy(SoundChannel* c, uint32_t frames) {
    const uint32_t rate = c->format.samplesPerSec ? c->format.samplesPerSec : 44100;
    clockRemainder_ += static_cast<uint64_t>(frames) * 1000;
    plat::AdvanceFakeClock(static_cast<uint32_t>(clockRemainder_ / rate));
    clockRemainder_ %= rate;
  }
  uint64_t clockRemainder_ = 0;
};
