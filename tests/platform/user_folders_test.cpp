/*
 * Checks how the application data and documents folders follow from HOME, XDG_DATA_HOME and what
 * exists on disk. The tests change the environment of the whole process, so the fixture saves both
 * variables before each test and puts them back afterwards. Each test also gets its own temporary
 * directory to use as HOME.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("tvs_folders_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
    for (Saved& s : saved_) {
      const char* v = std::getenv(s.name);
      // An unset variable and an empty one are different states; this flag lets TearDown choose
      // between unsetenv and setenv.
      s.had = v != nullptr;
      // Copied into a string, because a later setenv may invalidate the pointer from getenv.
      s.value = v ? v : "";
    }
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.had) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  Saved saved_[2] = {{"HOME", false, {}}, {"XDG_DATA_HOME", false, {}}};
  fs::path root_;
};

TEST_F(UserFoldersTest, ApplicationDataFollowsTheXdgRules) {
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_DATA_HOME", "/x/data/", 1);
  EXPECT_EQ(plat::ApplicationDataFolder(), "/x/data");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(plat::ApplicationDataFolder(), root_.string() + "/.local/share");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(plat::ApplicationDataFolder(), root_.string() + "/.local/share");
  unsetenv("HOME");
  EXPECT_EQ(plat::ApplicationDataFolder(), "");
  EXPECT_EQ(plat::DocumentsFolder(), "");
}

TEST_F(UserFoldersTest, DocumentsIsHomeWithoutADocumentsFolder) {
  setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(plat::DocumentsFolder(), root_.string());
  fs::create_directories(root_ / "Documents");
  EXPECT_EQ(plat::DocumentsFolder(), (root_ / "Documents").string());
}

}  // namespace
