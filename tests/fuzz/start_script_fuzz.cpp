// The start-script check over arbitrary bytes as a loaded file holds them (zero bytes behind
// the text): it must end, and never read outside the bytes and their terminator.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/script_vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX - 1) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  ScriptHasMainBlock(text.data(), static_cast<unsigned>(size));
  return 0;
}
