#include "platform/user_folders.h"

#include <sys/stat.h>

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

}  // namespace plat
