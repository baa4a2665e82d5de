// Fuzz target for the INI reader: the input is a settings text; a few sections and keys are
// looked up in every mode and with output sizes around the value limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ini_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes the text with its size: no NUL is appended, so a read past the end shows.
  std::vector<char> text(data, data + size);
  const char* bytes = text.empty() ? nullptr : text.data();
  static const char* const kSections[] = {"a", "\x83\x74\x83\x48\x83\x93\x83\x67", "s"};
  static const char* const kKeys[] = {"k", "face", "name", "load"};
  static const size_t kSizes[] = {1, 4, 16, 511, 512};
  static char out[600];
  for (const char* section : kSections) {
    for (const char* key : kKeys) {
      for (size_t outSize : kSizes) {
        IniGetValue(bytes, text.size(), section, key, out, outSize, IniModeText);
        if (IniGetValue(bytes, text.size(), section, key, out, outSize, IniModeNumber) == 1 && outSize == 4) {
          int32_t n;
          std::memcpy(&n, out, sizeof n);
          (void)n;
        }
      }
    }
  }
  return 0;
}
