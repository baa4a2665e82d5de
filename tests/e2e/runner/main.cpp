// tvs_e2e_case CASE OUT [--accept]: plays one whole-game case (a folder under tests/e2e/cases/,
// see game_case.h) on the headless backend and compares what it left with what the case
// expects. Every difference is one line naming the case, the moment and the first differing
// value; the program exits 1 when there is any. OUT keeps what the play left: log.txt, the
// frames (beside a copy of every expected frame that differs) and the value dumps.
//
// With --accept the actual frames and value dumps become the case's expected ones instead of
// being compared (for output that has been looked at and found right); a hang, a crash or a
// wrong exit code still fails.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/game_process.h"
#include "tests/e2e/runner/case_check.h"
#include "tests/e2e/runner/case_play.h"
#include "tests/e2e/runner/game_case.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Ordinal(int n) {
  const int tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

bool IsWaitFrame(const std::string& name, int* n) {
  if (name.rfind("wait-", 0) != 0) return false;
  *n = std::atoi(name.c_str() + 5);
  return *n > 0;
}

std::string DescribeFrameMoment(const GameCase& c, const std::string& name) {
  int n = 0;
  if (IsWaitFrame(name, &n)) return "at frame " + name + " (the game's " + Ordinal(n) + " wait for input)";
  for (const FrameMoment& m : c.moments) {
    if (m.name == name) return "at frame " + name + " (" + std::to_string(m.ms) + " ms after the start)";
  }
  return "at frame " + name;
}

std::set<std::string> FilesWithExtension(const fs::path& folder, const std::string& extension, bool recursive) {
  std::set<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  if (recursive) {
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file() && e.path().extension() == extension) names.insert(fs::relative(e.path(), folder).generic_string());
    }
  } else {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file() && e.path().extension() == extension) names.insert(e.path().filename().string());
    }
  }
  return names;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class Report {
 public:
  explicit Report(const std::string& name) : name_(name) {}
  void Fail(const std::string& moment, const std::string& what) {
    lines_.push_back("case " + name_ + ", " + moment + ": " + what);
  }
  bool empty() const { return lines_.empty(); }
  void Print() const {
    for (const std::string& l : lines_) std::printf("%s\n", l.c_str());
  }

 private:
  std::string name_;
  std::vector<std::string> lines_;
};

// The outcome of the play itself: a hang, a crash, a wrong exit code and input that never
// reached the game. True when the play ended on its own (what it left is worth comparing).
bool CheckOutcome(const GameCase& c, const PlayOutcome& o, const std::vector<std::string>& log, Report* report) {
  const std::string last = log.empty() ? "nothing" : "\"" + log.back() + "\"";
  switch (o.end) {
    case PlayOutcome::End::NotStarted:
      report->Fail("at the start", "the game could not be started");
      return false;
    case PlayOutcome::End::Hung:
      report->Fail("at the time limit", "hang: the game did not end within " + std::to_string(c.timeLimitMs) +
                                            " ms; the last thing the runner saw was " + last);
      break;
    case PlayOutcome::End::Crashed:
      report->Fail("after " + std::to_string(o.elapsedMs) + " ms",
                   "crash: the game was ended by signal " + std::to_string(o.signal) + " (" +
                       strsignal(o.signal) + "); the last thing the runner saw was " + last);
      break;
    case PlayOutcome::End::Exited:
      if (o.exitCode != c.exitCode) {
        report->Fail("at the end", "the game ended with exit code " + std::to_string(o.exitCode) + ", expected " +
                                       std::to_string(c.exitCode) + "; the last thing the runner saw was " + last);
      }
      break;
  }
  std::set<int> delivered;
  for (const std::string& line : log) {
    unsigned ms = 0;
    int event = 0;
    char tail[16] = {};
    if (std::sscanf(line.c_str(), "%u event %d %15s", &ms, &event, tail) == 3 && std::strcmp(tail, "delivered") == 0) {
      delivered.insert(event);
    }
  }
  for (const InputEvent& e : c.events) {
    if (delivered.count(e.line)) continue;
    report->Fail("at the end", "input.txt:" + std::to_string(e.line) + " (" + e.text + ") never reached the game");
    break;
  }
  return o.end == PlayOutcome::End::Exited;
}

void CheckFrames(const GameCase& c, const fs::path& frames, const std::vector<std::string>& log, bool accept,
                 Report* report) {
  const std::set<std::string> actual = FilesWithExtension(frames, ".png", false);
  const fs::path expectedFolder = c.expectedFolder();
  if (accept) {
    for (const std::string& name : FilesWithExtension(expectedFolder, ".png", false)) fs::remove(expectedFolder / name);
    fs::create_directories(expectedFolder);
    for (const std::string& name : actual) fs::copy_file(frames / name, expectedFolder / name);
    return;
  }
  int waits = 0;
  for (const std::string& line : log) {
    unsigned ms = 0;
    int n = 0;
    if (std::sscanf(line.c_str(), "%u wait %d", &ms, &n) == 2) waits = n;
  }
  const std::set<std::string> expected = FilesWithExtension(expectedFolder, ".png", false);
  for (const std::string& file : expected) {
    const std::string name = fs::path(file).stem().string();
    const std::string moment = DescribeFrameMoment(c, name);
    if (!actual.count(file)) {
      int n = 0;
      std::string why = "the frame was not taken";
      for (const std::string& line : log) {
        if (line.find(" frame " + name + " nothing shown") != std::string::npos) why += ": nothing was shown";
      }
      if (IsWaitFrame(name, &n)) why += "; the game waited for input " + std::to_string(waits) + " times";
      report->Fail(moment, why);
      continue;
    }
    const std::string difference = CompareFrames(expectedFolder / file, frames / file, c.tolerance);
    if (difference.empty()) continue;
    const fs::path copy = frames / (name + ".expected.png");
    fs::copy_file(expectedFolder / file, copy, fs::copy_options::overwrite_existing);
    report->Fail(moment, difference + "; the actual frame " + (frames / file).string() +
                             " is kept beside the expected one " + copy.string());
  }
  for (const std::string& file : actual) {
    if (expected.count(file)) continue;
    report->Fail(DescribeFrameMoment(c, fs::path(file).stem().string()),
                 "no expected frame; the actual one is " + (frames / file).string());
  }
}

void CheckValues(const GameCase& c, const GameSandbox& sandbox, const fs::path& values, bool accept, Report* report) {
  // Where the game keeps its saves: below the application-data folder, below the documents
  // folder when that one cannot be made, or "save" in the game folder for a game without a
  // full product identity.
  const std::vector<ValueDump> dumps =
      DumpValueFiles({sandbox.dataFolder(), sandbox.homeFolder(), sandbox.gameFolder() / "save"});
  for (const ValueDump& d : dumps) WriteAll(values / d.name, d.text);
  const fs::path expectedFolder = c.expectedFolder() / "values";
  if (accept) {
    fs::remove_all(expectedFolder);
    for (const ValueDump& d : dumps) WriteAll(expectedFolder / d.name, WithoutSystemVariables(d.text));
    return;
  }
  const std::set<std::string> expected = FilesWithExtension(expectedFolder, ".txt", true);
  for (const std::string& name : expected) {
    const std::string moment = "at the end (values " + name + ")";
    const auto it = std::find_if(dumps.begin(), dumps.end(), [&](const ValueDump& d) { return d.name == name; });
    if (it == dumps.end()) {
      report->Fail(moment, "the game left no such value file");
      continue;
    }
    const std::string difference = CompareValueTexts(ReadAll(expectedFolder / name), it->text);
    if (!difference.empty()) report->Fail(moment, difference + "; the actual values are in " + (values / name).string());
  }
  for (const ValueDump& d : dumps) {
    if (!expected.count(d.name)) {
      report->Fail("at the end (values " + d.name + ")",
                   "no expected values; the actual ones are in " + (values / d.name).string());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool accept = argc == 4 && std::strcmp(argv[3], "--accept") == 0;
  if (argc != 3 && !accept) {
    std::fprintf(stderr, "usage: tvs_e2e_case CASE_FOLDER OUTPUT_FOLDER [--accept]\n");
    return 2;
  }
  GameCase c;
  std::string error;
  if (!ReadGameCase(argv[1], &c, &error)) {
    std::printf("case %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const fs::path out = argv[2];
  // Only what an earlier play left goes: OUT may be any folder the caller names.
  fs::remove_all(out / "frames");
  fs::remove_all(out / "values");
  fs::remove(out / "log.txt");
  fs::create_directories(out / "frames");
  fs::create_directories(out / "values");

  GameSandbox sandbox;
  if (c.game.empty()) {
    sandbox.CopyDemo();
  } else {
    fs::copy(c.game, sandbox.gameFolder(), fs::copy_options::recursive);
  }
  const PlayFolders folders{sandbox.gameFolder(), sandbox.runtimeFolder(), sandbox.dataFolder(),
                            sandbox.homeFolder(),  out / "frames",           out / "log.txt"};
  const PlayOutcome outcome = RunSupervised([&] { return PlayGame(c, folders); }, c.timeLimitMs);
  const std::vector<std::string> log = ReadLines(folders.log);

  Report report(c.name);
  if (CheckOutcome(c, outcome, log, &report)) {
    CheckFrames(c, folders.frames, log, accept, &report);
    CheckValues(c, sandbox, out / "values", accept, &report);
  }
  if (report.empty()) {
    std::printf("case %s: passed in %u ms%s\n", c.name.c_str(), outcome.elapsedMs,
                accept ? " (its frames and values are now the expected ones)" : "");
    return 0;
  }
  report.Print();
  return 1;
}
