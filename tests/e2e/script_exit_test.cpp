// The built tvs run as a player runs it, on the headless backend: the start script's "main"
// block runs to its Exit, and the values file it leaves holds what the script assigned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/game_process.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

// Parent folders come first because ofstream does not create them. Binary mode keeps the script's
// "\r\n" as given, and the temporary stream closes at the end of its statement, so the bytes are
// on file before the game starts.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ScriptExit, TheStartScriptRunsToExitAndTheGlobalValuesAreWritten) {
  GameSandbox sandbox;
  WriteFile(sandbox.gameFolder() / "system/System.ini",
            IniFixture().Section(INI_PRODUCT).Key("name", "Exit test").Section(INI_SCRIPT)
                .Key("start", "script\\start.txt").text());
  // "Ayame" passes through the text parameter n into keep's #kept, #double becomes 12 * 2 = 24,
  // and #never stands after Exit() to show that the block stops there.
  WriteFile(sandbox.gameFolder() / "script/start.txt",
            "// start\r\nchapter main\r\n{\r\n\t#score = 12;\r\n\tname(\"Ayame\");\r\n\t#double = #score * 2;\r\n"
            "\tExit();\r\n\t#never = 1;\r\n}\r\n"
            "function name(\"n\")\r\n{\r\n\tkeep(n);\r\n}\r\nfunction keep(#kept) { }\r\n");
  const fs::path previous = fs::current_path();
  fs::current_path(sandbox.gameFolder());
  setenv("TVS_PLATFORM", "headless", 1);
  setenv("XDG_RUNTIME_DIR", sandbox.runtimeFolder().c_str(), 1);
  setenv("XDG_DATA_HOME", sandbox.dataFolder().c_str(), 1);
  setenv("HOME", sandbox.homeFolder().c_str(), 1);
  const ToolRun game = RunTvstool({}, TVS_BINARY_DIR "/tvs");
  unsetenv("TVS_PLATFORM");
  EXPECT_EQ(game.exitCode, 0);

  fs::path values;
  // Searching the whole sandbox by file name leaves the test independent of which folder the game
  // picks for its values.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.root())) {
    if (entry.path().filename() == "val.tvf") values = entry.path();
  }
  ASSERT_FALSE(values.empty()) << "no values file was written";
  const ToolRun read = RunTvstool({"values", values.string()});
  // Restored before the next ASSERT, which would leave the test at once on failure.
  fs::current_path(previous);
  ASSERT_EQ(read.exitCode, 0);
  // The tab after the number closes the match, so 120 would not pass for 12.
  EXPECT_NE(read.out.find("#score\tnumber\t12\t"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("#double\tnumber\t24\t"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("#kept\ttext\t0\tAyame\t"), std::string::npos) << read.out;
  EXPECT_EQ(read.out.find("#never"), std::string::npos) << read.out;
}

}  // namespace
