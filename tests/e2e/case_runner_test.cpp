// The whole-game runner: its input file, its comparisons, how it tells an exit from a crash
// and a hang, and what it says when a played case differs from what the case expects.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/runner/case_check.h"
#include "tests/e2e/runner/case_play.h"
#include "tests/e2e/runner/game_case.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, since an ofstream doesn't make them. The stream is a
// temporary, so it is flushed and closed at the end of its statement and a runner started next
// reads the whole file. Binary mode keeps the scripts' "\r\n" as given, and an existing file is
// replaced, which lets a test rewrite its expected values between two runs.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Fills the picture with rgb except for the one pixel at (x, y), which gets otherRgb. The defaults
// of -1 match no column or row, so the picture is then a single colour.
void WritePng(const fs::path& path, uint32_t width, uint32_t height, uint32_t rgb, int x = -1, int y = -1,
              uint32_t otherRgb = 0) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t col = 0; col < width; ++col) {
      const uint32_t c = int(col) == x && int(row) == y ? otherRgb : rgb;
      // Splits 0xRRGGBB into three samples, red first: 0x102030 gives 0x10, 0x20, 0x30. Samples
      // are appended row by row from the top, so the loop order fixes where (x, y) lands.
      spec.samples.insert(spec.samples.end(), {uint16_t(c >> 16 & 0xFF), uint16_t(c >> 8 & 0xFF), uint16_t(c & 0xFF)});
    }
  }
  const Bytes png = MakePng(spec);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

TEST(CaseInput, EventLines) {
  struct Case {
    const char* line;
    InputEvent::When when;
    uint32_t ms;
    InputEvent::Kind kind;
    int x, y;
    uint32_t key;
    int notches;
  };
  using K = InputEvent::Kind;
  using W = InputEvent::When;
  // A line without "at" or "wait" is expected as OnWait with 0 ms. Fields that an event kind
  // doesn't use are expected to be 0, so a parser that leaves stray values in them fails here. A
  // key may be given by name, by letter or by number.
  const Case cases[] = {
      {"click 400 300", W::OnWait, 0, K::Click, 400, 300, 0, 0},
      {"wait 250 rclick 5 6  # comment", W::OnWait, 250, K::RightClick, 5, 6, 0, 0},
      {"at 1500 key Return", W::At, 1500, K::Key, 0, 0, 0x0D, 0},
      {"key F3", W::OnWait, 0, K::Key, 0, 0, 0x72, 0},
      {"key Q", W::OnWait, 0, K::Key, 0, 0, 'Q', 0},
      {"key 77", W::OnWait, 0, K::Key, 0, 0, 77, 0},
      {"wheel -2", W::OnWait, 0, K::Wheel, 0, 0, 0, -2},
      {"at 10 move -1 2", W::At, 10, K::Move, -1, 2, 0, 0},
      {"close", W::OnWait, 0, K::Close, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InputEvent e;
    std::string error;
    // Stops the test when a line is refused, because the field checks below would then compare an
    // event that was never filled in.
    ASSERT_TRUE(ParseInputLine(c.line, &e, &error)) << error;
    EXPECT_EQ(e.when, c.when);
    EXPECT_EQ(e.ms, c.ms);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.y);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.notches, c.notches);
  }
  // Each line breaks one rule: too few or too many arguments, a time missing after "at" or
  // negative after "wait", an unknown key or verb, or a time with no event after it. "wheel 0" is
  // refused although "wheel -2" is accepted above. A refusal must also give a reason.
  for (const char* bad : {"click 400", "click 1 2 3", "at click 1 2", "wait -5 click 1 2", "key Hyper", "key",
                          "wheel 0", "close now", "press 1 2", "at 100"}) {
    InputEvent e;
    std::string error;
    EXPECT_FALSE(ParseInputLine(bad, &e, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(CaseCompare, ValueTexts) {
  // One variable per line, with tab-separated fields: name, kind, number, text, tag. The number
  // stays 0 for a text, and the message shows only the field that the kind selects.
  const std::string expected = "#score\tnumber\t12\t\t\n#name\ttext\t0\tAyame\t\n";
  struct Case {
    const char* name;
    std::string actual;
    std::string message;  // "" when they match
  };
  // Rows are matched by name, so their order is free, and 12.000000000000002 passes as 12. An
  // extra variable is reported unless it is a "#SYSTEM_" one that the expected text doesn't list.
  const Case cases[] = {
      {"same", expected, ""},
      {"another order and a rounding", "#name\ttext\t0\tAyame\t\n#score\tnumber\t12.000000000000002\t\t\n", ""},
      {"the engine's own variables only where expected",
       expected + "#SYSTEM_save_path\ttext\t0\t/tmp/x\t\n", ""},
      {"a number", "#score\tnumber\t13\t\t\n#name\ttext\t0\tAyame\t\n", "#score is number 13, expected number 12"},
      {"a text", "#score\tnumber\t12\t\t\n#name\ttext\t0\tAyane\t\n", "#name is text \"Ayane\", expected text \"Ayame\""},
      {"a kind", "#score\ttext\t0\t12\t\n#name\ttext\t0\tAyame\t\n", "#score is text \"12\", expected number 12"},
      {"a tag", "#score\tnumber\t12\t\tred\n#name\ttext\t0\tAyame\t\n",
       "#score is number 12 tagged \"red\", expected number 12"},
      {"missing", "#name\ttext\t0\tAyame\t\n", "#score is missing, expected number 12"},
      {"one more", expected + "#never\tnumber\t1\t\t\n", "#never is number 1, expected no such variable"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareValueTexts(expected, c.actual), c.message) << c.name;
  // Lines of both sigils are dropped: "#SYSTEM_a" and "$SYSTEM_b" go, and the plain "#a" stays.
  EXPECT_EQ(WithoutSystemVariables("#SYSTEM_a\tnumber\t1\t\t\n#a\tnumber\t1\t\t\n$SYSTEM_b\tnumber\t2\t\t\n"),
            "#a\tnumber\t1\t\t\n");
}

TEST(CaseCompare, Frames) {
  TempFolder folder;
  const fs::path expected = folder.path() / "expected.png";
  WritePng(expected, 8, 6, 0x102030);
  struct Case {
    const char* name;
    uint32_t width, height, rgb;
    int x, y;
    uint32_t other;
    std::string message;
  };
  // The tolerance is per colour channel and inclusive. 0x121E31 differs from 0x102030 by +2, -2
  // and +1, so it passes, while blue 0x34 against 0x30 is 4 off and fails. With every pixel wrong,
  // the message names (0, 0) and counts all 8 x 6 = 48.
  const Case cases[] = {
      {"same", 8, 6, 0x102030, -1, -1, 0, ""},
      {"within the tolerance", 8, 6, 0x121E31, -1, -1, 0, ""},
      {"one pixel", 8, 6, 0x102030, 3, 4, 0x102034,
       "pixel (3, 4) is #102034, expected #102030; 1 pixel differs by more than 2"},
      {"every pixel", 8, 6, 0xFFFFFF, -1, -1, 0,
       "pixel (0, 0) is #FFFFFF, expected #102030; 48 pixels differ by more than 2"},
      {"another size", 8, 4, 0x102030, -1, -1, 0, "the frame is 8 x 4, expected 8 x 6"},
  };
  for (const Case& c : cases) {
    const fs::path actual = folder.path() / "actual.png";
    WritePng(actual, c.width, c.height, c.rgb, c.x, c.y, c.other);
    EXPECT_EQ(CompareFrames(expected, actual, 2), c.message) << c.name;
  }
  WriteFile(folder.path() / "broken.png", "not a picture");
  EXPECT_NE(CompareFrames(expected, folder.path() / "broken.png", 2).find("cannot be read"), std::string::npos);
}

TEST(CasePlay, AnExitACrashAndAHangAreToldApart) {
  const PlayOutcome exited = RunSupervised([] { return 3; }, 20000);
  EXPECT_EQ(exited.end, PlayOutcome::End::Exited);
  EXPECT_EQ(exited.exitCode, 3);

  // The default action, not a sanitizer's report: the child dies of the signal.
  const PlayOutcome crashed = RunSupervised(
      [] {
        ::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
        // Reached only if the signal did not kill the child; the outcome would then be an exit
        // with code 0 and the checks below would fail.
        return 0;
      },
      20000);
  EXPECT_EQ(crashed.end, PlayOutcome::End::Crashed);
  EXPECT_EQ(crashed.signal, SIGSEGV);

  const PlayOutcome hung = RunSupervised(
      [] {
        // pause returns after a handled signal, so the loop is what keeps the child from ever
        // ending.
        for (;;) ::pause();
        return 0;
      },
      300);
  EXPECT_EQ(hung.end, PlayOutcome::End::Hung);
  // The child must be given its full 300 ms. The upper bound is loose, to allow for a slow
  // machine, yet still shows that the wait was cut short.
  EXPECT_GE(hung.elapsedMs, 300u);
  EXPECT_LT(hung.elapsedMs, 10000u);
}

// Whole plays of small cases through the runner program, as CTest runs them.
class CaseRunner : public ::testing::Test {
 protected:
  // A case folder named name with a game of loose files whose start script is script.
  fs::path MakeCase(const std::string& name, const std::string& script, const std::string& caseIni) {
    const fs::path c = folder.path() / name;
    WriteFile(c / "case.ini", caseIni);
    WriteFile(c / "game/system/System.ini", IniFixture().Section(INI_PRODUCT).Key("name", "Runner test")
                                                .Section(INI_SCRIPT).Key("start", "script\\start.txt").text());
    WriteFile(c / "game/script/start.txt", script);
    return c;
  }
  // Every run of one test writes to the same "out" folder, so a second run finds what the first
  // one left there.
  ToolRun Run(const fs::path& c) { return RunTvstool({c.string(), (folder.path() / "out").string()}, kRunner); }
  fs::path Out() const { return folder.path() / "out"; }

  static constexpr const char* kRunner = TVS_BINARY_DIR "/tvs_e2e_case";
  static constexpr const char* kExits = "\r\nchapter main\r\n{\r\n\t#score = 12;\r\n\tExit();\r\n}\r\n";
  // Ends without Exit: the game then idles until it is closed.
  static constexpr const char* kStays = "\r\nchapter main\r\n{\r\n\t#score = 12;\r\n}\r\n";
  // GoogleTest builds a new fixture for each test, so tests don't share case folders or output.
  TempFolder folder;
};

TEST_F(CaseRunner, AValueThatDiffersNamesTheCaseTheMomentAndTheValue) {
  const fs::path c = MakeCase("wrong_value", kExits, "[case]\ntime_limit = 60000\n");
  WriteFile(c / "expected/values/common/val.txt", "#score\tnumber\t13\t\t\n");
  const ToolRun run = Run(c);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("case wrong_value, at the end (values common/val.txt): #score is number 12, expected "
                         "number 13"),
            std::string::npos)
      << run.out;

  // The same case expecting what the game leaves passes.
  WriteFile(c / "expected/values/common/val.txt", "#score\tnumber\t12\t\t\n");
  // Only the expected file has changed since the failing run, so the pass shows that the value
  // alone decided the result.
  const ToolRun pass = Run(c);
  EXPECT_EQ(pass.exitCode, 0) << pass.out;
}

TEST_F(CaseRunner, AFrameThatDiffersIsKeptBesideTheExpectedOne) {
  // The picture is black from the start; the frame is taken at 1 s, then the window is
  // closed.
  const fs::path c = MakeCase("wrong_frame", kStays, "[case]\ntime_limit = 60000\n");
  WriteFile(c / "frames.txt", "# the black screen\nblack 1000\n");
  // The close comes 500 ms after the frame is due at 1000 ms. Placed earlier, it would end the
  // game before the frame was taken; without it, kStays would idle until the time limit.
  WriteFile(c / "input.txt", "at 1500 close\n");
  // The expected picture carries the odd pixel, because the game's own screen is plain black. Grey
  // 0x80 against 0 is 128 off, far beyond the tolerance of 2, at exactly one place.
  WritePng(c / "expected/black.png", 800, 600, 0x000000, 17, 230, 0x808080);
  const ToolRun run = Run(c);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("case wrong_frame, at frame black (1000 ms after the start): pixel (17, 230) is #000000, "
                         "expected #808080; 1 pixel differs by more than 2"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::exists(Out() / "frames/black.png"));
  EXPECT_TRUE(fs::exists(Out() / "frames/black.expected.png"));
}

TEST_F(CaseRunner, APlayThatGoesWrongFailsAndSaysHow) {
  struct Case {
    const char* name;
    const char* script;
    const char* caseIni;
    const char* input;  // input.txt, or null
    std::string message;
  };
  // Line numbers in messages count blank and comment lines too: in "no_wait" the click follows an
  // empty line and a comment, so it is reported as input.txt:3.
  const Case cases[] = {
      // The game never ends: the runner gives up at the case's time limit.
      {"hangs", kStays, "[case]\ntime_limit = 3000\n", nullptr,
       "case hangs, at the time limit: hang: the game did not end within 3000 ms"},
      // The game exits without ever waiting for input, so the click has nowhere to go.
      {"no_wait", kExits, "[case]\ntime_limit = 60000\n", "\n# a click\nwait 100 click 1 2\n",
       "case no_wait, at the end: input.txt:3 (wait 100 click 1 2) never reached the game"},
      {"bad_input", kExits, "[case]\n", "click 1 2\nclick 3\n", "input.txt:2: \"click\" needs a client x and y"},
      {"bad_exit_code", kExits, "[case]\nexit_code = 4\n", nullptr,
       "case bad_exit_code, at the end: the game ended with exit code 0, expected 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder takes the case's name because the runner's messages begin with it, as in "case
    // hangs, ...".
    const fs::path folderOfCase = MakeCase(c.name, c.script, c.caseIni);
    if (c.input) WriteFile(folderOfCase / "input.txt", c.input);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = Run(folderOfCase);
    // Even the hanging case must be given up well within a minute. "no_wait" has a limit of 60000
    // ms itself, so its failure has to be reported when the game exits, not when the time runs
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
}

}  // namespace
