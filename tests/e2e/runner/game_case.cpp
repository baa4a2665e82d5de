/*
 * Turns a case folder into a GameCase. ReadGameCase takes the settings from case.ini, then passes
 * the lines of the optional input.txt and frames.txt through ForEachLine, which drops comments and
 * blanks and keeps the line numbers for messages. Each input line goes to ParseInputLine, which
 * splits it into words and builds one event with the number and key parsers. The first fault stops
 * the reading, and the caller's output is assigned only when everything has parsed.
 */
#include "tests/e2e/runner/game_case.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/ini_reader.h"
#include "platform/messages.h"

namespace fs = std::filesystem;

namespace {

struct NamedKey {
  const char* name;
  uint32_t vk;
};

// Matched exactly, including case. Letters, digits and F1 to F12 are not listed because ParseKey
// computes them.
constexpr NamedKey kKeys[] = {
    {"Return", plat::kVkReturn}, {"Space", plat::kVkSpace},   {"Escape", plat::kVkEscape},
    {"Tab", plat::kVkTab},       {"Up", plat::kVkUp},         {"Down", plat::kVkDown},
    {"Left", plat::kVkLeft},     {"Right", plat::kVkRight},   {"PageUp", plat::kVkPrior},
    {"PageDown", plat::kVkNext}, {"Home", plat::kVkHome},     {"End", plat::kVkEnd},
    {"Control", plat::kVkControl}, {"Shift", plat::kVkShift},
};

// Accepts a word only if all of it is a decimal number within low..high; *out is untouched on
// failure. An overflowing number comes back from strtol as the limit of long, which the narrower
// ranges used here refuse.
bool ParseNumber(const std::string& word, long low, long high, long* out) {
  // strtol reads an empty word as 0 with nothing left over, which would pass wherever 0 is in
  // range.
  if (word.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// The order of the tests decides what a word means: "5" is the digit key, code 53, while "05"
// falls through to the last test and gives virtual key 5.
bool ParseKey(const std::string& word, uint32_t* vk) {
  for (const NamedKey& k : kKeys) {
    if (word == k.name) return *vk = k.vk, true;
  }
  if (word.size() == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9'))) {
    return *vk = static_cast<uint32_t>(word[0]), true;
  }
  long n = 0;
  if (word.size() >= 2 && word[0] == 'F' && ParseNumber(word.substr(1), 1, 12, &n)) {
    // "F5" gives n = 5, so kVkF1 + 4. "F13" is out of range here and then fails as a plain number
    // too.
    return *vk = plat::kVkF1 + static_cast<uint32_t>(n - 1), true;
  }
  if (ParseNumber(word, 1, 254, &n)) return *vk = static_cast<uint32_t>(n), true;
  return false;
}

std::string StripComment(const std::string& line) {
  // Without a '#', find gives npos and substr keeps the whole line. The loop below also removes
  // the '\r' of CRLF files, which are read in binary mode.
  std::string s = line.substr(0, line.find('#'));
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ReadText(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Calls each(line number, line) for every line of an optional file that is not blank or a
// comment; stops at the first false.
template <typename Each>
bool ForEachLine(const fs::path& path, Each each) {
  // A file that cannot be opened yields no lines, so the result is true and the file is optional.
  std::ifstream in(path, std::ios::binary);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before the skip, so blank and comment lines keep the numbers in step with an
    // editor's.
    ++number;
    const std::string s = StripComment(line);
    if (Words(s).empty()) continue;
    if (!each(number, s)) return false;
  }
  return true;
}

}  // namespace

bool ParseInputLine(const std::string& line, InputEvent* event, std::string* error) {
  std::vector<std::string> w = Words(StripComment(line));
  InputEvent e;
  e.text = StripComment(line);
  // i is the next unread word. In "wait 100 click 400 300" it is 2 after the time and 3 after
  // "click", leaving args = 2.
  size_t i = 0;
  if (i < w.size() && (w[i] == "at" || w[i] == "wait")) {
    long ms = 0;
    if (i + 1 >= w.size() || !ParseNumber(w[i + 1], 0, 3600000, &ms)) {
      *error = "\"" + w[i] + "\" needs a time in ms";
      return false;
    }
    e.when = w[i] == "at" ? InputEvent::When::At : InputEvent::When::OnWait;
    e.ms = static_cast<uint32_t>(ms);
    i += 2;
  }
  if (i >= w.size()) {
    *error = "no event";
    return false;
  }
  const std::string what = w[i++];
  const size_t args = w.size() - i;
  auto point = [&](InputEvent::Kind kind) {
    long x = 0, y = 0;
    // The count is tested first, so w[i] and w[i + 1] are read only when both exist.
    if (args != 2 || !ParseNumber(w[i], -32768, 32767, &x) || !ParseNumber(w[i + 1], -32768, 32767, &y)) {
      *error = "\"" + what + "\" needs a client x and y";
      return false;
    }
    e.kind = kind;
    e.x = static_cast<int>(x);
    e.y = static_cast<int>(y);
    return true;
  };
  bool ok = false;
  if (what == "click") {
    ok = point(InputEvent::Kind::Click);
  } else if (what == "rclick") {
    ok = point(InputEvent::Kind::RightClick);
  } else if (what == "move") {
    ok = point(InputEvent::Kind::Move);
  } else if (what == "key") {
    e.kind = InputEvent::Kind::Key;
    ok = args == 1 && ParseKey(w[i], &e.key);
    if (!ok) *error = "\"key\" needs one key name or number";
  } else if (what == "wheel") {
    long n = 0;
    e.kind = InputEvent::Kind::Wheel;
    ok = args == 1 && ParseNumber(w[i], -100, 100, &n) && n != 0;
    e.notches = static_cast<int>(n);
    if (!ok) *error = "\"wheel\" needs a number of notches other than 0";
  } else if (what == "close") {
    e.kind = InputEvent::Kind::Close;
    ok = args == 0;
    if (!ok) *error = "\"close\" takes nothing";
  } else {
    *error = "unknown event \"" + what + "\"";
  }
  if (ok) *event = e;
  return ok;
}

bool ReadGameCase(const fs::path& folder, GameCase* out, std::string* error) {
  GameCase c;
  c.folder = folder.lexically_normal();
  // A trailing slash leaves an empty filename, which would make the case name empty.
  if (c.folder.filename().empty()) c.folder = c.folder.parent_path();  // "cases/name/"
  c.name = c.folder.filename().string();

  std::string ini;
  if (!ReadText(c.folder / "case.ini", &ini)) {
    *error = (c.folder / "case.ini").string() + ": cannot be read";
    return false;
  }
  char text[IniValueLimit + 1];
  std::string game = "game";
  if (IniGetValue(ini.c_str(), "case", "game", text, sizeof text, IniModeText)) game = text;
  int32_t n = 0;
  // For the demo c.game stays empty, which main takes as the cue to copy the built demo.
  const bool demo = IniGetValue(ini.c_str(), "case", "built_demo", &n, sizeof n, IniModeNumber) && n == 1;
  if (!demo) c.game = c.folder / game;
  // A missing or unusable value leaves the default from GameCase standing. The bounds differ: 0 is
  // refused for time_limit and settle but accepted for tolerance, and exit_code may be negative.
  if (IniGetValue(ini.c_str(), "case", "time_limit", &n, sizeof n, IniModeNumber) && n > 0) c.timeLimitMs = uint32_t(n);
  if (IniGetValue(ini.c_str(), "case", "exit_code", &n, sizeof n, IniModeNumber)) c.exitCode = n;
  if (IniGetValue(ini.c_str(), "case", "tolerance", &n, sizeof n, IniModeNumber) && n >= 0) c.tolerance = n;
  if (IniGetValue(ini.c_str(), "case", "settle", &n, sizeof n, IniModeNumber) && n > 0) c.settleMs = uint32_t(n);
  if (!demo && !fs::is_directory(c.game)) {
    *error = (c.folder / "case.ini").string() + ": the game folder " + c.game.string() + " does not exist";
    return false;
  }

  const fs::path input = c.folder / "input.txt";
  if (!ForEachLine(input, [&](int line, const std::string& s) {
        InputEvent e;
        std::string why;
        if (!ParseInputLine(s, &e, &why)) {
          *error = input.string() + ":" + std::to_string(line) + ": " + why;
          return false;
        }
        // The log names a delivered event by this number, and CheckOutcome matches on it to find
        // input that never arrived.
        e.line = line;
        c.events.push_back(e);
        return true;
      })) {
    return false;
  }

  const fs::path frames = c.folder / "frames.txt";
  if (!ForEachLine(frames, [&](int line, const std::string& s) {
        const std::vector<std::string> w = Words(s);
        long ms = 0;
        // The name becomes NAME.png in the frames folder, so separators are refused. The "wait-"
        // prefix belongs to frames taken when the game waits for input; even "wait-room" is
        // refused.
        const bool named = w.size() == 2 && w[0].find_first_of("/\\.") == std::string::npos &&
                           w[0].rfind("wait-", 0) != 0;
        if (!named || !ParseNumber(w[1], 0, 3600000, &ms)) {
          *error = frames.string() + ":" + std::to_string(line) +
                   ": a frame moment is \"NAME MS\", the name without '/', '\\' or '.' and not wait-N";
          return false;
        }
        // Two moments with one name would share one NAME.png.
        for (const FrameMoment& m : c.moments) {
          if (m.name == w[0]) {
            *error = frames.string() + ":" + std::to_string(line) + ": a second frame named " + w[0];
            return false;
          }
        }
        c.moments.push_back({w[0], static_cast<uint32_t>(ms)});
        return true;
      })) {
    return false;
  }
  *out = std::move(c);
  return true;
}
