#include "platform/user_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/text_convert.h"

namespace plat {
namespace {

bool IsFolder(const std::string& utf8) {
  struct stat st;
  return stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The engine keeps the folder in Shift-JIS; a name that does not survive the round trip would
// later name another folder, so it counts as unknown.
std::string ToEngineText(const std::string& utf8) {
  std::string sjis = Utf8ToSjis(utf8);
  return SjisToUtf8(sjis) == utf8 ? sjis : std::string();
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return (home && *home == '/') ? TrimSlashes(home) : std::string();
}

}  // namespace

std::string ApplicationDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are ignored, as the XDG rules ask.
  if (xdg && *xdg == '/') return ToEngineText(TrimSlashes(xdg));
  const std::string home = Home();
  return home.empty() ? std::string() : ToEngineText(home + "/.local/share");
}

std::string DocumentsFolder() {
  const std::string home = Home();
  if (home.empty()) return std::string();
  const std::string documents = home + "/Documents";
  return ToEngineText(IsFolder(documents) ? documents : home);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  // After the conversion a 0x5C byte is a real backslash: UTF-8 never uses it inside a
  // character, unlike the trail bytes of Shift-JIS.
  std::string utf8 = SjisToUtf8(path);
  for (char& c : utf8) {
    if (c == '\\') c = '/';
  }
  for (size_t i = 1; i <= utf8.size(); ++i) {
    if (i < utf8.size() && utf8[i] != '/') continue;
    const std::string part = utf8.substr(0, i);
    if (part.back() == '/') continue;
    // A folder that exists may still refuse mkdir (no write right in its parent): go on.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST && !IsFolder(part)) return false;
  }
  return IsFolder(utf8);
}

}  // namespace plat
