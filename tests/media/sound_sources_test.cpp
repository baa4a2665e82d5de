// The WAV parser over fixtures built in memory and the Ogg source over files encoded at run
// time, each read through the file object as a channel reads them.
#include "media/sound_sources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media/media_services.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace sound_fixtures;

// Each test writes its bytes into folder_, opens a channel on them with Open, runs a parser or
// stream opener itself and ends with Close.
class SoundSourceTest : public EngineFixture {
 protected:
  // A bare channel with name opened as its file (the channel's file object reads it).
  std::unique_ptr<SoundChannel> Open(const std::string& bytes) {
    folder_.Write("sound.bin", bytes);
    auto channel = std::make_unique<SoundChannel>();
    EXPECT_EQ(OpenFile(&channel->file, "sound.bin"), 1);
    EXPECT_EQ(channel->file.open(&channel->file), 1);
    return channel;
  }
  // The source and the decoder go first because they read through the channel's file, which is
  // released last. The pointer checks let a channel whose parse failed be closed the same way.
  void Close(SoundChannel* channel) {
    if (channel->sourceClose) channel->sourceClose(channel);
    FreeOggDecoder(channel);
    if (channel->file.release) channel->file.release(&channel->file);
  }
  TempGameFolder folder_;
};

TEST_F(SoundSourceTest, WavHeaders) {
  const std::string pcm = Pattern16(100);  // 200 bytes
  const std::string fmt = Chunk("fmt ", FmtBody(1, 44100, 16));
  std::string badRiff[4], badWave[4];
  // One byte is broken at a time, so a check that skips a byte of either tag would accept one of
  // these files.
  for (int i = 0; i < 4; ++i) {
    char riff[5] = "RIFF", wave[5] = "WAVE";
    riff[i] = 'X';
    wave[i] = 'X';
    badRiff[i] = Riff(fmt + Chunk("data", pcm), riff);
    badWave[i] = Riff(fmt + Chunk("data", pcm), "RIFF", wave);
  }
  // dataStart and dataBytes are compared only when want is 1; sourceReady is compared for every
  // row, so it also pins what a refused file leaves behind.
  struct Case {
    const char* name;
    std::string bytes;
    int want;
    uint32_t dataStart, dataBytes;
    uint16_t sourceReady;
  };
  // The data offsets add up from the chunks: 12 bytes of RIFF header, 8 + 16 of format and 8 of
  // data header give 44. LIST adds 8 + 3 + 1 pad byte, which makes 56, as do the 8 + 4 bytes of
  // junk. sourceReady takes the format tag: 1 for PCM, 0xFFFE for the refused extensible file, 0
  // when no whole format chunk came before the data.
  const Case cases[] = {
      {"canonical 44-byte header", Wav(pcm), 1, 44, 200, 1},
      {"18-byte format chunk", Riff(Chunk("fmt ", FmtBody(1, 44100, 16, 1, U16(0))) + Chunk("data", pcm)), 1, 46,
       200, 1},
      {"odd LIST chunk before the data", Riff(fmt + Chunk("LIST", "abc") + Chunk("data", pcm)), 1, 56, 200, 1},
      {"a chunk size past the end: the grid finds the data",
       Riff(fmt + Chunk("junk", "abcd", 0x7FFFFFF0) + Chunk("data", pcm)), 1, 56, 200, 1},
      {"truncated data keeps the stored size", Riff(fmt + Chunk("data", pcm, 5000)), 1, 44, 5000, 1},
      {"data before any format", Riff(Chunk("data", pcm) + fmt), 1, 20, 200, 0},
      {"RIFF byte 0", badRiff[0], 0, 0, 0, 0},
      {"RIFF byte 1", badRiff[1], 0, 0, 0, 0},
      {"RIFF byte 2", badRiff[2], 0, 0, 0, 0},
      {"RIFF byte 3", badRiff[3], 0, 0, 0, 0},
      {"WAVE byte 0", badWave[0], 0, 0, 0, 0},
      {"WAVE byte 1", badWave[1], 0, 0, 0, 0},
      {"WAVE byte 2", badWave[2], 0, 0, 0, 0},
      {"WAVE byte 3", badWave[3], 0, 0, 0, 0},
      {"extensible format", Riff(Chunk("fmt ", FmtBody(2, 44100, 16, 0xFFFE, std::string(24, '\0'))) +
                                 Chunk("data", pcm)),
       0, 0, 0, 0xFFFE},
      {"format chunk shorter than 16 bytes", Riff(Chunk("fmt ", FmtBody(1, 44100, 16).substr(0, 14)) +
                                                  Chunk("data", pcm)),
       0, 0, 0, 0},
      {"no data chunk", Riff(fmt + Chunk("LIST", "abcd")), 0, 0, 0, 1},
      {"cut inside the header", Wav(pcm).substr(0, 30), 0, 0, 0, 0},
      {"empty file", "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ch = Open(c.bytes);
    ASSERT_EQ(ParseWavHeader(ch.get()), c.want);
    EXPECT_EQ(ch->sourceReady, c.sourceReady);
    if (c.want) {
      EXPECT_EQ(ch->dataStart, c.dataStart);
      EXPECT_EQ(ch->dataBytes, c.dataBytes);
      EXPECT_EQ(ch->sourceRead, WavRead);
      // Asking for 300 bytes when the data holds 200 makes a read past the end show in n. The seek
      // offset counts from the start of the file, hence dataStart.
      std::string got(300, '\0');
      ch->sourceSeek(ch.get(), ch->dataStart);
      const uint32_t n = ch->sourceRead(ch.get(), got.data(), 300);
      if (c.sourceReady == 1) {
        // Reads end at the real end of the file, whatever the stored size says.
        EXPECT_EQ(got.substr(0, n), pcm.substr(0, n));
        EXPECT_EQ(n, 200u);
        EXPECT_EQ(ch->format.channels, 1);
        EXPECT_EQ(ch->format.samplesPerSec, 44100u);
      } else {
        EXPECT_EQ(n, 0u);  // no format: nothing is read
      }
    } else {
      EXPECT_EQ(ch->sourceRead, nullptr);
    }
    Close(ch.get());
  }
}

// Such a file parses with 1 when the flag is clear, so the 0 comes from QuitFlag. The flag is
// global and has to be cleared again for the tests that follow.
TEST_F(SoundSourceTest, WavScanFailsOnQuit) {
  auto ch = Open(Wav(Pattern16(10)));
  gSystem.QuitFlag = 1;
  EXPECT_EQ(ParseWavHeader(ch.get()), 0);
  gSystem.QuitFlag = 0;
  Close(ch.get());
}

// The whole decoded stream, read in small pieces.
std::string DecodeAll(SoundChannel* ch) {
  std::string all;
  char piece[1000];
  // dataStart is the first data byte of a WAV file and 0 for a decoded Ogg stream, so the helper
  // serves both.
  ch->sourceSeek(ch, ch->dataStart);
  for (uint32_t n; (n = ch->sourceRead(ch, piece, sizeof piece)) > 0;) all.append(piece, n);
  return all;
}

TEST_F(SoundSourceTest, OggFormatReadsAndSeeks) {
  auto ch = Open(EncodeOgg(1, 22050, 0.5));
  ASSERT_EQ(OpenOggStream(ch.get()), 1);
  EXPECT_EQ(ch->format.formatTag, 1);
  EXPECT_EQ(ch->format.channels, 1);
  EXPECT_EQ(ch->format.samplesPerSec, 22050u);
  EXPECT_EQ(ch->format.bitsPerSample, 16);
  EXPECT_EQ(ch->format.blockAlign, 2);
  EXPECT_EQ(ch->format.avgBytesPerSec, 44100u);
  // Half a second at 22050 Hz is 11025 frames of 2 bytes: the size counts decoded PCM, not the
  // compressed file.
  EXPECT_EQ(ch->dataBytes, 11025u * 2);
  EXPECT_EQ(ch->dataStart, 0u);
  ch->frameBytes = 2;

  const std::string all = DecodeAll(ch.get());
  EXPECT_EQ(all.size(), ch->dataBytes);
  // One read larger than a decoder call gives delivers the whole count.
  std::string big(6000, '\0');
  ch->sourceSeek(ch.get(), 0);
  ASSERT_EQ(ch->sourceRead(ch.get(), big.data(), 6000), 6000u);
  EXPECT_EQ(big, all.substr(0, 6000));
  // A seek lands on the sample: the next read matches the whole decode there.
  std::string at(100, '\0');
  // The offset is in decoded bytes too: 8000 is frame 4000.
  ch->sourceSeek(ch.get(), 8000);
  ASSERT_EQ(ch->sourceRead(ch.get(), at.data(), 100), 100u);
  EXPECT_EQ(at, all.substr(8000, 100));
  Close(ch.get());
}

TEST_F(SoundSourceTest, NotOggLeavesTheFileToTheWavParser) {
  const std::string pcm = Pattern16(50);
  // Both openers run on one channel, so the failed Ogg attempt must leave the file readable from
  // its start.
  auto ch = Open(Wav(pcm));
  EXPECT_EQ(OpenOggStream(ch.get()), 0);
  EXPECT_EQ(ch->decoder, nullptr);
  ASSERT_EQ(ParseWavHeader(ch.get()), 1);
  EXPECT_EQ(DecodeAll(ch.get()), pcm);
  Close(ch.get());
}

}  // namespace
