// A scratch game folder for fuzz targets that go through the file system: made under /tmp,
// made the working directory, and removed when the fuzzer exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder's path, or "" when it cannot be made. Call once (from the target's first run).
inline std::string EnterScratchFolder(const char* tag) {
  std::string pattern = std::string("/tmp/tvs-fuzz-") + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return {};
  static std::filesystem::path made;
  made = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return pattern;
}
