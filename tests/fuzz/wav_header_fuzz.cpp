// The WAV source as a channel reaches it: the bytes become a loose file, the file object
// opens it, the header parse walks its chunks (or the 4-byte grid), and an accepted file is
// read through the source's read slot from its data start to the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "foundation/locks.h"
#include "media/media_services.h"
#include "media/sound_sources.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool Prepare() {
  if (EnterScratchFolder("wav").empty()) return false;
  return InitThreadsAndLocks() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  std::FILE* f = std::fopen("sound.wav", "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto channel = std::make_unique<SoundChannel>();
  if (OpenFile(&channel->file, "sound.wav") != 1 || channel->file.open(&channel->file) != 1) return 0;
  if (ParseWavHeader(channel.get())) {
    uint8_t piece[4096];
    channel->sourceSeek(channel.get(), channel->dataStart);
    uint32_t total = 0;
    for (uint32_t n; (n = channel->sourceRead(channel.get(), piece, sizeof piece)) > 0 && total < (1u << 20);)
      total += n;
    channel->sourceClose(channel.get());
  }
  channel->file.release(&channel->file);
  return 0;
}
