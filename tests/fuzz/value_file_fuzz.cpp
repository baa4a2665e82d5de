// Reads arbitrary bytes as value-file content into both tables.
#include <cstddef>
#include <cstdint>

#include "script/value_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  ReadGlobalVals(data, static_cast<uint32_t>(size));
  ReadLocalVals(data, static_cast<uint32_t>(size));
  return 0;
}
