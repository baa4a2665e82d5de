#include "platform/archive_files.h"

#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/text_convert.h"

namespace plat {

std::string FullEnginePath(const char* enginePath) {
  if (!enginePath || !*enginePath) return {};
  const std::string host = HostPath(enginePath);
  char* resolved = ::realpath(host.c_str(), nullptr);
  if (!resolved) return {};
  const std::string utf8 = resolved;
  std::free(resolved);
  std::string sjis = Utf8ToSjis(utf8);
  // A character Shift-JIS cannot hold comes out as '?', which names another file.
  if (SjisToUtf8(sjis) != utf8) return {};
  return sjis;
}

}  // namespace plat
