// Expands arbitrary bytes as a packed block, under two keys.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/memory_block.h"
#include "foundation/packed_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cast below would cut a larger size down to its low 32 bits.
  if (size > UINT32_MAX) return 0;
  for (uint32_t key : {0u, 0x5Au}) {
    uint8_t* content = nullptr;
    uint32_t contentSize = 0;
    if (ExpandBlock(data, static_cast<uint32_t>(size), key, &content, &contentSize)) {
      // Reading the last byte exposes a contentSize larger than the block; empty content is
      // skipped because 0 - 1 would wrap.
      volatile uint8_t sink = contentSize ? content[contentSize - 1] : 0;
      (void)sink;
      FreeBlock(content);
    }
  }
  return 0;
}
