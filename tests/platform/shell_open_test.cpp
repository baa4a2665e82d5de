#include "platform/shell_open.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A temporary folder with a fake "xdg-open" on a private PATH; the old PATH comes back after.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tvs_shell_open_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "empty_bin");
    const char* old = ::getenv("PATH");
    oldPath_ = old ? old : "";
    // Writes its arguments, one per line, to a file beside it.
    WriteTool("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
              (root_ / "args.txt").string() + ".tmp\"\nmv \"" + (root_ / "args.txt").string() +
              ".tmp\" \"" + (root_ / "args.txt").string() + "\"\n");
    // The fake tool comes first; the rest of PATH gives its script mv.
    ::setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    plat::RecordShellOpensForTests(false);
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(root_);
  }
  void WriteTool(const std::string& body) {
    const fs::path tool = root_ / "bin" / "xdg-open";
    std::ofstream(tool) << body;
    fs::permissions(tool, fs::perms::owner_all);
  }

  fs::path root_;
  std::string oldPath_;
};

TEST_F(ShellOpenTest, OnlyExistingFoldersWithXdgOpenPresent) {
  fs::create_directories(root_ / "save");
  std::ofstream(root_ / "file.txt") << "x";
  struct Case {
    const char* name;
    std::string folder;
    bool hideTool;
    bool opened;
  };
  const Case cases[] = {
      {"existing folder", (root_ / "save").string(), false, true},
      {"backslash separators", root_.string() + "\\save", false, true},
      {"missing folder", (root_ / "nothing").string(), false, false},
      {"a file, not a folder", (root_ / "file.txt").string(), false, false},
      {"empty name", "", false, false},
      {"no xdg-open on the PATH", (root_ / "save").string(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::RecordShellOpensForTests(true);
    if (c.hideTool) ::setenv("PATH", (root_ / "empty_bin").c_str(), 1);
    EXPECT_EQ(plat::OpenFolderInShell(c.folder.c_str()), c.opened);
    const plat::ShellOpenRecord record = plat::RecordedShellOpens();
    EXPECT_EQ(record.calls, c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(record.program, (root_ / "bin" / "xdg-open").string());
      EXPECT_EQ(fs::path(record.folder), fs::canonical(root_ / "save"));
    }
  }
  EXPECT_FALSE(plat::OpenFolderInShell(nullptr));
}

// A folder name full of shell syntax reaches the program as one unchanged argument.
TEST_F(ShellOpenTest, FolderIsOneArgumentNeverShellText) {
  const std::string odd = "a b; touch pwned $(touch pwned2) `id` 'q\"";
  fs::create_directories(root_ / odd);
  ASSERT_TRUE(plat::OpenFolderInShell((root_ / odd).c_str()));
  const fs::path args = root_ / "args.txt";
  // The program runs detached; wait for its output (bounded, not a timing assertion).
  for (int i = 0; i < 500 && !fs::exists(args); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(args));
  std::ifstream in(args);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(fs::path(line), fs::canonical(root_ / odd));
  EXPECT_FALSE(std::getline(in, line));  // exactly one argument
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

}  // namespace
