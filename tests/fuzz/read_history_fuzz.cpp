// Reads arbitrary bytes as an unpacked read-text history; a list that is accepted must write
// back into an image that reads again into the same list.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory_block.h"
#include "script/read_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ReadReadHistoryImage(data, size)) {
    uint32_t first = 0;
    uint8_t* image = BuildReadHistoryImage(&first);
    if (image) {
      if (!ReadReadHistoryImage(image, first)) __builtin_trap();
      uint32_t second = 0;
      uint8_t* again = BuildReadHistoryImage(&second);
      if (!again || second != first || std::memcmp(image, again, first) != 0) __builtin_trap();
      FreeBlock(again);
      FreeBlock(image);
    }
  } else if (CountReadHistoryEntries() != 0) {
    __builtin_trap();  // a refused image leaves nothing behind
  }
  FreeReadHistory();
  return 0;
}
