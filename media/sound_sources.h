// The two kinds of sound source a channel streams from: RIFF WAVE files of PCM data and Ogg
// Vorbis files decoded on the fly. Each opener reads the channel's already opened file, fills
// format, dataStart, dataBytes and sourceReady, and installs the channel's three source slots;
// a refused file installs nothing.
//
// Threads: the openers run on the thread that creates the channel; the slots run under the
// channel's sourceMutex, on whichever thread refills or seeks.
#pragma once

#include <cstdint>

struct SoundChannel;

constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// 1 when the file is a RIFF WAVE file with a PCM format chunk followed by a data chunk. The
// chunks are walked by their sizes (odd ones padded to an even size); when the walk fails the
// 4-byte grid from byte 12 is scanned instead. 0 for another file, an extensible format, a
// format chunk shorter than 16 bytes, a file that ends before "data", or a quit.
int ParseWavHeader(SoundChannel* channel);
// The file stands after a "fmt " tag: reads the size and the 16-byte PCM record, skips the
// rest of the chunk; 1, or 0 (an extensible format sets sourceReady to 0xFFFE).
int ParseWavFormat(SoundChannel* channel);
uint32_t WavRead(SoundChannel* channel, void* destination, uint32_t count);
int WavSeek(SoundChannel* channel, uint32_t position);
int ReturnOne(SoundChannel* channel);

// 1 when the file is a seekable Ogg Vorbis stream: the format is 16-bit PCM of its channels
// and rate, dataBytes its total samples times the block size.
int OpenOggStream(SoundChannel* channel);
// Gathers ov_read results of at most 4096 bytes until count bytes came or the stream ended
// or failed.
uint32_t OggRead(SoundChannel* channel, void* destination, uint32_t count);
int OggSeek(SoundChannel* channel, uint32_t position);
int OggClose(SoundChannel* channel);
// Frees the decoder block (after sourceClose) and clears decoder.
void FreeOggDecoder(SoundChannel* channel);
