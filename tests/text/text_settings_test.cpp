// The text settings: what System.ini and the variables give, the once-per-process rule, the
// interval setter and the line-breaking lists.
#include "text/text_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "script/variables.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/ini_fixture.h"

namespace fs = std::filesystem;

namespace {

#define INI_TEXT "\x83\x65\x83\x4c\x83\x58\x83\x67"  // "テキスト"

// Works in a temporary folder made the current directory, because the settings are read from
// system/System.ini below it. Settings and variables are process-wide, so they are cleared on both
// sides of a test.
class TextSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    fs::current_path(folder_.path());
    ClearGlobalVariables();
    ClearLocalVariables();
    ResetTextSettingsForTests();
  }
  void TearDown() override {
    // Leaves the folder before folder_ is destroyed with the fixture.
    fs::current_path(oldCwd_);
    ClearGlobalVariables();
    ClearLocalVariables();
    ResetTextSettingsForTests();
  }
  void WriteIni(const std::string& text) {
    fs::create_directories(folder_.path() / "system");
    // Binary mode keeps the bytes of the text unchanged, and the unnamed stream closes at the end
    // of the statement, so the file is complete when the settings are read.
    std::ofstream(folder_.path() / "system" / "System.ini", std::ios::binary) << text;
  }

  TempFolder folder_;
  fs::path oldCwd_;
};

TEST_F(TextSettingsTest, SystemIniGivesTheSettings) {
  struct Case {
    const char* name;
    // No file and an empty file both give a row margin of 16; once the file holds a section, a
    // missing margin_row gives 0.
    std::optional<std::string> ini;  // none: no file
    int32_t line, row;
    // Ruby height for a 24-pixel font: ruby_rate 50 gives 12, while 0 or no rate gives the fixed
    // 10.
    int32_t rubyAt24;
    std::string badStart, badEnd;
  };
  // The longest list that is taken. With one byte more the list stays empty instead of being cut.
  const std::string list255(255, '!');
  const Case cases[] = {
      {"no file: the defaults", std::nullopt, 0, 16, 10, "", ""},
      {"empty file: the defaults", std::string(), 0, 16, 10, "", ""},
      {"no margin_row key gives 0", IniFixture().Section(INI_TEXT).Key("margin_line", "3").text(), 3, 0, 10, "", ""},
      {"every key",
       IniFixture()
           .Section(INI_TEXT)
           .Key("margin_line", "2")
           .Key("margin_row", "24")
           .Key("bad_start", "\x81\x41\x81\x42")  // "、。"
           .Key("bad_end", "\x81\x75")          // "「"
           .Key("ruby_rate", "50")
           .text(),
       2, 24, 12, "\x81\x41\x81\x42", "\x81\x75"},
      {"ruby_rate 0 gives 10 pixels", IniFixture().Section(INI_TEXT).Key("ruby_rate", "0").text(), 0, 0, 10, "", ""},
      {"a list of 255 bytes is taken", IniFixture().Section(INI_TEXT).Key("bad_start", list255).text(), 0, 0, 10,
       list255, ""},
      {"a list of 256 bytes is not", IniFixture().Section(INI_TEXT).Key("bad_end", list255 + "!").text(), 0, 0, 10,
       "", ""},
      {"another section only", IniFixture().Section(INI_FONT).Key("size", "20").text(), 0, 0, 10, "", ""},
  };
  for (const Case& c : cases) {
    // Without the reset the first row would stay loaded, as later calls return 1 without reading.
    ResetTextSettingsForTests();
    std::error_code ec;
    // Removes the file of the row before, which a row without a file must not find.
    fs::remove(folder_.path() / "system" / "System.ini", ec);
    if (c.ini) WriteIni(*c.ini);
    ASSERT_EQ(LoadTextSettings(), 1) << c.name;
    EXPECT_EQ(TextSettingsLoaded.load(), 1u) << c.name;
    EXPECT_EQ(TextMarginLine.load(), c.line) << c.name;
    EXPECT_EQ(TextMarginRow.load(), c.row) << c.name;
    EXPECT_EQ(RubyFontHeight(24), c.rubyAt24) << c.name;
    EXPECT_EQ(std::string(BadStartChars), c.badStart) << c.name;
    EXPECT_EQ(std::string(BadEndChars), c.badEnd) << c.name;
  }
}

TEST_F(TextSettingsTest, TheVariablesAndTheOnceRule) {
  SetVariableNumber("#SYSTEM_text_speed", 500);
  // The fraction is dropped: 45.7 is loaded as 45.
  SetVariableNumber("$SYSTEM_text_interval", 45.7);
  WriteIni(IniFixture().Section(INI_TEXT).Key("margin_row", "20").text());
  ASSERT_EQ(LoadTextSettings(), 1);
  EXPECT_EQ(TextInterval.load(), 45u);
  // The variable was missing before, so the load itself created it with 0; the fallback -1 would
  // show its absence.
  EXPECT_EQ(GetVariableNumber("#SYSTEM_text_auto", -1), 0);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_text_speed", -1), 500) << "an existing speed stays";
  EXPECT_EQ(TextMarginRow.load(), 20);

  // A second call reads nothing again.
  SetVariableNumber("$SYSTEM_text_interval", 99);
  WriteIni(IniFixture().Section(INI_TEXT).Key("margin_row", "5").text());
  ASSERT_EQ(LoadTextSettings(), 1);
  EXPECT_EQ(TextInterval.load(), 45u);
  EXPECT_EQ(TextMarginRow.load(), 20);

  // Without the variables: interval 30 and a new speed of 1000.
  ResetTextSettingsForTests();
  ClearGlobalVariables();
  ClearLocalVariables();
  ASSERT_EQ(LoadTextSettings(), 1);
  EXPECT_EQ(TextInterval.load(), 30u);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_text_speed", -1), 1000);
}

TEST_F(TextSettingsTest, SetTextIntervalRefusesANegativeValue) {
  ASSERT_EQ(SetTextInterval(40), 1);
  EXPECT_EQ(SetTextInterval(-5), 0);
  // A refused value touches neither the setting nor the variable.
  EXPECT_EQ(TextInterval.load(), 40u);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_text_interval", -1), 40);
  SetVariableText("$SYSTEM_text_interval", "kept");
  // 0 is still accepted. A variable has a number and a text side by side, and the setter writes
  // the number alone.
  ASSERT_EQ(SetTextInterval(0), 1);
  EXPECT_EQ(TextInterval.load(), 0u);
  EXPECT_EQ(GetVariableNumber("$SYSTEM_text_interval", -1), 0);
  char text[16];
  GetVariableText("$SYSTEM_text_interval", text, sizeof text);
  EXPECT_STREQ(text, "kept") << "the text stays";
}

TEST_F(TextSettingsTest, ListsMixSingleAndDoubleByteCharacters) {
  // "、" "!" half-width "ｧ" "。" then a lone lead byte.
  std::memcpy(BadStartChars, "\x81\x41!\xA7\x81\x42\x81", 8);
  std::memcpy(BadEndChars, "\x81\x41", 3);
  struct Case {
    const char* name;
    uint32_t code;
    int start, end;
  };
  const Case cases[] = {
      {"full-width comma", 0x8141, 1, 1},
      {"full stop", 0x8142, 1, 0},
      {"single byte", '!', 1, 0},
      {"half-width katakana is one byte", 0xA7, 1, 0},
      {"a trail byte is no character", 0x41, 0, 0},
      {"a pair across characters is none", 0x21A7, 0, 0},
      {"the lone lead byte matches nothing", 0x81, 0, 0},
      {"nor does it join the terminator", 0x8100, 0, 0},
      {"absent", 0x82A0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBadStartChar(c.code), c.start) << c.name;
    EXPECT_EQ(IsBadEndChar(c.code), c.end) << c.name;
  }
  // A lone lead byte steps no further than the terminator, whatever lies behind it.
  std::memcpy(BadEndChars, "A\x81\0Z", 4);
  EXPECT_EQ(IsBadEndChar('A'), 1);
  EXPECT_EQ(IsBadEndChar('Z'), 0);
  // A full list without a terminator ends with the buffer.
  std::memset(BadStartChars, 'x', sizeof BadStartChars);
  EXPECT_EQ(IsBadStartChar('x'), 1);
  EXPECT_EQ(IsBadStartChar('y'), 0);
}

}  // namespace
