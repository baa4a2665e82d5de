// Ogg Vorbis sources: libvorbisfile reads the channel's FileObject through the callbacks
// below and decodes to 16-bit little-endian signed PCM.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <new>

#include "media/media_services.h"
#include "media/sound_sources.h"

namespace {

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* source) {
  FileObject* file = static_cast<FileObject*>(source);
  if (size == 0 || count == 0) return 0;
  // The file reads at most 32-bit counts of whole elements.
  const size_t most = 0x7FFFFFFF / size;
  return file->read(file, buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(std::min(count, most)));
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
  FileObject* file = static_cast<FileObject*>(source);
  // The file's positions are 32-bit; a larger offset cannot lie inside it.
  if (offset > 0x7FFFFFFF || offset < -0x7FFFFFFF) return -1;
  return file->seek(file, static_cast<int32_t>(offset), origin);
}

int OggCloseCallback(void* source) {
  FileObject* file = static_cast<FileObject*>(source);
  return file->close(file);
}

long OggTellCallback(void* source) {
  FileObject* file = static_cast<FileObject*>(source);
  return file->tell(file);
}

const ov_callbacks OggStreamCallbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};

}  // namespace

int OpenOggStream(SoundChannel* channel) {
  FileObject* file = &channel->file;
  if (file->seek(file, 0, 0) != 0) return 0;
  OggVorbis_File* vf = new (std::nothrow) OggVorbis_File{};
  if (!vf) return 0;
  // On failure the library leaves the file open (the callbacks' close is not called).
  if (ov_open_callbacks(file, vf, nullptr, 0, OggStreamCallbacks) < 0) {
    delete vf;
    return 0;
  }
  const vorbis_info* info = ov_seekable(vf) ? ov_info(vf, -1) : nullptr;
  const ogg_int64_t total = info ? ov_pcm_total(vf, -1) : -1;
  const uint64_t frameBytes = info ? static_cast<uint64_t>(info->channels) * 2 : 0;
  // Streams that cannot seek are not played, and data that a 32-bit size cannot hold neither.
  if (!info || info->channels < 1 || info->channels > 0xFFFF || info->rate <= 0 || total < 0 ||
      static_cast<uint64_t>(total) * frameBytes > 0xFFFFFFFFull) {
    // The file stays open for the WAV parser: the decoder lets go of it without closing it.
    vf->datasource = nullptr;
    ov_clear(vf);
    delete vf;
    return 0;
  }
  channel->decoder = vf;
  SoundFormat& f = channel->format;
  f = SoundFormat{};
  f.formatTag = plat::kAudioFormatPcm;
  f.channels = static_cast<uint16_t>(info->channels);
  f.samplesPerSec = static_cast<uint32_t>(info->rate);
  f.bitsPerSample = 16;
  f.blockAlign = static_cast<uint16_t>(f.channels * 2);
  f.avgBytesPerSec = static_cast<uint32_t>(f.channels * static_cast<uint64_t>(f.samplesPerSec) * 2);
  channel->dataBytes = static_cast<uint32_t>(static_cast<uint64_t>(total) * frameBytes);
  channel->sourceReady = 1;
  channel->dataStart = static_cast<uint32_t>(ov_pcm_tell(vf));
  channel->sourceSeek = OggSeek;
  channel->sourceClose = OggClose;
  channel->sourceRead = OggRead;
  ov_pcm_seek(vf, 0);
  return 1;
}

uint32_t OggRead(SoundChannel* channel, void* destination, uint32_t count) {
  if (!channel->decoder) return 0;
  char* out = static_cast<char*>(destination);
  uint32_t remaining = count;
  while (remaining > 0) {
    int bitstream = 0;
    const long got = ov_read(channel->decoder, out, static_cast<int>(std::min<uint32_t>(4096, remaining)), 0, 2, 1,
                             &bitstream);
    if (got <= 0) break;
    out += got;
    remaining -= static_cast<uint32_t>(got);
  }
  return count - remaining;
}

int OggSeek(SoundChannel* channel, uint32_t position) {
  if (channel->decoder && channel->frameBytes) ov_pcm_seek(channel->decoder, position / channel->frameBytes);
  return 1;
}

int OggClose(SoundChannel* channel) {
  if (channel->decoder) ov_clear(channel->decoder);
  return 1;
}

void FreeOggDecoder(SoundChannel* channel) {
  delete channel->decoder;
  channel->decoder = nullptr;
}
