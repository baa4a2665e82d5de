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

std::string Convert(iconv_t cd, std::string_view in, const char* replacement) {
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
      ++src;
      --srcLeft;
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
  return Convert(c.cd, sjis, "\xEF\xBF\xBD");
}

std::string Utf8ToSjis(std::string_view utf8) {
  thread_local Converter c("CP932", "UTF-8");
  return Convert(c.cd, utf8, "?");
}

}  // namespace plat
