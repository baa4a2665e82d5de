#include "platform/text_convert.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>

namespace plat {
namespace {

// One descriptor per thread and direction: iconv descriptors carry state and are not safe to
// share.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

// How many bytes at p (n left) one replacement stands for. From Shift-JIS every bad byte is
// replaced on its own (a bad trail byte may be a good ASCII character). From UTF-8 a whole
// sequence is replaced at once: a well-formed character with no CP932 form, or the valid start
// of a cut one, gives one "?", not one per byte.
using ReplaceSpan = size_t (*)(const unsigned char* p, size_t n);

size_t OneByte(const unsigned char*, size_t) { return 1; }

// A byte that starts a two-byte Shift-JIS character.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

size_t Utf8Sequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t want = 1;
  if (c >= 0xC2 && c <= 0xDF) {
    want = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    want = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    want = 4;
  }
  size_t len = 1;
  while (len < want && len < n && (p[len] & 0xC0) == 0x80) ++len;
  return len;
}

std::string Convert(iconv_t cd, std::string_view in, const char* replacement, ReplaceSpan span) {
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    out.assign(in);
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a cut sequence at the end): replace one byte and go on.
      out.append(replacement);
      const size_t skip = span(reinterpret_cast<const unsigned char*>(src), srcLeft);
      src += skip;
      srcLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, dst - buffer);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  thread_local Converter c("UTF-8", "CP932");
  return Convert(c.cd, sjis, "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToSjis(std::string_view utf8) {
  thread_local Converter c("CP932", "UTF-8");
  return Convert(c.cd, utf8, "?", Utf8Sequence);
}

char32_t SjisCodeToUnicode(uint32_t code) {
  constexpr char32_t kNone = 0xFFFD;
  char bytes[2];
  size_t length = 1;
  if (code <= 0xFF) {
    bytes[0] = static_cast<char>(code);
  } else if (code <= 0xFFFF && IsLead(static_cast<unsigned char>(code >> 8))) {
    bytes[0] = static_cast<char>(code >> 8);
    bytes[1] = static_cast<char>(code & 0xFF);
    length = 2;
  } else {
    return kNone;
  }
  const std::string utf8 = SjisToUtf8(std::string_view(bytes, length));
  // Exactly one UTF-8 sequence, else the bytes were not one character (a trail byte that is
  // none gives two characters or a replacement).
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  if (n == 1) return u[0];
  if (n == 2 && (u[0] & 0xE0) == 0xC0) return (char32_t(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
  if (n == 3 && (u[0] & 0xF0) == 0xE0) {
    return (char32_t(u[0] & 0x0F) << 12) | (char32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  }
  return kNone;
}

size_t SjisPrefixLength(std::string_view sjis, size_t maxBytes) {
  size_t n = 0;
  while (n < sjis.size()) {
    const size_t width =
        IsLead(static_cast<unsigned char>(sjis[n])) && n + 1 < sjis.size() ? 2 : 1;
    if (n + width > maxBytes) break;
    n += width;
  }
  return n;
}

}  // namespace plat
