/*
 * Checks how settings text turns into the values of gSettings, gSystem and the #SYSTEM_ variables,
 * and which save folders appear on disk as a result. Most tests build a text with IniFixture, pass
 * it through Apply to ApplySystemIniText and read the globals back. Because save paths depend on
 * the environment and the working directory, these tests run in the SystemIniTest fixture, which
 * redirects both into a temporary tree. The plain TEST cases call path building, setters and voice
 * lookup directly. All of them share process-wide settings, so a test that needs a known start has
 * to set it up first.
 */
#include "foundation/system_ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/system_block.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tests/support/ini_fixture.h"

namespace fs = std::filesystem;

namespace {

// "ＭＳ Ｐゴシック"
const char kDefaultFace[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// Every test gets its own home, data folder and game folder (the working directory), so the
// save folders it makes land in a temporary tree.
class SystemIniTest : public ::testing::Test {
 protected:
  // The old working directory must be read before the change to game_, since TearDown goes back to
  // it. Relative names such as "system/System.ini" and ".\save" then resolve inside game_.
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("tvs_ini_" + std::to_string(rd()) + std::to_string(rd()));
    home_ = root_ / "home";
    data_ = root_ / "data";
    game_ = root_ / "game";
    fs::create_directories(home_);
    fs::create_directories(data_);
    fs::create_directories(game_);
    oldCwd_ = fs::current_path();
    fs::current_path(game_);
    for (SavedVariable& v : saved_) {
      // getenv returns null for an unset variable, which is not the same as an empty one; had
      // keeps the two apart so that TearDown can unset or restore correctly.
      const char* old = std::getenv(v.name);
      v.had = old != nullptr;
      v.value = old ? old : "";
    }
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    // A previous state of 0 is not StateRunning, so Apply starts from a cleared block. SaveEnabled
    // is set here because a text without the enable key leaves it as it was.
    gSystem.PreviousEngineState = 0;
    gSystem.SaveEnabled = 1;
    ClearSettingsBlock();
  }
  // Leaves the game folder before deleting the tree around it. The error_code overload keeps a
  // failed removal from throwing, so the environment variables are still put back.
  void TearDown() override {
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
    for (const SavedVariable& v : saved_) {
      if (v.had) {
        setenv(v.name, v.value.c_str(), 1);
      } else {
        unsetenv(v.name);
      }
    }
  }

  // Bypasses the file read, so a test controls the exact bytes. Callers assert the result is 1
  // before they look at the globals.
  int Apply(const std::string& text) { return ApplySystemIniText(text.data(), text.size()); }

  // The brand goes under the key "bland", the spelling that fills ProductBrand. The product
  // section is still the current one on return, so a following Key call, such as the one for
  // "code", adds to it.
  static IniFixture Product(const std::string& brand, const std::string& name, const std::string& version) {
    IniFixture f;
    f.Section(INI_PRODUCT).Key("bland", brand).Key("name", name).Key("version", version);
    return f;
  }

  struct SavedVariable {
    const char* name;
    bool had;
    std::string value;
  };
  fs::path root_, home_, data_, game_, oldCwd_;
  // Lists just the two variables SetUp overrides. A test may change either one again without
  // cleaning up, but a test that touches another variable has to restore it itself.
  SavedVariable saved_[2] = {{"HOME", false, {}}, {"XDG_DATA_HOME", false, {}}};
};

TEST_F(SystemIniTest, AFixtureFileFillsTheSettings) {
  IniFixture f = Product("Brand", "Game Name", "1.0");
  f.Key("code", "TV-01");
  f.Section(INI_SAVE).Key("enable", "true");
  f.Section(INI_SCRIPT).Key("start", "system/start.txt");
  // The face and size lines carry a tail after a semicolon, and the values must come out without
  // it: the face also loses the blank before "; comment", and "24;px" reads as 24. The two colours
  // use the "#" and "0x" spellings.
  f.Section(INI_FONT)
      .Line("face = " + std::string(kDefaultFace) + " ; comment")
      .Line("size = 24;px")
      .Key("weight", "700")
      .Key("inline", "#FF8000")
      .Key("outline", "0x000010");
  f.Section(INI_SOUND).Key("bgm_volume", "800").Key("se_volume", "600").Key("voice_volume", "900");
  f.Section(INI_VOICE).Key("all_name", "Aki,Ren");
  ASSERT_EQ(Apply(f.text()), 1);

  const SettingsBlock& s = gSettings;
  EXPECT_STREQ(s.ProductBrand, "Brand");
  EXPECT_STREQ(s.ProductName, "Game Name");
  EXPECT_STREQ(s.ProductVersion, "1.0");
  EXPECT_STREQ(s.ProductCode, "TV-01");
  EXPECT_EQ(gSystem.SaveEnabled.load(), 1u);
  // The stored path joins its parts with backslashes, while the directory checks below find real
  // nested folders, so the separators are translated when the folders are made.
  const std::string expectedFolder = data_.string() + "\\Brand\\Game Name\\1.0";
  EXPECT_STREQ(s.SaveFolder, expectedFolder.c_str());
  EXPECT_TRUE(fs::is_directory(data_ / "Brand" / "Game Name" / "1.0" / "common"));
  EXPECT_TRUE(fs::is_directory(data_ / "Brand" / "Game Name" / "1.0" / "images"));
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "system/start.txt");
  EXPECT_STREQ(s.FontFace, kDefaultFace);
  EXPECT_EQ(s.FontSize.load(), 24);
  EXPECT_EQ(s.FontWeight.load(), 700);
  EXPECT_EQ(s.FontInnerColor.load(), 0xFF8000u);
  EXPECT_EQ(s.FontOutlineColor.load(), 0x10u);
  EXPECT_EQ(s.FontOutlineMask.load(), 0u);
  EXPECT_EQ(s.BgmVolume.load(), 800);
  EXPECT_EQ(s.SeVolume.load(), 600);
  EXPECT_EQ(s.VoiceVolume.load(), 900);
  EXPECT_STREQ(s.VoiceAllNames, "Aki,Ren");
  // With no kept choice, the enable list starts as a copy of all names, so every listed character
  // speaks.
  EXPECT_STREQ(s.VoiceEnableList, "Aki,Ren");
  // The variables mirror what was read.
  char path[kVariableTextSize];
  ASSERT_EQ(GetVariableText("#SYSTEM_save_path", path, sizeof path), 1);
  EXPECT_STREQ(path, s.SaveFolder);
  // Each volume is mirrored twice: the "_default" name holds the value from the file, the plain
  // name the value in force. Both are 800 here and differ only once a kept value overrides the
  // file.
  EXPECT_EQ(GetVariableNumber("#SYSTEM_sound_volume_bgm_default", -1), 800);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_sound_volume_bgm", -1), 800);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_sound_voice", -1), 1);
  ASSERT_EQ(GetVariableText("#SYSTEM_voice_enable_list", path, sizeof path), 1);
  EXPECT_STREQ(path, "Aki,Ren");
}

TEST_F(SystemIniTest, LoadSystemIniReadsTheFileFromTheGameFolder) {
  IniFixture f = Product("B", "N", "2");
  f.Section(INI_FONT).Key("size", "30");
  fs::create_directories(game_ / "system");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadSystemIni opens it.
  std::ofstream(game_ / "system" / "System.ini", std::ios::binary) << f.text();
  ASSERT_EQ(LoadSystemIni(), 1);
  EXPECT_EQ(gSettings.FontSize.load(), 30);
  EXPECT_STREQ(gSettings.ProductVersion, "2");
  EXPECT_STREQ(gSettings.ProductCode, "");  // no code: every product code matches
  // Without the file every default applies.
  fs::remove(game_ / "system" / "System.ini");
  // The result is 1 without the file too, so it does not tell whether a file was read. The size
  // falls from 30 back to 16 because the previous state of 0 clears the block first.
  ASSERT_EQ(LoadSystemIni(), 1);
  EXPECT_EQ(gSettings.FontSize.load(), 16);
  EXPECT_STREQ(gSettings.SaveFolder, ".\\save");
}

TEST_F(SystemIniTest, TheDemoSettingsRead) {
  // This file lies in tests/foundation of the source tree.
  const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();
  // SetUp has already changed the working directory, so the path taken from __FILE__ has to be
  // absolute for this open to succeed.
  std::ifstream in(source / "demo" / "system" / "System.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here when the file could not be opened; an empty text would still make Apply return 1,
  // with defaults.
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(Apply(text), 1);
  EXPECT_STREQ(gSettings.ProductBrand, "\x93\x94\x89\xce\x8d\x48\x96\x5b");  // "灯火工房"
  EXPECT_STREQ(gSettings.ProductName, "Ashkelvar");
  EXPECT_STREQ(gSettings.ProductVersion, "1.0");
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "script/start.txt");
  EXPECT_STREQ(gSettings.FontFace, kDefaultFace);
  EXPECT_EQ(gSettings.FontSize.load(), 22);
  EXPECT_EQ(gSettings.BgmVolume.load(), 800);
  EXPECT_EQ(gSettings.SeVolume.load(), 900);
  // The brand becomes a UTF-8 folder name on disk.
  EXPECT_TRUE(fs::is_directory(data_ / "\xe7\x81\xaf\xe7\x81\xab\xe5\xb7\xa5\xe6\x88\xbf" / "Ashkelvar" / "1.0" / "common"));
}

TEST_F(SystemIniTest, SystemScriptsThatCannotBeFoundAreSwitchedOff) {
  fs::create_directories(game_ / "system");
  for (const char* name : {"menu.txt", "back.txt"}) std::ofstream(game_ / "system" / name) << "x";
  SetSaveScript("old.txt");  // a key that is present clears what was there
  SetResetScript("kept.txt");  // a key that is missing keeps it
  IniFixture f;
  f.Section(INI_SCRIPT)
      .Key("menu", "system/menu.txt")
      .Key("save", "system/missing.txt")
      .Key("back", "system/BACK.TXT")  // loose names are found in any letter case
      .Key("config", "system/" + std::string(260, 'c'));
  // StateRunning makes Apply keep the script names set above. With another state the block would
  // be cleared and "kept.txt" lost before the missing key could be tested.
  gSystem.PreviousEngineState = StateRunning;
  ASSERT_EQ(Apply(f.text()), 1);
  EXPECT_EQ(ScriptNameOf(ScriptNameMenu), "system/menu.txt");
  EXPECT_EQ(ScriptNameOf(ScriptNameSave), "");
  // The name keeps the spelling from the settings text, not that of the file on disk, "back.txt".
  EXPECT_EQ(ScriptNameOf(ScriptNameReturn), "system/BACK.TXT");
  // "system/" plus 260 letters is 267 bytes, over the 259 a script name may have.
  EXPECT_EQ(ScriptNameOf(ScriptNameConfig), "");
  // No "kept.txt" exists on disk, yet the name stays: a script whose key is missing is not looked
  // up.
  EXPECT_EQ(ScriptNameOf(ScriptNameReset), "kept.txt");
}

TEST_F(SystemIniTest, KeptGlobalValuesInTheSaveFolderOverrideTheFile) {
  IniFixture f = Product("B", "N", "1");
  f.Section(INI_SOUND).Key("bgm_volume", "700").Key("se_volume", "800");
  f.Section(INI_VOICE).Key("all_name", "Aki Ren");
  ASSERT_EQ(Apply(f.text()), 1);
  // What a player chose in an earlier game, kept in the common value file.
  SetVariableNumber("#SYSTEM_sound_volume_bgm", 2000);
  SetVariableNumber("#SYSTEM_sound_volume_se", 300);
  SetVariableNumber("#SYSTEM_sound_se", 0);
  SetVariableText("#SYSTEM_voice_enable_list", "Aki");
  SetVariableNumber("#SYSTEM_voice_enable_another", 0);
  // A value that must lose: the defaults always follow the file, so the next Apply has to put 700
  // back.
  SetVariableNumber("#SYSTEM_sound_volume_bgm_default", 5);
  // The first Apply has to come before this, as it decides the save folder in which
  // "common/val.tvf" is written.
  ASSERT_EQ(SaveGlobalVals(), 1);
  ASSERT_TRUE(fs::exists(data_ / "B" / "N" / "1" / "common" / "val.tvf"));

  // The file gives 700 and 800 again, then the kept 2000 and 300 replace them; 2000 is cut to the
  // upper limit of 1000.
  ASSERT_EQ(Apply(f.text()), 1);
  EXPECT_EQ(gSettings.BgmVolume.load(), 1000);  // the kept 2000, clamped
  EXPECT_EQ(gSettings.SeVolume.load(), 300);
  EXPECT_EQ(gSettings.VoiceVolume.load(), 1000);
  EXPECT_EQ(gSettings.SeOn.load(), 0u);
  EXPECT_EQ(gSettings.BgmOn.load(), 1u);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_sound_volume_bgm_default", -1), 700);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_sound_volume_se_default", -1), 800);
  EXPECT_STREQ(gSettings.VoiceAllNames, "Aki Ren");
  EXPECT_STREQ(gSettings.VoiceEnableList, "Aki");
  EXPECT_EQ(gSettings.VoiceEnableAnother.load(), 0u);
  // Ren is among all names but not in the enable list, so the answer is 0. Mio is in neither list
  // and falls to VoiceEnableAnother, kept as 0.
  EXPECT_EQ(IsCharacterVoiceEnabled("Ren"), 0);
  EXPECT_EQ(IsCharacterVoiceEnabled("Mio"), 0);

  // With saving switched off the kept values are not read.
  IniFixture off = f;
  off.Section(INI_SAVE).Key("enable", "no");
  // The value file still lies in the same save folder, so the switch alone makes the difference:
  // the volume is 700 again and the sound effects are back on.
  ASSERT_EQ(Apply(off.text()), 1);
  EXPECT_EQ(gSettings.BgmVolume.load(), 700);
  EXPECT_EQ(gSettings.SeOn.load(), 1u);
  EXPECT_STREQ(gSettings.VoiceEnableList, "Aki Ren");
}

TEST_F(SystemIniTest, MissingKeysGiveTheDefaults) {
  gSystem.SaveEnabled = 1;
  // A null pointer with length 0 counts as an empty text, not as a failure.
  ASSERT_EQ(ApplySystemIniText(nullptr, 0), 1);
  const SettingsBlock& s = gSettings;
  EXPECT_EQ(gSystem.SaveEnabled.load(), 1u);
  EXPECT_STREQ(s.SaveFolder, ".\\save");
  EXPECT_TRUE(fs::is_directory(game_ / "save" / "common"));
  EXPECT_STREQ(s.FontFace, kDefaultFace);
  EXPECT_EQ(s.FontSize.load(), 16);
  EXPECT_EQ(s.FontWeight.load(), 400);
  EXPECT_EQ(s.FontInnerColor.load(), 0xFFFFFFu);
  EXPECT_EQ(s.FontOutlineColor.load(), 0u);
  EXPECT_EQ(s.BgmVolume.load(), 1000);
  EXPECT_EQ(s.SeVolume.load(), 1000);
  EXPECT_EQ(s.VoiceVolume.load(), 1000);
  EXPECT_EQ(s.BgmOn.load(), 1u);
  EXPECT_EQ(s.SeOn.load(), 1u);
  EXPECT_EQ(s.VoiceOn.load(), 1u);
  EXPECT_EQ(s.VoiceEnableAnother.load(), 1u);
  EXPECT_STREQ(s.VoiceAllNames, "");
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "");
}

TEST_F(SystemIniTest, SaveEnableIsTheWordTrueInAnyCase) {
  // For rows with a value, before is the opposite of after, so a pass proves that the field was
  // written. The two null rows show that a missing key keeps either state.
  const struct {
    const char* value;  // null: no key
    uint32_t before, after;
  } cases[] = {
      {"true", 0, 1}, {"TRUE", 0, 1}, {"tRuE", 0, 1}, {"yes", 1, 0},
      {"TRUEX", 1, 0}, {"1", 1, 0},   {nullptr, 1, 1}, {nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    IniFixture f;
    f.Section(INI_SAVE);
    if (c.value) f.Key("enable", c.value);
    gSystem.SaveEnabled = c.before;
    ReadSaveSection(IniFile{f.text().data(), f.text().size()});
    EXPECT_EQ(gSystem.SaveEnabled.load(), c.after) << (c.value ? c.value : "(missing)");
  }
}

// Each part must stay a single folder name: '/', '\' and ':' become '_', and so does a leading
// dot. "x/../../y" turns into "x_.._.._y" and ".." into "_.", while later dots stay. An empty part
// gives ".\save" and the result 0.
TEST(SaveFolderPath, PartsCannotLeaveTheDataFolder) {
  const struct {
    const char* name;
    const char* brand;
    const char* product;
    const char* version;
    const char* expected;
  } cases[] = {
      {"plain", "B", "N", "1.0", "/d\\B\\N\\1.0"},
      {"empty brand", "", "N", "1", ".\\save"},
      {"empty name", "B", "", "1", ".\\save"},
      {"empty version", "B", "N", "", ".\\save"},
      {"dot dot", "..", "..", "..", "/d\\_.\\_.\\_."},
      {"separators", "a/b", "c\\d", "e:f", "/d\\a_b\\c_d\\e_f"},
      {"climb inside", "x/../../y", "n", "v", "/d\\x_.._.._y\\n\\v"},
      {"leading dot only", ".hidden", "a.b", "1.2.", "/d\\_hidden\\a.b\\1.2."},
      // "ソ" is 0x83 0x5C: its trail byte is no backslash and stays.
      {"two-byte trail 0x5C", "\x83\x5c", "n", "v", "/d\\\x83\x5c\\n\\v"},
  };
  for (const auto& c : cases) {
    char out[ScriptNameSize];
    const int used = BuildSaveFolderPath("/d", c.brand, c.product, c.version, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.name;
    EXPECT_EQ(used, std::strcmp(c.expected, ".\\save") != 0) << c.name;
  }
  char out[ScriptNameSize];
  EXPECT_EQ(BuildSaveFolderPath("", "B", "N", "1", out, sizeof out), 0);
  EXPECT_STREQ(out, ".\\save");
  // A path that does not fit the field is not cut into another folder's name.
  const std::string longName(256, 'n');
  // "/d\B\" is 5 bytes, the name 256 and "\1" 2, so the path would need 263 bytes plus the NUL.
  EXPECT_EQ(BuildSaveFolderPath("/d", "B", longName.c_str(), "1", out, sizeof out), 0);
  EXPECT_STREQ(out, ".\\save");
  // The documents fallback leaves empty parts out instead, down to the folder itself.
  EXPECT_EQ(BuildSaveFolderPath("/d", "", "N", "", out, sizeof out, false), 1);
  EXPECT_STREQ(out, "/d\\N");
  EXPECT_EQ(BuildSaveFolderPath("/d", "", "", "", out, sizeof out, false), 1);
  EXPECT_STREQ(out, "/d");
  // Leaving out empty parts does not extend to the base folder: without one the result is still 0
  // and ".\save".
  EXPECT_EQ(BuildSaveFolderPath("", "B", "N", "1", out, sizeof out, false), 0);
  EXPECT_STREQ(out, ".\\save");
}

TEST_F(SystemIniTest, HostileProductTextsStayInsideTheDataFolder) {
  // In "../.." the leading dot and the slash are replaced, giving "_._.."; "/tmp" loses its root
  // slash and becomes "_tmp".
  ASSERT_EQ(Apply(Product("..", "../..", "/tmp").text()), 1);
  const std::string expected = data_.string() + "\\_.\\_._..\\_tmp";
  EXPECT_STREQ(gSettings.SaveFolder, expected.c_str());
  EXPECT_TRUE(fs::is_directory(data_ / "_." / "_._.." / "_tmp" / "common"));
  // Nothing appeared beside the data folder.
  for (const auto& entry : fs::directory_iterator(root_)) {
    // SetUp made exactly these three folders, so a path that climbed one level out of data_ would
    // show up as a fourth entry.
    const std::string n = entry.path().filename().string();
    EXPECT_TRUE(n == "home" || n == "data" || n == "game") << n;
  }
}

TEST_F(SystemIniTest, FallsBackToTheDocumentsFolder) {
  // A file where the data folder should be: nothing can be made under it.
  const fs::path blocked = root_ / "blocked";
  std::ofstream(blocked) << "x";
  // Replaces the folder from SetUp; TearDown restores the value from before the test either way.
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  fs::create_directories(home_ / "Documents");
  ASSERT_EQ(Apply(Product("B", "N", "1").text()), 1);
  const std::string expected = (home_ / "Documents").string() + "\\B\\N\\1";
  EXPECT_STREQ(gSettings.SaveFolder, expected.c_str());
  EXPECT_TRUE(fs::is_directory(home_ / "Documents" / "B" / "N" / "1" / "images"));
}

TEST_F(SystemIniTest, AGameFolderSaveThatCannotBeMadeFallsBackToTheDocumentsFolder) {
  // Without a product identity the folder is ".\save"; a file in its place blocks it.
  std::ofstream(game_ / "save") << "x";
  fs::create_directories(home_ / "Documents");
  // The empty brand selects ".\save", which the file blocks. In the documents folder the empty
  // part is left out instead, so the path ends in "\N\1".
  ASSERT_EQ(Apply(Product("", "N", "1").text()), 1);
  const std::string expected = (home_ / "Documents").string() + "\\N\\1";
  EXPECT_STREQ(gSettings.SaveFolder, expected.c_str());
  EXPECT_TRUE(fs::is_directory(home_ / "Documents" / "N" / "1" / "images"));
}

TEST_F(SystemIniTest, EnsureSaveFoldersMakesSlotFolders) {
  // The folder is set directly rather than through Apply, so the file search paths have to be told
  // about it as well.
  CopyTextField(gSettings.SaveFolder, (data_.string() + "\\s").c_str());
  SetFileSearchPaths("", gSettings.SaveFolder);  // the write policy's save folder
  // The slot number becomes a folder name of at least four digits: 3 gives "0003", while 12345
  // keeps all five. Negative slots are refused.
  EXPECT_EQ(EnsureSaveFolders(3), 1);
  EXPECT_TRUE(fs::is_directory(data_ / "s" / "0003"));
  EXPECT_EQ(EnsureSaveFolders(12345), 1);
  EXPECT_TRUE(fs::is_directory(data_ / "s" / "12345"));
  EXPECT_EQ(EnsureSaveFolders(-1), 0);
  // A file in the way of a folder.
  std::ofstream(data_ / "s" / "0007") << "x";
  EXPECT_EQ(EnsureSaveFolders(7), 0);
  // An empty folder name never means the file-system root.
  gSettings.SaveFolder[0] = '\0';
  // An empty folder name joined to a slot would give a path beginning with the separator. The
  // search paths still hold the old folder, so the refusal comes from the empty field.
  EXPECT_EQ(EnsureSaveFolders(0), 0);
}

TEST_F(SystemIniTest, LongProductAndFaceValuesAreCutToTheirFields) {
  const std::string brand(300, 'b');
  // The field holds 255 bytes and a NUL. Cutting at 255 would keep 0x82 without its trail byte, so
  // the whole character is dropped and 254 bytes remain.
  const std::string face = std::string(254, 'f') + "\x82\xa0";  // the last character would end at 256
  IniFixture f = Product(brand, "n", "v");
  f.Section(INI_FONT).Key("face", face);
  ASSERT_EQ(Apply(f.text()), 1);
  EXPECT_EQ(std::strlen(gSettings.ProductBrand), 255u);
  EXPECT_EQ(std::strlen(gSettings.FontFace), 254u);
}

TEST_F(SystemIniTest, VolumesAreClamped) {
  IniFixture f;
  // One value above the range, one below and one exactly on the upper bound; the range is 0 to
  // 1000 inclusive.
  f.Section(INI_SOUND).Key("bgm_volume", "5000").Key("se_volume", "-5").Key("voice_volume", "1000");
  ASSERT_EQ(Apply(f.text()), 1);
  EXPECT_EQ(gSettings.BgmVolume.load(), 1000);
  EXPECT_EQ(gSettings.SeVolume.load(), 0);
  EXPECT_EQ(gSettings.VoiceVolume.load(), 1000);
}

TEST_F(SystemIniTest, ARestartFromTheRunningGameKeepsShortcutsAndTheStartScript) {
  IniFixture first;
  first.Section(INI_SCRIPT).Key("start", "first.txt");
  ASSERT_EQ(Apply(first.text()), 1);
  ASSERT_EQ(SetShortcutScript('q', "quick.txt"), 1);
  ASSERT_EQ(SetResourcePathPrefix("prefix/"), 1);

  // After a running game the start script and the shortcuts survive a new Apply, while the
  // resource path prefix is emptied.
  gSystem.PreviousEngineState = StateRunning;
  IniFixture second;
  second.Section(INI_SCRIPT).Key("start", "second.txt");
  ASSERT_EQ(Apply(second.text()), 1);
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "first.txt");
  EXPECT_EQ(ShortcutOf('Q'), "quick.txt");
  EXPECT_EQ(ResourcePathPrefixOf(), "");

  // Any other previous state starts from a clear block.
  gSystem.PreviousEngineState = StateStart;
  ASSERT_EQ(Apply(second.text()), 1);
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "second.txt");
  EXPECT_EQ(ShortcutOf('Q'), "");
}

TEST_F(SystemIniTest, StartScriptNamesOf260BytesAreIgnored) {
  IniFixture f;
  // One byte over the longest accepted name. It is dropped whole rather than cut, so the field
  // keeps the empty value of the cleared block.
  f.Section(INI_SCRIPT).Key("start", std::string(260, 's'));
  ASSERT_EQ(Apply(f.text()), 1);
  EXPECT_EQ(ScriptNameOf(ScriptNameStart), "");
}

TEST(ScriptNameSetters, RefuseOverLongNamesAndClearOnEmpty) {
  using Setter = int (*)(const char*);
  // Pairs each setter with the field it must write, so a setter that stores into a neighbouring
  // field fails here.
  const struct {
    Setter set;
    ScriptNameId field;
  } setters[] = {
      {SetMenuScript, ScriptNameMenu},     {SetSaveScript, ScriptNameSave},   {SetLoadScript, ScriptNameLoad},
      {SetConfigScript, ScriptNameConfig}, {SetReturnScript, ScriptNameReturn}, {SetCloseScript, ScriptNameClose},
      {SetResetScript, ScriptNameReset},
  };
  // 259 bytes is the longest name accepted. One byte more is refused with 0 and leaves the earlier
  // name in place.
  const std::string longest(259, 'x');
  const std::string tooLong(260, 'x');
  for (const auto& s : setters) {
    EXPECT_EQ(s.set("menu.txt"), 1);
    EXPECT_EQ(ScriptNameOf(s.field), "menu.txt");
    EXPECT_EQ(s.set(tooLong.c_str()), 0);
    EXPECT_EQ(ScriptNameOf(s.field), "menu.txt");
    EXPECT_EQ(s.set(longest.c_str()), 1);
    EXPECT_EQ(ScriptNameOf(s.field), longest);
    EXPECT_EQ(s.set(""), 1);
    EXPECT_EQ(ScriptNameOf(s.field), "");
    // Gives the field a value again, so that the clearing by null below can be seen.
    s.set("x");
    EXPECT_EQ(s.set(nullptr), 1);
    EXPECT_EQ(ScriptNameOf(s.field), "");
  }
  // Unlike the script setters, which clear on null, the prefix setter refuses it.
  EXPECT_EQ(SetResourcePathPrefix(nullptr), 0);
  EXPECT_EQ(SetResourcePathPrefix("p/"), 1);
  EXPECT_EQ(SetResourcePathPrefix(tooLong.c_str()), 0);
  EXPECT_EQ(ResourcePathPrefixOf(), "p/");
}

TEST(ShortcutTable, LettersInEitherCase) {
  // No fixture runs here, so shortcuts left by earlier tests have to be cleared first.
  ClearSettingsBlock();
  EXPECT_EQ(SetShortcutScript('a', "a.txt"), 1);
  EXPECT_EQ(ShortcutOf('A'), "a.txt");
  EXPECT_EQ(SetShortcutScript('Z', "z.txt"), 1);
  EXPECT_EQ(ShortcutOf('z'), "z.txt");
  char name[8] = "junk";
  EXPECT_EQ(GetShortcutScript('Z', name, sizeof name), 1);
  EXPECT_STREQ(name, "z.txt");
  // '@' and '[' lie directly beside 'A' and 'Z', '`' and '{' beside 'a' and 'z', so both ends of
  // both ranges are tested.
  for (char bad : {'@', '[', '`', '{', '1', '\0'}) {
    EXPECT_EQ(SetShortcutScript(bad, "x.txt"), 0);
    // Refilled on each pass, so the empty string checked below must have been written by the
    // refused call.
    std::strcpy(name, "junk");
    EXPECT_EQ(GetShortcutScript(bad, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
  }
  EXPECT_EQ(SetShortcutScript('a', std::string(260, 'x').c_str()), 0);
  EXPECT_EQ(ShortcutOf('a'), "a.txt");
  EXPECT_EQ(SetShortcutScript('a', nullptr), 1);
  // Null has cleared the entry, and an empty entry reads as 0 with an empty text, just like a bad
  // letter.
  EXPECT_EQ(GetShortcutScript('a', name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  // A buffer too small for the name gets it cut, still terminated.
  EXPECT_EQ(SetShortcutScript('b', "longer.txt"), 1);
  char small[4];
  // Three letters and the NUL fill the buffer. The result is 1 even though the name was cut, so it
  // is no sign of a complete copy.
  EXPECT_EQ(GetShortcutScript('b', small, sizeof small), 1);
  EXPECT_STREQ(small, "lon");
  EXPECT_EQ(GetShortcutScript('b', nullptr, 10), 0);
}

TEST(FontSetter, WritesTheSixFieldsAndCutsALongFace) {
  // Every argument is a different number, so two swapped fields would show. The 400-byte face is
  // cut to 255 instead of being refused.
  ASSERT_EQ(SetFontSettings(std::string(400, 'f').c_str(), 20, 0x112233, 0x445566, 700, 0x1111), 1);
  EXPECT_EQ(std::strlen(gSettings.FontFace), 255u);
  EXPECT_EQ(gSettings.FontSize.load(), 20);
  EXPECT_EQ(gSettings.FontInnerColor.load(), 0x112233u);
  EXPECT_EQ(gSettings.FontOutlineColor.load(), 0x445566u);
  EXPECT_EQ(gSettings.FontWeight.load(), 700);
  EXPECT_EQ(gSettings.FontOutlineMask.load(), 0x1111u);
}

TEST(CharacterVoice, ListsDecideWhoSpeaks) {
  ClearSettingsBlock();
  CopyTextField(gSettings.VoiceAllNames, "Aki Ren Sora");
  CopyTextField(gSettings.VoiceEnableList, "Aki Sora");
  // A name found in VoiceAllNames is decided by the enable list alone: Ren stays silent although
  // another is 1. Names not found there, such as Mio, follow VoiceEnableAnother.
  const struct {
    const char* name;
    uint32_t another;
    int expected;
  } cases[] = {
      {"Aki", 0, 1},  {"Ren", 1, 0},   {"Sora", 0, 1}, {"Mio", 1, 1}, {"Mio", 0, 0},
      {"So", 0, 1},  // part of a longer name matches it
  };
  for (const auto& c : cases) {
    gSettings.VoiceEnableAnother = c.another;
    EXPECT_EQ(IsCharacterVoiceEnabled(c.name), c.expected) << c.name;
  }
  // A name found only across two characters' bytes is no name: 0x82 0xA0 0x82 holds 0xA0 0x82.
  CopyTextField(gSettings.VoiceAllNames, "\x82\xa0\x82\xa2");
  // 0xA0 0x82 starts on a trail byte, so it counts as unlisted and this flag gives 1. 0x82 0xA2 is
  // the real second character: listed, but missing from the emptied enable list, so 0.
  gSettings.VoiceEnableAnother = 1;
  CopyTextField(gSettings.VoiceEnableList, "");
  EXPECT_EQ(IsCharacterVoiceEnabled("\xa0\x82"), 1);
  EXPECT_EQ(IsCharacterVoiceEnabled("\x82\xa2"), 0);
}

}  // namespace
