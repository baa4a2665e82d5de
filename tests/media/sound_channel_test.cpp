// Channel creation by kind and name, the play-count words, the state transitions, the
// remaining time, the level measure and the checks of restored fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory_block.h"
#include "script/variables.h"
#include "tests/media/sound_channel_fixture.h"
#include "tests/media/sound_fixtures.h"

namespace {

using namespace sound_fixtures;

using SoundChannelTest = SoundChannelFixture;

// A kind is matched case-sensitively as BGM, SE or VOICE, bare or with one digit after it. A
// second digit, as in SE10, a letter, as in BGMX, or an empty word gives no channel.
TEST_F(SoundChannelTest, KindNames) {
  const std::string wav = Wav(Pattern16(4410));
  struct Case {
    const char* kind;
    bool made;
    SoundKind want;
    // The bytes per millisecond are cut to a whole number before multiplying: 88200 bytes a second
    // count as 88 a millisecond, so 500 ms of music is 44000 bytes and 150 ms of an effect or
    // voice is 13200.
    uint32_t halfBytes;  // 44100 Hz mono 16-bit: 88 bytes a millisecond
  };
  const Case cases[] = {
      {"BGM", true, SoundKind::Bgm, 44000},    {"BGM7", true, SoundKind::Bgm, 44000},
      {"SE", true, SoundKind::Se, 13200},      {"SE3", true, SoundKind::Se, 13200},
      {"VOICE0", true, SoundKind::Voice, 13200}, {"SE10", false, {}, 0},
      {"se", false, {}, 0},                    {"BGMX", false, {}, 0},
      {"", false, {}, 0},                      {"VOICE", true, SoundKind::Voice, 13200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SoundChannel* ch = Make(c.kind, "a.wav", wav);
    ASSERT_EQ(ch != nullptr, c.made);
    // A refused kind has no channel to look at, so the want and halfBytes of those rows are
    // placeholders that are not read.
    if (!ch) continue;
    EXPECT_EQ(ch->kind, c.want);
    EXPECT_EQ(ch->halfBytes, c.halfBytes);
    EXPECT_EQ(ch->state.load(), ChannelPrepared);
    // 4410 frames at 44100 Hz last exactly 100 ms.
    EXPECT_EQ(ch->lengthMs, 100);
    Destroy(ch);
  }
  EXPECT_EQ(CreateSoundChannel("SE", nullptr), nullptr);
  EXPECT_EQ(CreateSoundChannel("SE", ""), nullptr);
}

// The name is given without a suffix, and path afterwards holds the file that was really opened,
// suffix included. These channels are not created through Make, so each is added to made_ by hand
// for TearDown to destroy.
TEST_F(SoundChannelTest, FileNameTriesWavThenOgg) {
  folder_.Write("se/door.ogg", EncodeOgg(1, 22050, 0.2));
  folder_.Write("se/bell.wav", Wav(Pattern16(100)));
  SoundChannel* door = CreateSoundChannel("SE3", "se/door");
  ASSERT_NE(door, nullptr);
  made_.push_back(door);
  EXPECT_STREQ(door->path, "se/door.ogg");
  EXPECT_NE(door->decoder, nullptr);
  SoundChannel* bell = CreateSoundChannel("SE", "se/bell");
  ASSERT_NE(bell, nullptr);
  made_.push_back(bell);
  EXPECT_STREQ(bell->path, "se/bell.wav");
  EXPECT_EQ(CreateSoundChannel("SE", "se/none"), nullptr);
  // A name that only fits without the suffix is tried as it stands and no further.
  EXPECT_EQ(CreateSoundChannel("SE", std::string(257, 'a').c_str()), nullptr);
}

// Each case has a single defect, so a refusal can be traced to it. The header has to be judged at
// creation: Make must return null, leaving nothing in made_ to destroy.
TEST_F(SoundChannelTest, FormatsThatCannotPlayAreRefused) {
  const std::string pcm = Pattern16(100);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"zero channels", Riff(Chunk("fmt ", FmtBody(0, 44100, 16)) + Chunk("data", pcm))},
      {"zero rate", Riff(Chunk("fmt ", FmtBody(1, 0, 16)) + Chunk("data", pcm))},
      {"not PCM", Riff(Chunk("fmt ", FmtBody(1, 44100, 16, 3)) + Chunk("data", pcm))},
      {"24-bit", Riff(Chunk("fmt ", FmtBody(1, 44100, 24)) + Chunk("data", pcm))},
      {"no format before the data", Riff(Chunk("data", pcm))},
      {"neither Ogg nor WAV", "just some text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Make("SE", "bad.wav", c.bytes), nullptr);
  }
}

TEST_F(SoundChannelTest, PlayCountWords) {
  SoundChannel* ch = Make("SE", "a.wav", Wav(Pattern16(100)));
  ASSERT_NE(ch, nullptr);
  // A number variable is cut towards zero, so 4.9 gives 4 plays. A text variable is read for its
  // leading digits, so "7 times" gives 7.
  ASSERT_EQ(SetVariableNumber("$loops", 4.9), 1);
  ASSERT_EQ(SetVariableText("$text", "7 times"), 1);
  // TRUE is a keyword only when written directly. Reached through a variable it is read as a
  // number, and having no digits it gives 0 instead of -1.
  ASSERT_EQ(SetVariableText("$word", "TRUE"), 1);
  ASSERT_NE(FindOrCreateVariable("$unset"), nullptr);  // exists, neither number nor text
  struct Case {
    const char* word;
    int want;
    int32_t count;
  };
  const Case cases[] = {
      {"TRUE", 1, -1},  {"tRuE", 1, -1}, {"true ", 1, 0},  {"FALSE", 1, 0},  {"false", 1, 0},
      {"3", 1, 3},      {"-5", 1, -5},   {"", 1, 0},       {"x9", 1, 0},     {"$loops", 1, 4},
      {"$text", 1, 7},  {"$word", 1, 0}, {"$unset", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // 99 is a count that no row produces, so it shows whether a refused word left the old count
    // alone, as $unset must.
    ch->playCount = 99;
    EXPECT_EQ(SetChannelLoop(ch, c.word), c.want);
    EXPECT_EQ(ch->playCount.load(), c.want ? c.count : 99);
  }
  ch->playCount = 12;
  // A variable that does not exist is treated differently from one without a value: the call
  // reports success, yet the count keeps its 12.
  EXPECT_EQ(SetChannelLoop(ch, "$missing"), 1);
  EXPECT_EQ(ch->playCount.load(), 12);
  EXPECT_EQ(SetChannelLoop(nullptr, "TRUE"), 0);
}

// Each row takes a fresh channel through its preparatory steps, then applies one operation and
// checks both the answer and the state. In the rows that expect 0 the wanted state is the one
// before the call, so a refusal must change nothing. The mixer is never advanced here, so the 100
// ms sound cannot play to its end and alter a state meanwhile.
TEST_F(SoundChannelTest, StateTransitions) {
  enum Op { Play, Stop, Pause, Resume, Suspend };
  // The return type is deduced, so all the branches must return int.
  const auto apply = [](SoundChannel* ch, Op op) {
    switch (op) {
      case Play:
        return PlaySoundChannel(ch);
      case Stop:
        return StopSoundChannel(ch);
      case Pause:
        return PauseSoundChannel(ch);
      case Resume:
        return ResumeSoundChannel(ch);
      case Suspend:  // the scene pause, following the pause protocol
        plat::ResetEvent(ch->playEvent);
        ch->state = ChannelSuspended;
        return 1;
    }
    return 0;
  };
  struct Case {
    const char* name;
    std::vector<Op> before;
    Op op;
    int want;
    uint8_t state;
  };
  const Case cases[] = {
      {"prepared plays", {}, Play, 1, ChannelPlaying},
      {"prepared stops", {}, Stop, 1, ChannelIdle},
      {"prepared does not pause", {}, Pause, 0, ChannelPrepared},
      {"prepared does not resume", {}, Resume, 0, ChannelPrepared},
      {"playing is not restarted", {Play}, Play, 0, ChannelPlaying},
      {"playing pauses", {Play}, Pause, 1, ChannelPaused},
      {"playing stops", {Play}, Stop, 1, ChannelIdle},
      {"playing does not resume", {Play}, Resume, 0, ChannelPlaying},
      {"paused resumes", {Play, Pause}, Resume, 1, ChannelPlaying},
      {"paused does not pause", {Play, Pause}, Pause, 0, ChannelPaused},
      {"paused stops", {Play, Pause}, Stop, 1, ChannelIdle},
      {"suspended resumes", {Play, Suspend}, Resume, 1, ChannelPlaying},
      {"suspended stops", {Play, Suspend}, Stop, 1, ChannelIdle},
      {"idle plays again", {Play, Stop}, Play, 1, ChannelPlaying},
      {"idle does not stop", {Play, Stop}, Stop, 0, ChannelIdle},
      {"idle does not pause", {Play, Stop}, Pause, 0, ChannelIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundChannel* ch = Make("SE", "a.wav", Wav(Pattern16(4410)));
    ASSERT_NE(ch, nullptr);
    // The preparatory steps must succeed themselves, otherwise the row would test its operation
    // from the wrong state.
    for (Op op : c.before) ASSERT_EQ(apply(ch, op), 1);
    // A stopped thread has ended before the channel is looked at again.
    if (!c.before.empty() && c.before.back() == Stop) {
      ASSERT_TRUE(Eventually([&] { return ThreadEnded(ch); }));
    }
    EXPECT_EQ(apply(ch, c.op), c.want);
    EXPECT_EQ(ch->state.load(), c.state);
    // Paused and suspended channels do not count as playing, although both can be resumed.
    EXPECT_EQ(IsChannelPlaying(ch), c.state == ChannelPlaying ? 1 : 0);
    Destroy(ch);
  }
  EXPECT_EQ(PlaySoundChannel(nullptr), 0);
  EXPECT_EQ(StopSoundChannel(nullptr), 0);
  EXPECT_EQ(PauseSoundChannel(nullptr), 0);
  EXPECT_EQ(ResumeSoundChannel(nullptr), 0);
  EXPECT_EQ(DestroySoundChannel(nullptr), 0);
}

// The channel is first played and stopped, so the refused start is a replay from idle. A play that
// marks the channel as playing must take that back when no thread can be made, or the channel
// would look busy with nothing feeding it.
TEST_F(SoundChannelTest, AFailedThreadStartLeavesTheChannelIdle) {
  SoundChannel* ch = Make("SE", "a.wav", Wav(Pattern16(4410)));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(PlaySoundChannel(ch), 1);
  ASSERT_EQ(StopSoundChannel(ch), 1);
  ASSERT_TRUE(Eventually([&] { return ThreadEnded(ch); }));
  StopAllThreads();  // refuses new threads until the next start
  EXPECT_EQ(PlaySoundChannel(ch), 0);
  EXPECT_EQ(ch->state.load(), ChannelIdle);
  EXPECT_EQ(IsChannelPlaying(ch), 0);
}

TEST_F(SoundChannelTest, RemainingTime) {
  // 10 s of 44100 Hz stereo 16-bit: a music half is 88000 bytes.
  SoundChannel* ch = Make("BGM", "long.wav", Wav(std::string(1764000, '\1'), 2));
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->lengthMs, 10000);
  EXPECT_EQ(ch->halfBytes, 88000u);
  ch->decodePos = 88000;
  // 88000 bytes at 176400 bytes a second are 498.87 ms. Cut to 498 and taken from 10000 that
  // leaves 9502, while cutting the remaining time itself (9501.13) would give 9501.
  EXPECT_EQ(GetChannelRemainingTime(ch), 9502u);
  ch->decodePos = ch->dataBytes;
  EXPECT_EQ(GetChannelRemainingTime(ch), 0u);
  EXPECT_EQ(GetChannelRemainingTime(nullptr), 0u);
  StopSoundChannel(ch);
  EXPECT_EQ(GetChannelRemainingTime(ch), 0u);  // idle
}

// The level is the mean distance from silence at four frames of the piece, taken over all channels
// and cut to a whole number. In 8-bit sound silence is 0x80, so the first case reads 0x90, 0x70,
// 0xA0 and 0x84 as 16, 16, 32 and 4, giving 68 / 4 = 17. In short pieces points coincide: with 4
// frames they are 0, 1, 3 and 3, so the last frame counts twice.
TEST_F(SoundChannelTest, BlockLevel) {
  const auto u16 = [](int16_t v) { return U16(static_cast<uint16_t>(v)); };
  struct Case {
    const char* name;
    uint16_t channels, bits;
    // The 8-bit pieces are built with an explicit length because one contains zero bytes, which
    // would otherwise end the literal early.
    std::string piece;
    // Wider than a sample on purpose: the magnitude of -32768 is 32768, which does not fit a
    // signed 16-bit value.
    uint32_t want;
  };
  const Case cases[] = {
      // Points at 0, n/4, n/2 + n/4 and n - 1 frame.
      {"8-bit mono", 1, 8, std::string("\x90\x80\x70\x80\x80\x80\xA0\x84", 8), (16 + 16 + 32 + 4) / 4},
      {"16-bit mono", 1, 16, u16(400) + u16(0) + u16(-800) + u16(0) + u16(0) + u16(0) + u16(1200) + u16(-40),
       (400 + 800 + 1200 + 40) / 4},
      {"8-bit stereo", 2, 8, std::string("\x88\x78\x00\x00\x80\x80\x90\x70", 8), (8 + 8 + 128 + 128 + 16 + 16 + 16 + 16) / 8},
      {"16-bit stereo", 2, 16, u16(100) + u16(-100) + u16(300) + u16(-300) + u16(5) + u16(5) + u16(7) + u16(-7),
       (100 + 100 + 300 + 300 + 7 + 7 + 7 + 7) / 8},
      // 10 bytes of stereo 16-bit: the points fall on whole frames (0, 0, 4, 4).
      {"16-bit stereo, a cut frame", 2, 16, u16(80) + u16(80) + u16(160) + u16(160) + u16(32767), (4 * 80 + 4 * 160) / 8},
      {"less than a frame", 2, 16, u16(1000), 0},
      {"nothing", 1, 8, "", 0},
      {"16-bit full scale", 1, 16, u16(-32768) + u16(-32768), 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundChannel ch;
    // Only these two format fields are filled in, so the size of a frame has to follow from them:
    // 2 channels of 16 bits make 4 bytes, and a 2-byte piece holds no frame and measures 0.
    ch.format.channels = c.channels;
    ch.format.bitsPerSample = c.bits;
    EXPECT_EQ(MeasureBlockLevel(reinterpret_cast<const uint8_t*>(c.piece.data()),
                                static_cast<uint32_t>(c.piece.size()), &ch),
              c.want);
  }
}

// The fields are set to values a restored channel could carry but playback could not use, and
// rearming must bring each into range before the stream reads by them.
TEST_F(SoundChannelTest, RearmChecksRestoredFields) {
  gSystem.EngineState = StateLoading;
  SoundChannel* ch = Make("SE", "a.wav", Wav(Pattern16(4410)));  // 8820 bytes
  ASSERT_NE(ch, nullptr);
  ch->effectBlock = static_cast<uint8_t*>(AllocBlock(kEffectBlockBytes));
  // The name field is filled to its last byte with no terminator. Rearming must overwrite that
  // last byte with zero, or reading the name as a string would run past the field.
  std::memset(ch->effectBlock + kEffectNameOffset, 'E', kEffectNameBytes);
  ch->state = ChannelPlaying;
  ch->volume = 5000;
  ch->decodePos = 1001;  // not a whole frame
  // Both loop points lie beyond the 8820 bytes of data and are pulled back to its end.
  ch->loopStart = 9001;
  ch->loopEnd = 70000;
  ASSERT_EQ(RearmSoundChannel(ch), 1);
  EXPECT_EQ(ch->volume.load(), 1000);
  // The prefill only seeks: the first fill reads from the restored place.
  EXPECT_EQ(ch->decodePos.load(), 1000u);
  EXPECT_EQ(ch->loopStart.load(), 8820u);
  EXPECT_EQ(ch->loopEnd.load(), 8820u);
  EXPECT_EQ(ch->effectBlock[kEffectNameOffset + kEffectNameBytes - 1], '\0');
  ch->decodePos = 50000;  // beyond the data: from the start
  ASSERT_EQ(RearmSoundChannel(ch), 1);
  EXPECT_EQ(ch->decodePos.load(), 0u);
  // A value that is no channel state makes rearming fail instead of being corrected like the other
  // fields.
  ch->state = 0x42;
  EXPECT_EQ(RearmSoundChannel(ch), 0);
  ch->state = ChannelPlaying;
  EXPECT_EQ(RearmSoundChannel(nullptr), 0);
  gSystem.EngineState = StateRunning;
}

TEST_F(SoundChannelTest, SoundDeviceStartAndStop) {
  ShutdownSound();  // without a start: nothing happens
  EXPECT_EQ(SoundInitialised.load(), 0u);
  ASSERT_EQ(InitSound(), 1);
  ASSERT_NE(SilentChannel, nullptr);
  // Kept to compare identity: a second start must leave the same channel in place, not replace it.
  SoundChannel* silent = SilentChannel;
  EXPECT_EQ(silent->kind, SoundKind::Silent);
  EXPECT_EQ(silent->playCount.load(), -1);
  EXPECT_EQ(silent->format.samplesPerSec, 44100u);
  // Four seconds of 44100 Hz stereo 16-bit sound in each half, far longer than the halves of the
  // other kinds.
  EXPECT_EQ(silent->halfBytes, 4 * 176400u);
  ASSERT_EQ(InitSound(), 1);  // a second start changes nothing
  EXPECT_EQ(SilentChannel, silent);
  ShutdownSound();
  EXPECT_EQ(SilentChannel, nullptr);
  EXPECT_EQ(SoundInitialised.load(), 0u);
  EXPECT_TRUE(plat::AudioDeviceOpen());  // kept for the next game
  ASSERT_EQ(InitSound(), 1);             // a restart makes a new silent channel
  EXPECT_NE(SilentChannel, nullptr);
  gSystem.QuitFlag = 1;  // the last stop releases the device
  ShutdownSound();
  EXPECT_FALSE(plat::AudioDeviceOpen());
  // The flag is global, so it is cleared again for the tests that run later in the same process.
  gSystem.QuitFlag = 0;
}

}  // namespace
