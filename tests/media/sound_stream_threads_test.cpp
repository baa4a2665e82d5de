// Heard tapes: what a channel's buffer played, taken from the headless mixer while the stream
// thread refills it. Every sample of the fixtures is non-zero, so silence on a tape is a gap.
// Also seeks and destroys that meet the stream thread at work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/engine_state.h"
#include "platform/clock.h"
#include "tests/media/sound_channel_fixture.h"
#include "tests/media/sound_fixtures.h"

namespace {

using namespace sound_fixtures;

// On the fake clock, moved only by the mixer's steps: a sound's tail is waited out by what
// the test played, however slowly it plays it.
class SoundStreamTest : public SoundChannelFixture {
 protected:
  void SetUp() override {
    SoundChannelFixture::SetUp();
    plat::UseFakeClock(true, 0);
  }
  void TearDown() override {
    // Ends every wait still on the fake clock (a test that failed half-way may leave one), so
    // that the channels' threads can be joined.
    plat::UseFakeClock(false);
    SoundChannelFixture::TearDown();
  }
};

// The tape without its silent frames (16-bit mono).
std::string Heard(const std::string& tape) {
  std::string out;
  for (size_t i = 0; i + 1 < tape.size(); i += 2)
    if (tape[i] || tape[i + 1]) out.append(tape, i, 2);
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(SoundStreamTest, AShortEffectPlaysWholeThenIdles) {
  const std::string pcm = Pattern16(4410);  // 100 ms
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  Start(ch);
  PlayOut(ch, 44100);
  const std::string tape = Tape(ch);
  ASSERT_GE(tape.size(), pcm.size());
  EXPECT_EQ(tape.substr(0, pcm.size()), pcm);
  EXPECT_TRUE(Silent(tape.substr(pcm.size())));
  EXPECT_EQ(ch->state.load(), ChannelIdle);
  EXPECT_EQ(ch->decodePos.load(), 0u);
  EXPECT_FALSE(plat::IsSoundBufferPlaying(ch->buffer));
}

TEST_F(SoundStreamTest, PlayCountThreeJoinsThePassesWithoutGaps) {
  const std::string pcm = Pattern16(8820);  // 200 ms: the passes wrap inside halves
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(SetChannelLoop(ch, "3"), 1);
  Start(ch);
  PlayOut(ch, 44100 * 3);
  const std::string tape = Tape(ch);
  ASSERT_GE(tape.size(), 3 * pcm.size());
  EXPECT_EQ(tape.substr(0, 3 * pcm.size()), Repeat(pcm, 3));
  EXPECT_TRUE(Silent(tape.substr(3 * pcm.size())));
}

TEST_F(SoundStreamTest, ATruncatedFileJoinsItsPassesOnWholeFrames) {
  // The data chunk claims more than the file holds, and the file ends inside a frame.
  const std::string pcm = Pattern16(4410);
  SoundChannel* ch = Make("SE", "cut.wav", Riff(Chunk("fmt ", FmtBody(1, 44100, 16)) + Chunk("data", pcm + "\x7f", 40000, false)));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(SetChannelLoop(ch, "2"), 1);
  Start(ch);
  PlayOut(ch, 44100);
  const std::string tape = Tape(ch);
  ASSERT_GE(tape.size(), 2 * pcm.size());
  EXPECT_EQ(tape.substr(0, 2 * pcm.size()), pcm + pcm);
  EXPECT_TRUE(Silent(tape.substr(2 * pcm.size())));
}

TEST_F(SoundStreamTest, ALoopRegionRepeatsExactly) {
  const std::string pcm = Pattern16(40000);
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  ch->loopStart = 10000;
  ch->loopEnd = 60000;
  ASSERT_EQ(SetChannelLoop(ch, "TRUE"), 1);
  Start(ch);
  Advance(ch, 132000);  // 264000 bytes: the start and four repetitions and more
  const std::string want = pcm.substr(0, 60000) + Repeat(pcm.substr(10000, 50000), 5);
  const std::string tape = Tape(ch);
  ASSERT_EQ(tape.size(), 264000u);
  EXPECT_EQ(tape, want.substr(0, tape.size()));
  EXPECT_EQ(ch->state.load(), ChannelPlaying);
  EXPECT_EQ(StopSoundChannel(ch), 1);
}

TEST_F(SoundStreamTest, PauseSilencesWithinAHalfAndResumeContinues) {
  const std::string pcm = Pattern16(44100);
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  Start(ch);
  Advance(ch, 9000);
  ASSERT_EQ(PauseSoundChannel(ch), 1);
  Advance(ch, 6600);  // one half: the next notification comes and silences the buffer
  const std::string beforePause = Tape(ch);
  Advance(ch, 20000, false);  // ends inside a half
  EXPECT_TRUE(Silent(Tape(ch)));
  const uint32_t waits = ch->streamWaits.load();
  ASSERT_EQ(ResumeSoundChannel(ch), 1);
  ASSERT_TRUE(Eventually([&] { return Settled(ch, waits); }));
  PlayOut(ch, 44100 * 2);
  // What was heard before the pause is the data's start; after the resume the data goes on
  // from where the decoding stood (what was buffered but unheard is lost) to its end.
  const std::string first = Heard(beforePause);
  const std::string rest = Heard(Tape(ch));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(first, pcm.substr(0, first.size()));
  const size_t at = pcm.find(rest.substr(0, 8));
  ASSERT_NE(at, std::string::npos);
  EXPECT_GE(at, first.size());
  EXPECT_EQ(rest, pcm.substr(at));
}

TEST_F(SoundStreamTest, AWakeUpWhilePausedAgainWaitsOnceMore) {
  const std::string pcm = Pattern16(20000);
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  Start(ch);
  ASSERT_EQ(PauseSoundChannel(ch), 1);
  Advance(ch, 600);  // the thread takes the notification and waits while paused
  // A resume and a new pause before the thread looks at the state: it sees the wake-up but
  // the channel paused again.
  const uint32_t waits = ch->streamWaits.load();
  plat::SetEvent(ch->playEvent);
  plat::ResetEvent(ch->playEvent);
  plat::SetEvent(ch->playEvent);
  ASSERT_TRUE(Eventually([&] { return Settled(ch, waits); }));
  plat::ResetEvent(ch->playEvent);
  EXPECT_FALSE(ThreadEnded(ch));
  EXPECT_EQ(ch->state.load(), ChannelPaused);
  EXPECT_TRUE(plat::IsSoundBufferPlaying(ch->buffer));  // silently
  // The thread may still count the wait it began before the reset above, so a count of waits
  // cannot show the restart: the refill behind it moves the decoding on. (Played on before
  // the restart, the frames would play into a stopped buffer and be lost to the tape.)
  const uint32_t decoded = ch->decodePos.load();
  ASSERT_EQ(ResumeSoundChannel(ch), 1);
  ASSERT_TRUE(Eventually([&] { return ch->decodePos.load() != decoded || ThreadEnded(ch); }));
  PlayOut(ch, 44100);
  EXPECT_FALSE(Heard(Tape(ch)).empty());
}

TEST_F(SoundStreamTest, ARestoredPositionResumesThere) {
  const std::string pcm = Pattern16(20000);
  gSystem.EngineState = StateLoading;
  SoundChannel* ch = Make("SE", "a.wav", Wav(pcm));
  ASSERT_NE(ch, nullptr);
  ch->state = ChannelPlaying;  // the saved fields
  ch->decodePos = 12000;
  ASSERT_EQ(RearmSoundChannel(ch), 1);
  ASSERT_EQ(PlaySoundChannel(ch), 1);
  EXPECT_EQ(ch->decodePos.load(), 12000u);
  SetEngineState(StateRunning);
  // The thread looks at the state every 32 ms while a game loads; a change that came just
  // before its wait began is seen at its next look, so the clock is moved for that look.
  ASSERT_TRUE(Eventually([&] {
    if (plat::PendingFakeClockWaits() > 0) plat::AdvanceFakeClock(32);
    return Settled(ch, 0);
  }));
  PlayOut(ch, 44100);
  const std::string tape = Tape(ch);
  EXPECT_EQ(Heard(tape), pcm.substr(12000));
  EXPECT_EQ(tape.substr(0, pcm.size() - 12000), pcm.substr(12000));
}

TEST_F(SoundStreamTest, TheGroupFactorIsFollowedAtTheNextNotification) {
  SoundChannel* ch = Make("BGM", "a.wav", Wav(Pattern16(88200)));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(SetChannelLoop(ch, "TRUE"), 1);
  Start(ch);
  int32_t v = 0;
  ASSERT_TRUE(plat::GetSoundBufferVolume(ch->buffer, &v));
  EXPECT_EQ(v, 0);
  BgmGroupFactor = 0.5f;
  Advance(ch, 22050 * 2);  // past both half notifications
  ASSERT_TRUE(plat::GetSoundBufferVolume(ch->buffer, &v));
  EXPECT_EQ(v, VolumeToAttenuation(1000, 0.5f));
  gSystem.SkipMode = 1;
  gSystem.SkipExpress = 1;
  Advance(ch, 22050 * 2);
  ASSERT_TRUE(plat::GetSoundBufferVolume(ch->buffer, &v));
  EXPECT_EQ(v, VolumeToAttenuation(1000, 0.01f));
  gSystem.SkipMode = 0;
  Advance(ch, 22050 * 2);
  ASSERT_TRUE(plat::GetSoundBufferVolume(ch->buffer, &v));
  EXPECT_EQ(v, VolumeToAttenuation(1000, 0.5f));
}

TEST_F(SoundStreamTest, AnAudibleVoicePieceSignalsVoiceActivity) {
  const struct {
    int16_t sample;
    bool signalled;
  } cases[] = {{120, true}, {-120, true}, {99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string pcm;
    for (int i = 0; i < 30000; ++i) pcm += U16(static_cast<uint16_t>(c.sample));
    SoundChannel* ch = Make("VOICE", "v.wav", Wav(pcm));
    ASSERT_NE(ch, nullptr);
    plat::ResetEvent(gSystem.VoiceActivityEvent);
    Start(ch);
    EXPECT_FALSE(plat::IsEventSet(gSystem.VoiceActivityEvent));  // the first fill does not count
    Advance(ch, 600);  // the refill at the first notification
    EXPECT_EQ(ch->level.load(), static_cast<uint32_t>(std::abs(c.sample)));
    EXPECT_EQ(plat::IsEventSet(gSystem.VoiceActivityEvent), c.signalled);
    Destroy(ch);
  }
}

TEST_F(SoundStreamTest, SeeksDuringRefills) {
  const std::string ogg = EncodeOgg(2, 44100, 1.0);
  SoundChannel* ch = Make("SE", "music.ogg", ogg);
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(SetChannelLoop(ch, "TRUE"), 1);
  Start(ch);
  std::atomic<bool> done{false};
  std::thread seeker([&] {
    uint32_t at = 0;
    while (!done.load()) {
      SeekSoundChannel(ch, at);
      at = (at + 40004) % ch->dataBytes;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  Advance(ch, 44100 * 2);
  done = true;
  seeker.join();
  EXPECT_EQ(ch->decodePos.load() % ch->frameBytes, 0u);
  EXPECT_EQ(ch->state.load(), ChannelPlaying);
}

TEST_F(SoundStreamTest, DestroyDuringTheTailWait) {
  // 450 ms of music in one half: the thread waits out the tail at its first notification.
  SoundChannel* ch = Make("BGM", "a.wav", Wav(Pattern16(19845)));
  ASSERT_NE(ch, nullptr);
  Start(ch);
  const uint32_t waits = ch->streamWaits.load();
  plat::AdvanceHeadlessAudio(600);  // the notification at offset 0
  ASSERT_TRUE(Eventually([&] { return Settled(ch, waits); }));
  const auto ended = ThreadEndEvent(ch->thread);
  Destroy(ch);
  EXPECT_TRUE(plat::IsEventSet(ended.get()));
  EXPECT_EQ(CountRegisteredThreads(), 0);
}

TEST_F(SoundStreamTest, StopDuringRefillsAndPauses) {
  for (int round = 0; round < 5; ++round) {
    SoundChannel* ch = Make("VOICE", "a.wav", Wav(Pattern16(30000)));
    ASSERT_NE(ch, nullptr);
    Start(ch);
    std::thread pauser([ch] {
      for (int i = 0; i < 20; ++i) {
        PauseSoundChannel(ch);
        ResumeSoundChannel(ch);
      }
      StopSoundChannel(ch);
    });
    for (int i = 0; i < 20; ++i) plat::AdvanceHeadlessAudio(600);
    pauser.join();
    ASSERT_TRUE(Eventually([&] { return ThreadEnded(ch); }));
    EXPECT_EQ(ch->state.load(), ChannelIdle);
    Destroy(ch);
  }
}

}  // namespace
