// Whole-file reading and writing for tvstool's commands (host paths as given on the command
// line; the tool is not bound by the engine's write policy).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_convert.h"

// An entry name (Shift-JIS) as UTF-8 for the terminal, with control bytes written as \xNN so
// a hostile name cannot move the cursor, clear the screen or fake further lines.
inline std::string PrintableName(const char* sjis) {
  std::string out;
  for (const unsigned char c : plat::SjisToUtf8(sjis)) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline bool ReadHostFile(const char* path, std::vector<unsigned char>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  out->clear();
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

inline bool WriteHostFile(const char* path, const void* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}
