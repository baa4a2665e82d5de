// The Shift-JIS routines and the path normalisers over arbitrary text: the first byte picks
// a field limit, the rest is the text (cut at its first zero byte for the routines that take
// a terminated text, whole for the ones that take a size).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/bounded_text.h"
#include "foundation/sjis_text.h"
#include "foundation/system_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = data[0] % 40 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  // Sized stepping: every step moves forward and stays inside.
  for (const char* p = bytes; p < bytes + length;) {
    const char* next = SjisNextCharWithin(p, bytes + length);
    if (next <= p || next > bytes + length) __builtin_trap();
    p = next;
  }

  std::string text(bytes, length);
  text.resize(std::strlen(text.c_str()));
  const char* t = text.c_str();
  for (const char* p = t; *p; p = SjisNextChar(p)) (void)SjisCharCode(p);
  SjisCharCount(t);
  StrEqual(t, "abc");
  IsNumberString(t);
  StringByteSum(t);
  SjisBlankWidth(t);
  for (const char* p = t; *p;) {
    if (!SkipComment(&p)) p = SjisNextChar(p);
  }
  FindClosingBrace(t);
  uint32_t colour = 0, alpha = 0;
  ParseColor(t, &colour, &alpha);
  ParseHexOrColorName(t);
  IsSafeResourcePath(t);
  IsSafeScriptName(t);

  std::vector<char> field(limit);
  CopyTextBounded(field.data(), field.size(), t);
  CopyTextBoundedN(field.data(), field.size(), bytes, length);
  GetFileNamePart(t, field.data(), field.size());

  std::string upper = text, lower = text, archivePath = text;
  SjisToUpper(upper.data());
  SjisToLower(lower.data());
  const size_t start = NormaliseArchivePath(archivePath.data());
  if (start > archivePath.size()) __builtin_trap();
  EntryNameHash(archivePath.c_str());
  return 0;
}
