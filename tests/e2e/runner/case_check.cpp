/*
 * Checks what a played case left behind against what it should have left. Frames are decoded from
 * PNG and compared pixel by pixel; value listings are split into named records and matched by
 * name. Both comparisons return an empty string for a match and otherwise a sentence naming the
 * first difference. The listings come from running tvstool on the value files of a save folder,
 * and the system variables can be filtered out of such a text beforehand.
 */
#include "tests/e2e/runner/case_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "foundation/cpu_image.h"
#include "foundation/image_decoders.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace {

// Owns its image header from construction to destruction, so an early return in a comparison still
// frees it. Pixel expects coordinates inside the image and rows of four bytes per pixel without
// padding.
struct DecodedFrame {
  CpuImage* image = AllocImageHeader();
  ~DecodedFrame() { DestroyImage(&image); }
  uint32_t Pixel(int x, int y) const {
    const uint8_t* p = image->pixels + (static_cast<size_t>(y) * static_cast<size_t>(image->width) + x) * 4;
    // Blue is stored first and the fourth byte is ignored: bytes 10 20 30 (hex) give 0x302010.
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

// False for a file that cannot be opened, an empty one, a header that could not be allocated or
// data the decoder rejects.
bool Decode(const fs::path& path, DecodedFrame* frame) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return frame->image && !bytes.empty() && DecodePngFromMemory(bytes.data(), bytes.size(), frame->image) == 1;
}

std::string Colour(uint32_t rgb) {
  // Room for "#", six digits and the closing zero; the mask below keeps the value to six digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

// The largest difference of the three channels, not their sum: 0x102030 against 0x13202F differs
// by 3, 0 and 1, so the result is 3.
int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return most;
}

struct Variable {
  std::string kind, number, text, tag;
};

// "name TAB kind TAB number TAB text TAB tag" per line, in the file's order.
std::vector<std::pair<std::string, Variable>> ParseValues(const std::string& text) {
  std::vector<std::pair<std::string, Variable>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) f.push_back(line.substr(from, tab - from));
    // The last field has no tab after it, so the loop leaves it over.
    f.push_back(line.substr(from));
    // A short line is padded with empty fields and a long one cut, so the indexes 1 to 4 below
    // always exist.
    f.resize(5);
    out.push_back({f[0], {f[1], f[2], f[3], f[4]}});
  }
  return out;
}

// The engine's own variables ("#SYSTEM_...", "$SYSTEM_..."): many hold the machine, the date
// or the save folder, so they are compared only where a case expects them.
bool IsSystemVariable(const std::string& name) { return name.size() > 8 && name.compare(1, 7, "SYSTEM_") == 0; }

bool SameNumber(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  if (*endA || *endB) return false;
  // The margin is absolute up to 1 and relative above it: 2000000 and 2000000.001 count as equal,
  // since 0.001 is within 0.002.
  return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

std::string Describe(const Variable& v) {
  std::string s = v.kind == "text" ? "text \"" + v.text + "\"" : v.kind + " " + v.number;
  if (v.kind != "text" && !v.text.empty()) s += " with the text \"" + v.text + "\"";
  if (!v.tag.empty()) s += " tagged \"" + v.tag + "\"";
  return s;
}

}  // namespace

std::string CompareFrames(const fs::path& expected, const fs::path& actual, int tolerance) {
  DecodedFrame want, got;
  if (!Decode(expected, &want)) return "the expected frame " + expected.string() + " cannot be read";
  if (!Decode(actual, &got)) return "the actual frame " + actual.string() + " cannot be read";
  const CpuImage& w = *want.image;
  const CpuImage& g = *got.image;
  // Sizes must match first, because the loops below read both images at the same coordinates.
  if (w.width != g.width || w.height != g.height) {
    return "the frame is " + std::to_string(g.width) + " x " + std::to_string(g.height) + ", expected " +
           std::to_string(w.width) + " x " + std::to_string(w.height);
  }
  long differing = 0;
  std::string first;
  for (int y = 0; y < w.height; ++y) {
    for (int x = 0; x < w.width; ++x) {
      const uint32_t a = got.Pixel(x, y), e = want.Pixel(x, y);
      if (ChannelDistance(a, e) <= tolerance) continue;
      // Only the first difference is described, but the scan goes on to count the rest.
      if (differing++ == 0) {
        first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Colour(a) + ", expected " +
                Colour(e);
      }
    }
  }
  if (differing == 0) return "";
  return first + "; " + std::to_string(differing) + (differing == 1 ? " pixel differs" : " pixels differ") +
         " by more than " + std::to_string(tolerance);
}

std::string CompareValueTexts(const std::string& expected, const std::string& actual) {
  const auto want = ParseValues(expected);
  const auto got = ParseValues(actual);
  // If a name occurs twice, the map keeps its first line.
  std::map<std::string, Variable> byName(got.begin(), got.end());
  for (const auto& [name, e] : want) {
    const auto it = byName.find(name);
    if (it == byName.end()) return name + " is missing, expected " + Describe(e);
    const Variable& a = it->second;
    const bool same = a.kind == e.kind && SameNumber(a.number, e.number) && a.text == e.text && a.tag == e.tag;
    if (!same) return name + " is " + Describe(a) + ", expected " + Describe(e);
  }
  // The reverse pass finds variables that the expected text lacks, which the first loop cannot
  // see.
  for (const auto& [name, a] : got) {
    if (IsSystemVariable(name)) continue;
    const bool known = std::any_of(want.begin(), want.end(), [&](const auto& w) { return w.first == name; });
    if (!known) return name + " is " + Describe(a) + ", expected no such variable";
  }
  return "";
}

std::string WithoutSystemVariables(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // A line without a tab is taken whole as the name.
    if (!IsSystemVariable(line.substr(0, line.find('\t')))) kept += line + "\n";
  }
  return kept;
}

std::vector<ValueDump> DumpValueFiles(const std::vector<fs::path>& roots) {
  fs::path saveFolder;
  std::error_code ec;
  for (const fs::path& root : roots) {
    // An unreadable or absent root sets ec, which ends its walk without throwing; the search then
    // moves on to the next root.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory() && it->path().filename() == "common" && fs::exists(it->path() / "val.tvf")) {
        saveFolder = it->path().parent_path();
        break;
      }
    }
    if (!saveFolder.empty()) break;
    ec.clear();
  }
  std::vector<ValueDump> dumps;
  if (saveFolder.empty()) return dumps;
  for (auto it = fs::recursive_directory_iterator(saveFolder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename() != "val.tvf") continue;
    const ToolRun run = RunTvstool({"values", it->path().string()});
    if (run.exitCode != 0) continue;
    // For example, "common/val.tvf" below the save folder becomes "common/val.txt".
    fs::path name = fs::relative(it->path(), saveFolder);
    name.replace_extension(".txt");
    dumps.push_back({name.generic_string(), run.out});
  }
  // Directory iteration has no fixed order, so sorting makes the result repeatable.
  std::sort(dumps.begin(), dumps.end(), [](const ValueDump& a, const ValueDump& b) { return a.name < b.name; });
  return dumps;
}
