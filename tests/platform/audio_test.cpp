// The mixer on the headless backend: PCM exactness of volume, pan, mono, 8-bit and
// resampling; notifications on the manual clock; refusals; staged locks; the push voice; and
// pacing by the fake clock.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace {

using plat::AudioFormat;
using plat::SoundBuffer;

// The setters refuse a buffer created without the matching bit, so test buffers get all four
// unless a test is about that refusal.
constexpr uint32_t kAllControls =
    plat::kBufferCtrlVolume | plat::kBufferCtrlPan | plat::kBufferCtrlFrequency | plat::kBufferCtrlNotify;

// Block size and byte rate are derived, so a format is consistent unless a test breaks a field
// afterwards: stereo 16-bit at 44100 Hz gives 4 and 176400. Bad channel counts and depths pass
// through unchecked for the refusal cases.
AudioFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate = 44100) {
  AudioFormat f;
  f.formatTag = plat::kAudioFormatPcm;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.samplesPerSec = rate;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * rate;
  return f;
}

// A 16-bit tone with a different phase per channel, so a swapped side shows.
std::vector<int16_t> Tone(uint32_t frames, uint32_t channels) {
  std::vector<int16_t> s(frames * channels);
  // The peak of 30000 fits 16 bits by itself but clips when two copies are summed, which the
  // mixing test relies on.
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(std::lrint(30000.0 * std::sin(0.05 * i + 1.3 * c)));
  return s;
}

// Runs the mixer by hand on the headless device. Tests make buffers and events through the
// helpers, which record them for TearDown, then call Run to mix a chosen number of frames and look
// at the returned samples.
class AudioTest : public ::testing::Test {
 protected:
  // With manual pacing the mixer moves only when a test advances it, so frame counts are exact.
  // Taking the output once drops whatever was mixed before the test.
  void SetUp() override {
    plat::ForceBackend(plat::BackendKind::Headless);
    ASSERT_TRUE(plat::OpenAudioDevice());
    plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Manual);
    plat::TakeHeadlessAudioOutput();
  }
  // Buffers go before events because their notification lists point at those events. The clock and
  // the pacing are process-wide, so both are put back for the next test.
  void TearDown() override {
    for (SoundBuffer* b : buffers_) plat::DestroySoundBuffer(b);
    for (plat::Event* e : events_) plat::DestroyEvent(e);
    plat::UseFakeClock(false);
    plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Clock);
  }

  // Creates a buffer and fills it through one lock. The true argument asks for the whole buffer,
  // so offset and size are 0 and no second part can come back, which is why its pointers may be
  // null. The fixture owns the result; a refused creation returns null and records nothing.
  SoundBuffer* Make(const AudioFormat& f, const void* data, uint32_t bytes, uint32_t controls = kAllControls) {
    SoundBuffer* b = plat::CreateSoundBuffer(f, bytes, controls);
    if (!b) return nullptr;
    buffers_.push_back(b);
    void* p1;
    uint32_t n1;
    EXPECT_TRUE(plat::LockSoundBuffer(b, 0, 0, true, &p1, &n1, nullptr, nullptr));
    std::memcpy(p1, data, bytes);
    EXPECT_TRUE(plat::UnlockSoundBuffer(b, p1, n1, nullptr, 0));
    return b;
  }
  SoundBuffer* Make16(const std::vector<int16_t>& s, uint16_t channels, uint32_t controls = kAllControls) {
    return Make(Pcm(channels, 16), s.data(), static_cast<uint32_t>(s.size() * 2), controls);
  }
  plat::Event* AutoEvent() {
    events_.push_back(plat::CreateAutoResetEvent(false));
    return events_.back();
  }
  // Advances and returns the output.
  static std::vector<int16_t> Run(uint32_t frames) {
    // Taking the output also empties it, so each call returns just the frames it advanced, as
    // interleaved stereo: 900 frames give 1800 samples.
    plat::AdvanceHeadlessAudio(frames);
    return plat::TakeHeadlessAudioOutput();
  }
  // Polls without waiting. The events reset themselves when a wait succeeds, so a true answer uses
  // up the signal and the next true means a new firing.
  static bool Took(plat::Event* e) { return plat::WaitForEvent(e, 0) == 0; }

  // Kept in creation order; some tests address their buffers by index or pop the last one.
  std::vector<SoundBuffer*> buffers_;
  std::vector<plat::Event*> events_;
};

// Expected output of one side: round(sample x gain), within one step of the rounding.
void ExpectScaled(const std::vector<int16_t>& out, size_t side, const std::vector<int16_t>& in, size_t inStep,
                  size_t inSide, double gain, int tolerance, const char* name) {
  // The output is always stereo, while inStep is the channel count of the input. The extra 0.5
  // covers rounding to a whole sample: at gain 1 and tolerance 0 only an equal sample passes, and
  // a tolerance of 1 lets the gain itself be slightly inexact.
  for (size_t i = 0; i < in.size() / inStep; ++i) {
    const double want = in[i * inStep + inSide] * gain;
    ASSERT_LE(std::abs(out[i * 2 + side] - want), tolerance + 0.5) << name << " frame " << i << " side " << side;
  }
}

TEST_F(AudioTest, VolumeAndPanScaleEachSideByTheLaw) {
  struct Case {
    const char* name;
    int32_t volume, pan;
    double left, right;
    int tolerance;
  };
  // Volume and pan count hundredths of a decibel, so -600 is -6 dB and the gain is 10 to the power
  // -0.3, about 0.501.
  const double minus6 = std::pow(10.0, -600 / 2000.0);
  // Pan only lowers the side it moves away from: positive values lower the left, negative ones the
  // right, and the other side stays at 1.0. The extreme value 10000 either way must give true
  // silence.
  const Case cases[] = {
      {"0 dB is sample-exact", 0, 0, 1.0, 1.0, 0},
      {"-600", -600, 0, minus6, minus6, 1},
      {"pan right silences the left", 0, 10000, 0.0, 1.0, 1},
      {"pan left silences the right", 0, -10000, 1.0, 0.0, 1},
      {"pan -600 lowers the right only", 0, -600, 1.0, minus6, 1},
      {"-10000 is silence", -10000, 0, 0.0, 0.0, 0},
  };
  const std::vector<int16_t> tone = Tone(800, 2);
  for (const Case& c : cases) {
    SoundBuffer* b = Make16(tone, 2);
    ASSERT_TRUE(plat::SetSoundBufferVolume(b, c.volume));
    ASSERT_TRUE(plat::SetSoundBufferPan(b, c.pan));
    ASSERT_TRUE(plat::PlaySoundBuffer(b, false));
    // The tone has 800 frames and is played once, so the last 100 frames, samples 1600 to 1799,
    // show what follows the end.
    const std::vector<int16_t> out = Run(900);
    ASSERT_EQ(out.size(), 1800u);
    ExpectScaled(out, 0, tone, 2, 0, c.left, c.tolerance, c.name);
    ExpectScaled(out, 1, tone, 2, 1, c.right, c.tolerance, c.name);
    for (size_t i = 1600; i < 1800; ++i) ASSERT_EQ(out[i], 0) << c.name << ": silence after the end";
    EXPECT_FALSE(plat::IsSoundBufferPlaying(b)) << c.name;
    // The cursor consumed exactly the buffer's bytes.
    const std::vector<uint8_t> consumed = plat::TakeSoundBufferConsumed(b);
    // The consumed bytes are the source data before volume and pan, so they match the tone even in
    // the silent case: 800 frames of 4 bytes make 3200.
    ASSERT_EQ(consumed.size(), tone.size() * 2) << c.name;
    EXPECT_EQ(std::memcmp(consumed.data(), tone.data(), consumed.size()), 0) << c.name;
    // Each case drops its buffer at once, and pop_back removes the entry Make16 just added;
    // otherwise TearDown would destroy it a second time.
    plat::DestroySoundBuffer(b);
    buffers_.pop_back();
  }
}

TEST_F(AudioTest, MonoFeedsBothSidesAndBuffersSumWithClipping) {
  const std::vector<int16_t> mono = Tone(300, 1);
  Make16(mono, 1);
  ASSERT_TRUE(plat::PlaySoundBuffer(buffers_[0], true));
  // Exactly one pass of the 300-frame loop brings the cursor back to frame 0, so the second
  // buffer, started there, lines up with the first sample by sample.
  std::vector<int16_t> out = Run(300);
  for (size_t i = 0; i < 300; ++i) {
    ASSERT_EQ(out[2 * i], mono[i]) << i;
    ASSERT_EQ(out[2 * i + 1], mono[i]) << i;
  }
  // A second full-scale copy doubles every sample; the sum clips at the 16-bit range.
  Make16(mono, 1);
  ASSERT_TRUE(plat::PlaySoundBuffer(buffers_[1], true));
  out = Run(300);
  // A sample of 20000 sums to 40000 and comes out as 32767, rather than wrapping to a negative
  // value.
  for (size_t i = 0; i < 300; ++i)
    ASSERT_EQ(out[2 * i], std::clamp(2 * mono[i], -32768, 32767)) << i;
}

TEST_F(AudioTest, EightBitCentreIsSilenceAndNewBuffersStartSilent) {
  const uint8_t centre[64] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                              0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                              0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                              0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                              0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  Make(Pcm(1, 8), centre, sizeof centre);
  // An 8-bit buffer nobody has written to, and one the silence fill cleared after a tone.
  SoundBuffer* fresh = plat::CreateSoundBuffer(Pcm(2, 8), 256, kAllControls);
  ASSERT_NE(fresh, nullptr);
  buffers_.push_back(fresh);
  const uint8_t loud[4] = {0xFF, 0x00, 0xC0, 0x40};
  SoundBuffer* filled = Make(Pcm(1, 8), loud, 4);
  void* p;
  uint32_t n;
  ASSERT_TRUE(plat::LockSoundBuffer(filled, 0, 0, true, &p, &n, nullptr, nullptr));
  plat::FillSilence(plat::GetSoundBufferFormat(filled), p, n);
  ASSERT_TRUE(plat::UnlockSoundBuffer(filled, p, n, nullptr, 0));
  // All three buffers loop together and are summed, so 512 frames cover each several times, and a
  // stray non-zero byte in one of them shows in the output.
  for (SoundBuffer* b : buffers_) ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  for (int16_t s : Run(512)) ASSERT_EQ(s, 0);
  EXPECT_EQ(plat::SilenceByte(Pcm(1, 8)), 0x80);
  EXPECT_EQ(plat::SilenceByte(Pcm(1, 16)), 0x00);

  // The 8-bit scale: (byte - 128) x 256.
  for (SoundBuffer* b : buffers_) plat::StopSoundBuffer(b);
  SoundBuffer* scale = Make(Pcm(1, 8), loud, 4);
  plat::PlaySoundBuffer(scale, false);
  const std::vector<int16_t> out = Run(4);
  // 0xFF is (255 - 128) x 256 = 32512, 0x00 is -32768, 0xC0 is 16384 and 0x40 is -16384. Each
  // value appears twice because mono feeds both sides.
  EXPECT_EQ(out, (std::vector<int16_t>{32512, 32512, -32768, -32768, 16384, 16384, -16384, -16384}));
}

TEST_F(AudioTest, HalfFrequencyDoublesTheLengthWithInterpolatedSamples) {
  std::vector<int16_t> ramp(100);
  // The i % 3 term makes the steps uneven, so a wrong neighbour or a plain straight line would
  // miss the expected values.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 300 - 15000 + (i % 3) * 7);
  SoundBuffer* b = Make16(ramp, 1);
  ASSERT_TRUE(plat::SetSoundBufferFrequency(b, 22050));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, false));
  const std::vector<int16_t> out = Run(220);
  // At 22050 Hz on a 44100 Hz output each source frame k covers two output frames: frame 2k, at
  // index 4k, is the sample itself, and the next, at 4k + 2, is the midpoint to its neighbour. For
  // k = 0 that is between -15000 and -14693, so -14846.5, and 0.5 allows rounding either way. The
  // last sample has no neighbour and is held.
  for (size_t k = 0; k < ramp.size(); ++k) {
    ASSERT_EQ(out[4 * k], ramp[k]) << k;
    const double mid = k + 1 < ramp.size() ? (ramp[k] + ramp[k + 1]) / 2.0 : ramp[k];
    ASSERT_LE(std::abs(out[4 * k + 2] - mid), 0.5) << k;
    ASSERT_EQ(out[4 * k + 3], out[4 * k + 2]);
  }
  for (size_t i = 400; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "ends after twice the length";
  EXPECT_FALSE(plat::IsSoundBufferPlaying(b));
  // Consumption counts source bytes: 100 frames of 2 bytes, although they filled 200 output
  // frames.
  EXPECT_EQ(plat::TakeSoundBufferConsumed(b).size(), ramp.size() * 2);

  // Frequency 0 restores the format's rate.
  uint32_t hz = 1;
  ASSERT_TRUE(plat::SetSoundBufferFrequency(b, 0));
  ASSERT_TRUE(plat::GetSoundBufferFrequency(b, &hz));
  EXPECT_EQ(hz, 44100u);
}

TEST_F(AudioTest, CreationRefusesWhatCannotPlay) {
  struct Case {
    const char* name;
    AudioFormat format;
    uint32_t bytes;
    bool accepted;
  };
  AudioFormat adpcm = Pcm(2, 16);
  adpcm.formatTag = 2;
  AudioFormat badBlock = Pcm(2, 16);
  badBlock.blockAlign = 2;
  // Both ends of the allowed ranges are tested from each side: rates 100 to 200000, sizes from 4
  // bytes. Pcm(1, 12) has its block size cut to 1 by integer division, yet the depth alone must
  // refuse it.
  const Case cases[] = {
      {"stereo 16-bit", Pcm(2, 16), 4096, true},
      {"mono 8-bit", Pcm(1, 8), 4096, true},
      {"not PCM", adpcm, 4096, false},
      {"no channels", Pcm(0, 16), 4096, false},
      {"three channels", Pcm(3, 16), 4096, false},
      {"24-bit", Pcm(2, 24), 4096, false},
      {"12-bit", Pcm(1, 12), 4096, false},
      {"rate 99", Pcm(1, 16, 99), 4096, false},
      {"rate 100", Pcm(1, 16, 100), 4096, true},
      {"rate 200000", Pcm(1, 16, 200000), 4096, true},
      {"rate 200001", Pcm(1, 16, 200001), 4096, false},
      {"block size not channels x bytes", badBlock, 4096, false},
      {"3 bytes", Pcm(1, 8), 3, false},
      {"4 bytes", Pcm(1, 8), 4, true},
      {"above 0x0FFFFFFF bytes", Pcm(1, 8), 0x10000000, false},
  };
  for (const Case& c : cases) {
    SoundBuffer* b = plat::CreateSoundBuffer(c.format, c.bytes, kAllControls);
    EXPECT_EQ(b != nullptr, c.accepted) << c.name;
    // These buffers bypass the fixture's list, so they are destroyed here; for the refused rows
    // the call gets null.
    plat::DestroySoundBuffer(b);
  }
}

TEST_F(AudioTest, SettersNeedTheirControlAndRangeAndRefusalsChangeNothing) {
  const std::vector<int16_t> tone = Tone(64, 1);
  SoundBuffer* none = Make16(tone, 1, 0);
  plat::Event* e = AutoEvent();
  const plat::SoundNotification at0{0, e};
  // The values are all within range, so only the missing control bits can cause these refusals.
  EXPECT_FALSE(plat::SetSoundBufferVolume(none, -100));
  EXPECT_FALSE(plat::SetSoundBufferPan(none, 100));
  EXPECT_FALSE(plat::SetSoundBufferFrequency(none, 22050));
  EXPECT_FALSE(plat::SetSoundBufferNotifications(none, &at0, 1));

  SoundBuffer* b = Make16(tone, 1);
  ASSERT_TRUE(plat::SetSoundBufferVolume(b, -300));
  ASSERT_TRUE(plat::SetSoundBufferPan(b, 200));
  ASSERT_TRUE(plat::SetSoundBufferFrequency(b, 30000));
  EXPECT_FALSE(plat::SetSoundBufferVolume(b, 1));
  EXPECT_FALSE(plat::SetSoundBufferVolume(b, -10001));
  EXPECT_FALSE(plat::SetSoundBufferPan(b, 10001));
  EXPECT_FALSE(plat::SetSoundBufferPan(b, -10001));
  EXPECT_FALSE(plat::SetSoundBufferFrequency(b, 99));
  EXPECT_FALSE(plat::SetSoundBufferFrequency(b, 200001));
  // 64 mono frames take 128 bytes, so 128 is the first offset outside the buffer, for the position
  // and for a notification alike.
  EXPECT_FALSE(plat::SetSoundBufferPosition(b, 128));
  const plat::SoundNotification beyond{128, e};
  const plat::SoundNotification noEvent{0, nullptr};
  EXPECT_FALSE(plat::SetSoundBufferNotifications(b, &beyond, 1));
  EXPECT_FALSE(plat::SetSoundBufferNotifications(b, &noEvent, 1));
  // The getters must still report the values set before the refused calls, which shows that a
  // refusal neither clamps nor resets anything.
  int32_t v = 0, pan = 0;
  uint32_t hz = 0;
  ASSERT_TRUE(plat::GetSoundBufferVolume(b, &v));
  ASSERT_TRUE(plat::GetSoundBufferPan(b, &pan));
  ASSERT_TRUE(plat::GetSoundBufferFrequency(b, &hz));
  EXPECT_EQ(v, -300);
  EXPECT_EQ(pan, 200);
  EXPECT_EQ(hz, 30000u);

  // The list cannot change while the buffer plays: the old one keeps firing.
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, &at0, 1));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  EXPECT_FALSE(plat::SetSoundBufferNotifications(b, nullptr, 0));
  Run(1);
  EXPECT_TRUE(Took(e));
}

TEST_F(AudioTest, NotificationsFireByThePassOverRule) {
  // 500 frames of mono 16-bit: 1000 bytes, halves at 0 and 500, plus a stop entry.
  const std::vector<int16_t> tone = Tone(500, 1);
  SoundBuffer* b = Make16(tone, 1);
  plat::Event* start = AutoEvent();
  plat::Event* half = AutoEvent();
  plat::Event* stop = AutoEvent();
  const plat::SoundNotification list[] = {{0, start}, {500, half}, {plat::kNotifyOnStop, stop}};
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, list, 3));

  struct Step {
    const char* name;
    uint32_t frames;  // advanced before looking
    bool start, half;
  };
  // An offset fires when the mixer plays the frame standing there, not when the cursor arrives.
  // After each step the cursor has run 1, 249, 250, 251, 500, 501, 1001 and 1513 frames in all.
  // Byte 500 is frame 250, so half fires on the fourth step; offset 0 comes round again as frame
  // 500, on the sixth. An event cannot count, so the last two steps show that each offset fired,
  // not how often.
  const Step steps[] = {
      {"offset 0 right after play from 0", 1, true, false},
      {"nothing more before the half", 248, false, false},
      {"cursor reaching the half has not passed it", 1, false, false},
      {"passing the half", 1, false, true},
      {"nothing up to the end", 249, false, false},
      {"the wrap passes offset 0", 1, true, false},
      {"a whole pass in two steps fires each once", 500, true, true},
      {"a period over a half and a wrap", 512, true, true},
  };
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  EXPECT_FALSE(Took(start)) << "nothing fires before the mixer runs";
  for (const Step& s : steps) {
    Run(s.frames);
    EXPECT_EQ(Took(start), s.start) << s.name;
    EXPECT_EQ(Took(half), s.half) << s.name;
    EXPECT_FALSE(Took(stop)) << s.name;
  }

  // Stop fires only for a playing buffer, and keeps the cursor.
  uint32_t before = 0, after = 0;
  ASSERT_TRUE(plat::GetSoundBufferPosition(b, &before, nullptr));
  ASSERT_TRUE(plat::StopSoundBuffer(b));
  EXPECT_TRUE(Took(stop));
  ASSERT_TRUE(plat::StopSoundBuffer(b));
  EXPECT_FALSE(Took(stop));
  // A stopped buffer must neither move nor notify, however long the mixer runs on.
  Run(300);
  ASSERT_TRUE(plat::GetSoundBufferPosition(b, &after, nullptr));
  EXPECT_EQ(before, after);
  EXPECT_FALSE(Took(start) || Took(half));

  // A buffer played once stops at its end, fires its stop entry and rewinds.
  ASSERT_TRUE(plat::SetSoundBufferPosition(b, 900));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, false));
  Run(100);
  EXPECT_TRUE(Took(stop));
  EXPECT_FALSE(Took(start)) << "the end is not a wrap";
  ASSERT_TRUE(plat::GetSoundBufferPosition(b, &after, nullptr));
  EXPECT_EQ(after, 0u);
  EXPECT_FALSE(plat::IsSoundBufferPlaying(b));
}

TEST_F(AudioTest, ResumedPlayFiresTheOffsetItStandsOnOnce) {
  // At a quarter rate a period may not consume a whole frame: the start still fires.
  const std::vector<int16_t> tone = Tone(8, 1);
  SoundBuffer* b = Make16(tone, 1);
  plat::Event* start = AutoEvent();
  const plat::SoundNotification at0{0, start};
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, &at0, 1));
  ASSERT_TRUE(plat::SetSoundBufferFrequency(b, 11025));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  // At 11025 Hz an output frame advances the source by a quarter frame: the cursor stands at 0.25
  // after this run and at 0.75 after the next two frames, still inside frame 0.
  Run(1);
  EXPECT_TRUE(Took(start));
  Run(2);
  EXPECT_FALSE(Took(start)) << "still on frame 0: not fired twice";
}

TEST_F(AudioTest, LocksAreStagedAndCommittedWholeAtUnlock) {
  std::vector<int16_t> ones(100, 1000);
  SoundBuffer* b = Make16(ones, 1);
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));

  // A wrapping lock hands out two parts.
  void *p1, *p2;
  uint32_t n1, n2;
  // The region starts at byte 150 of 200, so part 1 is bytes 150 to 199, frames 75 to 99, and part
  // 2 is bytes 0 to 49, frames 0 to 24.
  ASSERT_TRUE(plat::LockSoundBuffer(b, 150, 100, false, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  EXPECT_EQ(std::memcmp(p1, ones.data(), n1), 0) << "the copy holds what the buffer holds";
  void *q1, *q2;
  uint32_t m1, m2;
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 10, false, &q1, &m1, &q2, &m2)) << "one lock at a time";
  std::vector<int16_t> fives(50, 5000);
  std::memcpy(p1, fives.data(), n1);
  std::memcpy(p2, fives.data(), n2);
  // While locked, the mixer still plays the old bytes.
  std::vector<int16_t> out = Run(100);
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(out[i], 1000) << i;
  // A refused unlock leaves the lock open and commits nothing; the correct call below still
  // succeeds with the same parts.
  EXPECT_FALSE(plat::UnlockSoundBuffer(b, p2, n1, p1, n2)) << "parts swapped";
  EXPECT_FALSE(plat::UnlockSoundBuffer(b, p1, n1 + 1, p2, n2)) << "more than handed out";
  // Commit only the first 20 bytes of part 2: frames 0..9 change, the rest keep 1000.
  ASSERT_TRUE(plat::UnlockSoundBuffer(b, p1, n1, p2, 20));
  out = Run(100);
  for (size_t f = 0; f < 100; ++f) {
    // Frames 10 to 24 were overwritten in the staged copy too, but lie beyond the 20 committed
    // bytes and so keep 1000.
    const int16_t want = f < 10 || f >= 75 ? 5000 : 1000;
    ASSERT_EQ(out[2 * f], want) << f;
  }
  // Bad regions are refused.
  EXPECT_FALSE(plat::LockSoundBuffer(b, 200, 1, false, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 0, false, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 201, false, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(plat::LockSoundBuffer(b, 150, 100, false, &p1, &n1, nullptr, nullptr));
}

TEST_F(AudioTest, PushVoiceConsumesQueuedFramesAsItsClock) {
  plat::PushVoice* v = plat::CreatePushVoice(44100, 2, 1000);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(plat::CreatePushVoice(44100, 3, 1000), nullptr);
  EXPECT_EQ(plat::CreatePushVoice(99, 2, 1000), nullptr);
  const std::vector<int16_t> tone = Tone(1200, 2);
  EXPECT_EQ(plat::PushVoiceFrames(v, tone.data(), 1200), 1000u) << "the queue holds its capacity";
  Run(100);
  EXPECT_EQ(plat::PushVoiceConsumedFrames(v), 0u) << "starts paused";
  plat::SetPushVoicePlaying(v, true);
  std::vector<int16_t> out = Run(600);
  EXPECT_EQ(plat::PushVoiceConsumedFrames(v), 600u);
  for (size_t i = 0; i < 1200; ++i) ASSERT_EQ(out[i], tone[i]) << i;
  // More data wraps around the ring; the queue runs dry and the clock stops there.
  EXPECT_EQ(plat::PushVoiceFrames(v, tone.data() + 2000, 200), 200u);
  ASSERT_TRUE(plat::SetPushVoiceVolume(v, -600));
  EXPECT_FALSE(plat::SetPushVoiceVolume(v, 5));
  // The 600 queued frames play and the last 100 are silent, so the count stops at 1200, not 1300.
  // The new volume also applies to the 400 frames queued before it was set.
  out = Run(700);
  EXPECT_EQ(plat::PushVoiceConsumedFrames(v), 1200u);
  EXPECT_EQ(plat::PushVoiceQueuedFrames(v), 0u);
  const double g = std::pow(10.0, -0.3);
  for (size_t i = 0; i < 1200; ++i) ASSERT_LE(std::abs(out[i] - tone[1200 + i] * g), 1.5) << i;
  for (size_t i = 1200; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
  // A flush sets the consumed count to the given frame, so the clock can continue from a new
  // position.
  plat::FlushPushVoice(v, 44100);
  EXPECT_EQ(plat::PushVoiceConsumedFrames(v), 44100u);
  // The fixture does not track push voices, so the test destroys its own.
  plat::DestroyPushVoice(v);
}

TEST_F(AudioTest, ClockPacingFollowsTheFakeClock) {
  plat::UseFakeClock(true, 1000);
  plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Clock);
  const std::vector<int16_t> tone = Tone(4410, 1);
  SoundBuffer* b = Make16(tone, 1);
  plat::Event* half = AutoEvent();
  const plat::SoundNotification at{4410, half};
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, &at, 1));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  plat::AdvanceFakeClock(0);  // anchors the pacing at the current time
  plat::TakeHeadlessAudioOutput();
  // Ten single steps have to add up to 441 frames; dropping the fraction each time would give 440.
  for (int i = 0; i < 10; ++i) plat::AdvanceFakeClock(1);
  EXPECT_EQ(plat::TakeHeadlessAudioOutput().size(), 2u * 441) << "1 ms is 44.1 frames, kept exact";

  // A thread blocked on the notification wakes when the clock passes the offset.
  std::thread waiter([&] { EXPECT_EQ(plat::WaitForEvent(half, plat::kInfinite), 0); });
  plat::AdvanceFakeClock(40);  // 2205 frames in, the offset is at frame 2205: not passed yet
  plat::AdvanceFakeClock(1);
  waiter.join();
  // A restarted clock is not taken for a jump.
  plat::UseFakeClock(true, 0);
  plat::AdvanceFakeClock(10);
  EXPECT_EQ(plat::TakeHeadlessAudioOutput().size(), 2u * (1764 + 44 + 441));
}

TEST_F(AudioTest, ClockPacingFollowsTheRealClock) {
  plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Clock);
  const std::vector<int16_t> tone = Tone(441, 1);
  SoundBuffer* b = Make16(tone, 1);
  plat::Event* start = AutoEvent();
  const plat::SoundNotification at0{0, start};
  ASSERT_TRUE(plat::SetSoundBufferNotifications(b, &at0, 1));
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  // A 10 ms loop wraps within moments of real time; the time-out only guards against a hang.
  EXPECT_EQ(plat::WaitForEvent(start, 5000), 0);
  EXPECT_EQ(plat::WaitForEvent(start, 5000), 0);
}

}  // namespace
