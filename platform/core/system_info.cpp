/*
 * Builds short descriptions of the operating system, processor, memory and display adapter from
 * uname, sysconf, /proc, /etc and /sys. Each helper falls back to an "Unknown" text when its
 * source gives nothing, so a missing file never stops the rest. The texts are put together as
 * UTF-8 and converted to Shift-JIS only at the end.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text_convert.h"

namespace plat {
namespace {

std::string Trim(std::string s) {
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

std::string ReadFirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return Trim(line);
}

// The value of "key<TAB>: value" or "key=value" lines, first match.
std::string FindValue(const char* path, const std::string& key, char separator) {
  // A file that cannot be opened ends the loop at once and gives the same empty result as a
  // missing key.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first separator only, so later ones stay in the value. Both halves are
    // trimmed, which removes the tabs that pad keys in /proc/cpuinfo.
    const size_t at = line.find(separator);
    if (at == std::string::npos) continue;
    if (Trim(line.substr(0, at)) != key) continue;
    std::string value = Trim(line.substr(at + 1));
    // Quotes go only as a pair; the size check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

std::string OsText() {
  std::string text;
  struct utsname u{};
  if (uname(&u) == 0) text = std::string(u.sysname) + " " + u.release;
  const std::string pretty = FindValue("/etc/os-release", "PRETTY_NAME", '=');
  if (!pretty.empty()) text = text.empty() ? pretty : text + " (" + pretty + ")";
  return text.empty() ? "Unknown operating system" : text;
}

std::string CpuText() {
  std::string model = FindValue("/proc/cpuinfo", "model name", ':');
  if (model.empty()) model = FindValue("/proc/cpuinfo", "Model", ':');  // some ARM kernels
  if (model.empty()) model = "Unknown processor";
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 1) model += " (" + std::to_string(count) + " CPUs)";
  return model;
}

std::string MemoryText() {
  const std::string total = FindValue("/proc/meminfo", "MemTotal", ':');  // "24680464 kB"
  std::istringstream in(total);
  unsigned long long kib = 0;
  // Extraction stops at the blank before "kB". The division rounds down: 24680464 / 1024 gives
  // "24102MB RAM".
  if (!(in >> kib) || kib == 0) return "Unknown memory";
  return std::to_string(kib / 1024) + "MB RAM";
}

std::string VideoText() {
  std::error_code ec;
  const std::filesystem::path drm("/sys/class/drm");
  // Looks at card0 to card7 and describes the first that has a device entry; further adapters are
  // not reported.
  for (int i = 0; i < 8; ++i) {
    const std::filesystem::path device = drm / ("card" + std::to_string(i)) / "device";
    if (!std::filesystem::exists(device, ec)) continue;
    std::string vendor = ReadFirstLine(device / "vendor");   // "0x8086"
    std::string product = ReadFirstLine(device / "device");
    std::string driver;
    // The driver entry is a link whose last path component is the driver's name. When it cannot be
    // read, the generic text below stands in.
    const std::filesystem::path link = std::filesystem::read_symlink(device / "driver", ec);
    if (!ec) driver = link.filename().string();
    if (vendor.rfind("0x", 0) == 0) vendor.erase(0, 2);
    if (product.rfind("0x", 0) == 0) product.erase(0, 2);
    std::string text = driver.empty() ? "Display adapter" : driver;
    // With driver i915, vendor 0x8086 and device 0x1234 this gives "i915 (8086:1234)". The ids
    // appear only when both were read.
    if (!vendor.empty() && !product.empty()) text += " (" + vendor + ":" + product + ")";
    return text;
  }
  return "Unknown display adapter";
}

}  // namespace

SystemInfoTexts ReadSystemInfoTexts() {
  SystemInfoTexts t;
  t.os = Utf8ToSjis(OsText());
  t.cpu = Utf8ToSjis(CpuText());
  t.memory = Utf8ToSjis(MemoryText());
  t.video = Utf8ToSjis(VideoText());
  // A fixed text; nothing is queried for it.
  t.directX = "DirectX 9.0c";
  return t;
}

}  // namespace plat
