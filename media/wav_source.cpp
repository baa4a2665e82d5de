// RIFF WAVE sources: the header parse and the read and seek slots.
#include <cstring>

#include "foundation/byte_cursor.h"
#include "foundation/system_block.h"
#include "media/media_services.h"
#include "media/sound_sources.h"

namespace {

// Reads exactly n bytes at the file's position.
bool ReadExact(FileObject* file, void* dest, uint32_t n) { return file->read(file, dest, 1, n) == n; }

bool SeekTo(FileObject* file, uint64_t position) {
  if (position > 0x7FFFFFFF) return false;
  return file->seek(file, static_cast<int32_t>(position), 0) == 0;
}

bool IsFormatTag(const uint8_t* tag) { return std::memcmp(tag, "fmt", 3) == 0; }
bool IsDataTag(const uint8_t* tag) { return std::memcmp(tag, "data", 4) == 0; }

bool Quitting() { return gSystem.QuitFlag.load() != 0; }

// Walks the chunks from byte 12 by their sizes, an odd size padded by one byte. 1 found the
// data chunk, 0 the file is refused, -1 the walk lost its way (the grid scan is tried).
int WalkChunks(SoundChannel* channel) {
  FileObject* file = &channel->file;
  uint64_t position = 12;
  for (;;) {
    if (Quitting()) return 0;
    uint8_t head[8];
    if (!SeekTo(file, position) || !ReadExact(file, head, 8)) return -1;
    ByteCursor in(head, 8);
    in.Skip(4);
    const uint32_t size = in.U32();
    if (IsDataTag(head)) {
      channel->dataBytes = size;
      channel->dataStart = static_cast<uint32_t>(position + 8);
      return 1;
    }
    if (IsFormatTag(head)) {
      // ParseWavFormat reads the size itself.
      if (!SeekTo(file, position + 4) || !ParseWavFormat(channel)) return 0;
    }
    position += 8 + static_cast<uint64_t>(size) + (size & 1);
    if (position >= file->size) return -1;
  }
}

// The 4-byte grid from byte 12: tags are recognised only where they fall on it.
int ScanGrid(SoundChannel* channel) {
  FileObject* file = &channel->file;
  if (!SeekTo(file, 12)) return 0;
  for (;;) {
    if (Quitting()) return 0;
    uint8_t tag[4];
    if (!ReadExact(file, tag, 4)) return 0;
    if (IsFormatTag(tag)) {
      if (!ParseWavFormat(channel)) return 0;
      continue;
    }
    if (IsDataTag(tag)) {
      uint8_t size[4];
      if (!ReadExact(file, size, 4)) return 0;
      const int32_t at = file->tell(file);
      if (at < 0) return 0;
      channel->dataBytes = ByteCursor(size, 4).U32();
      channel->dataStart = static_cast<uint32_t>(at);
      return 1;
    }
    const int32_t at = file->tell(file);
    if (at < 0 || static_cast<uint32_t>(at) > file->size) return 0;
  }
}

}  // namespace

int ParseWavFormat(SoundChannel* channel) {
  FileObject* file = &channel->file;
  uint8_t raw[16];
  if (!ReadExact(file, raw, 4)) return 0;
  const uint32_t size = ByteCursor(raw, 4).U32();
  channel->format = SoundFormat{};
  // A record shorter than the PCM one cannot describe data the buffers play.
  if (size < 16 || !ReadExact(file, raw, 16)) return 0;
  ByteCursor in(raw, 16);
  SoundFormat f;
  f.formatTag = in.U16();
  f.channels = in.U16();
  f.samplesPerSec = in.U32();
  f.avgBytesPerSec = in.U32();
  f.blockAlign = in.U16();
  f.bitsPerSample = in.U16();
  if (f.formatTag == kWaveFormatExtensible) {
    channel->sourceReady = kWaveFormatExtensible;
    return 0;
  }
  // Longer records (an 18-byte one with its extra size, for example) keep their first 16
  // bytes; the rest of the chunk and its pad byte are skipped so the next tag is found.
  const int32_t at = file->tell(file);
  const uint64_t skip = static_cast<uint64_t>(size - 16) + (size & 1);
  if (at < 0 || !SeekTo(file, static_cast<uint64_t>(at) + skip)) return 0;
  channel->format = f;
  channel->sourceReady = 1;
  return 1;
}

int ParseWavHeader(SoundChannel* channel) {
  FileObject* file = &channel->file;
  uint8_t head[12];
  if (!SeekTo(file, 0) || !ReadExact(file, head, 12)) return 0;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return 0;
  int found = WalkChunks(channel);
  if (found < 0) {
    channel->format = SoundFormat{};
    channel->sourceReady = 0;
    found = ScanGrid(channel);
  }
  if (found != 1) return 0;
  channel->sourceSeek = WavSeek;
  channel->sourceClose = ReturnOne;
  channel->sourceRead = WavRead;
  return 1;
}

uint32_t WavRead(SoundChannel* channel, void* destination, uint32_t count) {
  if (channel->sourceReady != 1 || count == 0) return 0;
  return channel->file.read(&channel->file, destination, 1, count);
}

int WavSeek(SoundChannel* channel, uint32_t position) {
  SeekTo(&channel->file, position);
  return 1;
}

int ReturnOne(SoundChannel*) { return 1; }
