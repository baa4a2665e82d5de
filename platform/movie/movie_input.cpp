#include "platform/movie/movie_input.h"

#include <cerrno>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/files.h"

namespace plat::movie {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const size_t n = ReadStream(static_cast<Stream*>(opaque), buffer, 1, static_cast<size_t>(size));
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  Stream* s = static_cast<Stream*>(opaque);
  if (whence & AVSEEK_SIZE) return StreamSize(s);
  whence &= ~AVSEEK_FORCE;
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
  if (origin < 0 || SeekStream(s, offset, origin) != 0) return AVERROR(EIO);
  return TellStream(s);
}

// A demuxer that wants a second file (a reference inside the container) gets none.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

void FreeIo(AVIOContext** io) {
  if (!*io) return;
  CloseStream(static_cast<Stream*>((*io)->opaque));
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

}  // namespace

AVFormatContext* OpenMovieInput(const char* name) {
  // The framework's notes on every file it reads would flood the game's output; only its
  // errors are kept.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  Stream* file = OpenGameFile(name);
  if (!file) return nullptr;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, file, ReadPacket, nullptr, Seek)
                           : nullptr;
  if (!io) {
    av_free(buffer);
    CloseStream(file);
    return nullptr;
  }
  AVFormatContext* input = avformat_alloc_context();
  if (!input) {
    FreeIo(&io);
    return nullptr;
  }
  input->pb = io;
  input->flags |= AVFMT_FLAG_CUSTOM_IO;
  input->io_open = RefuseOpen;
  // No protocol is ever needed: every byte comes through io.
  input->protocol_whitelist = av_strdup("none");
  input->format_whitelist = av_strdup(kMovieFormats);
  if (!input->protocol_whitelist || !input->format_whitelist) {
    avformat_free_context(input);
    FreeIo(&io);
    return nullptr;
  }
  // On failure avformat_open_input frees the context but leaves a custom io to its owner.
  if (avformat_open_input(&input, "", nullptr, nullptr) < 0) {
    FreeIo(&io);
    return nullptr;
  }
  if (avformat_find_stream_info(input, nullptr) < 0) {
    CloseMovieInput(input);
    return nullptr;
  }
  return input;
}

void CloseMovieInput(AVFormatContext* input) {
  if (!input) return;
  AVIOContext* io = input->pb;
  avformat_close_input(&input);
  FreeIo(&io);
}

}  // namespace plat::movie
