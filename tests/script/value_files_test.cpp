/*
 * Checks how the "#" and "$" variable tables are turned into byte images and files, and how they
 * come back. A typical test fills a table through Make, takes a copy of the built image through
 * Image, clears the table, reads the bytes back and compares the entries. The file tests go
 * through SaveGlobalVals inside a temporary game folder, and some of them load the result again.
 * Tables, applier, loader, save folder and the save switch are shared by all the tests, so the
 * fixture resets them; other shared state is reset by the test that changes it.
 */
#include "script/value_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "script/variables.h"
#include "tests/support/temp_folder.h"

namespace {

// The builder hands over a block that has to be released with FreeBlock. Copying it into a vector
// first lets the tests slice, alter and compare the bytes without tracking ownership.
std::vector<uint8_t> Image(uint8_t* (*build)(uint32_t*)) {
  uint32_t size = 0;
  uint8_t* p = build(&size);
  EXPECT_NE(p, nullptr);
  std::vector<uint8_t> out(p, p + size);
  FreeBlock(p);
  return out;
}

// Writes the fields directly instead of using the setters, so a test can combine kind, number,
// text and tag freely. strncpy pads with zeros, so a shorter text fully replaces a longer one, but
// it leaves the last byte of the field unwritten.
VariableEntry* Make(const char* name, uint8_t kind, double number, const char* text, const char* tag) {
  VariableEntry* e = FindOrCreateVariable(name);
  e->kind = kind;
  e->number = number;
  std::strncpy(e->text, text, sizeof e->text - 1);
  std::strncpy(e->tag, tag, sizeof e->tag - 1);
  // The hash must agree with the tag, and an entry without a tag carries 0; the round-trip test
  // expects the same 0 after reading.
  e->tagHash = *tag ? StringByteSum(tag) : 0;
  return e;
}

int gApplied = 0;
int CountApplied(VariableEntry*) { return ++gApplied; }

// For each applied entry: its name and how many entries of the "#" table were in use then.
std::vector<std::pair<std::string, size_t>> gApplyLog;
// Counts used entries from the front and stops at the first free one, which works because entries
// are taken in order without gaps. The entry being applied is already in the table, so it is part
// of the count.
int LogApplied(VariableEntry* entry) {
  size_t capacity = 0;
  const VariableEntry* table = GetVariableTable('#', &capacity);
  size_t used = 0;
  while (used < capacity && table[used].used) ++used;
  gApplyLog.emplace_back(entry->name, used);
  return 1;
}

class ValueFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGlobalVariables();
    ClearLocalVariables();
    // With the switch at 0 SaveGlobalVals reports success without writing, so the file tests need
    // it on.
    gSystem.SaveEnabled.store(1);
    gApplied = 0;
  }
  void TearDown() override {
    SetValueApplier(nullptr);
    SetValueFilesSaveFolder("");
    SetGlobalValueLoader(nullptr);
    gSystem.SaveEnabled.store(1);
    ClearGlobalVariables();
    ClearLocalVariables();
  }
};

}  // namespace

TEST_F(ValueFilesTest, RecordsHaveTheExactLayout) {
  Make("#t", VariableText, 0, "ab", "");
  Make("#g", VariableText, 0, "xy", "key");
  const std::vector<uint8_t> image = Image(BuildGlobalValImage);
  // 16 header bytes and two records of 1024 each give 2064, the same total the header stores in
  // its third word.
  ASSERT_EQ(image.size(), 16u + 2 * 1024);
  ByteCursor header(image.data(), 16);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4), "TVSG");
  header.Skip(4);
  EXPECT_EQ(header.U32(), 0xF1F1FAC4u);
  EXPECT_EQ(header.U32(), 2u * 1024 + 16);
  EXPECT_EQ(header.U32(), 2u);
  // kind, name, 4 zeros, number, text, 4 zeros, and 4 zeros for the absent tag.
  std::vector<uint8_t> want(1024, 0);
  want[0] = 1;
  std::memcpy(&want[1], "#t", 2);
  // Name and text take only the bytes they need, so later fields move with them. With the two-byte
  // name "#t" the text starts at 1 + 2 + 4 + 8 = 15; the number 0 leaves its eight bytes zero.
  std::memcpy(&want[1 + 2 + 4 + 8], "ab", 2);
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 16, image.begin() + 16 + 1024), want);
  const uint8_t* second = image.data() + 16 + 1024;
  // In the second record the text "xy" fills bytes 15 and 16 and four zeros follow, so the tag
  // starts at 21. Seven compared bytes cover "key" and the four zeros after it.
  EXPECT_EQ(std::memcmp(second + 1 + 2 + 4 + 8 + 2 + 4, "key\0\0\0\0", 7), 0);
}

TEST_F(ValueFilesTest, RoundTripKeepsTextTagsAndExactNumbers) {
  // Values that a detour through decimal text or a plain comparison could hide: a sum with
  // rounding error, negative zero, the smallest subnormal and a very large magnitude.
  const double numbers[] = {0.1 + 0.2, -0.0, 5e-324, -1e308, 42};
  Make("#plain", VariableText, 0, "\x82\xa0 text", "");  // あ text
  Make("#arr/1", VariableText, 0, "value", "tagged");
  Make("#unset", VariableUnassigned, 0, "", "");
  char name[16];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(name, sizeof name, "#n%d", i);
    Make(name, VariableNumber, numbers[i], "", "");
  }
  const std::vector<uint8_t> image = Image(BuildGlobalValImage);
  ClearGlobalVariables();
  SetValueApplier(CountApplied);
  ASSERT_EQ(ReadGlobalVals(image.data(), static_cast<uint32_t>(image.size())), 1);
  // Four entries from "#plain", "#arr", "#arr/1" and "#unset", plus five numbers, make nine.
  EXPECT_EQ(gApplied, 9);  // "#arr" is created as the base of "#arr/1"

  VariableEntry* plain = FindVariable("#plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->kind, VariableText);
  EXPECT_STREQ(plain->text, "\x82\xa0 text");
  EXPECT_EQ(plain->tagHash, 0u);
  // The record holds no hashes, so the reader has to rebuild them from the name and tag; lookups
  // depend on them.
  EXPECT_EQ(plain->nameHash, StringByteSum("#plain"));
  VariableEntry* tagged = FindVariableByTag("#arr/", "tagged");
  ASSERT_NE(tagged, nullptr);
  EXPECT_STREQ(tagged->text, "value");
  EXPECT_EQ(FindVariable("#unset")->kind, VariableUnassigned);
  for (int i = 0; i < 5; ++i) {
    std::snprintf(name, sizeof name, "#n%d", i);
    const VariableEntry* e = FindVariable(name);
    ASSERT_NE(e, nullptr);
    uint64_t a, b;
    // Compares bit patterns because -0.0 == 0.0 would let a lost sign pass.
    std::memcpy(&a, &e->number, 8);
    std::memcpy(&b, &numbers[i], 8);
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(e->text[0], 0);
  }
}

TEST_F(ValueFilesTest, EachRecordIsAppliedAsItIsRead) {
  Make("#SYSTEM_a", VariableNumber, 1, "", "");
  Make("#b", VariableNumber, 2, "", "");
  Make("#SYSTEM_c", VariableText, 0, "x", "");
  const std::vector<uint8_t> image = Image(BuildGlobalValImage);
  ClearGlobalVariables();
  // SetUp does not empty this log, so the test does.
  gApplyLog.clear();
  SetValueApplier(LogApplied);
  ASSERT_EQ(ReadGlobalVals(image.data(), static_cast<uint32_t>(image.size())), 1);
  // The applier of a record sees the records before it restored, not the ones after it.
  const std::vector<std::pair<std::string, size_t>> expected = {{"#SYSTEM_a", 1}, {"#b", 2}, {"#SYSTEM_c", 3}};
  EXPECT_EQ(gApplyLog, expected);
}

TEST_F(ValueFilesTest, EmptyTableIsSixteenBytesAndReadingItClears) {
  const std::vector<uint8_t> empty = Image(BuildLocalValImage);
  ASSERT_EQ(empty.size(), 16u);
  EXPECT_EQ(std::memcmp(empty.data(), "TVSL", 4), 0);
  EXPECT_EQ(empty[12], 0);
  Make("$x", VariableNumber, 1, "", "");
  // An image with no records is valid content and returns 1; the table is emptied, unlike with
  // refused content, which leaves it alone.
  ASSERT_EQ(ReadLocalVals(empty.data(), 16), 1);
  EXPECT_EQ(FindVariable("$x"), nullptr);
}

TEST_F(ValueFilesTest, LocalContentReadAsGlobalFillsTheGlobalTable) {
  Make("$s", VariableNumber, 3, "", "");
  const std::vector<uint8_t> image = Image(BuildLocalValImage);
  ASSERT_EQ(ReadGlobalVals(image.data(), static_cast<uint32_t>(image.size())), 1);
  size_t count = 0;
  VariableTableGuard guard;
  const VariableEntry* table = GetVariableTable('#', &count);
  // The reading function picks the table, not the image's signature or the sigil in the name. Slot
  // 0 is read directly because a lookup of "$s" would search the "$" table, where the original
  // entry still stands.
  EXPECT_STREQ(table[0].name, "$s");
}

TEST_F(ValueFilesTest, OversizedVariablesAreCutToFitTheirRecord) {
  const std::string name = "#" + std::string(126, 'n');
  const std::string tag(127, 't');
  // A text of two-byte characters: the cut must not split one.
  std::string text;
  while (text.size() < 1022) text += "\x82\xa0";
  // Both names are 127 bytes long: the second swaps the last "n" for "2". A first record that ran
  // over its 1024 bytes would damage the start of the second.
  for (const char* suffix : {"", "2"}) {
    std::string n = name.substr(0, name.size() - std::strlen(suffix)) + suffix;
    Make(n.c_str(), VariableText, 7, text.c_str(), tag.c_str());
  }
  const std::vector<uint8_t> image = Image(BuildGlobalValImage);
  ASSERT_EQ(image.size(), 16u + 2 * 1024);
  EXPECT_EQ(image[16 + 1024], VariableText);  // the second record starts where it should
  ClearGlobalVariables();
  ASSERT_EQ(ReadGlobalVals(image.data(), static_cast<uint32_t>(image.size())), 1);
  const VariableEntry* e = FindVariable(name.c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->tag, tag.c_str());
  // The 1003 is the record size less its fixed bytes: 1 for the kind, 8 for the number and three
  // groups of 4 zeros. That leaves 749 for the text, an odd number, so the last two-byte character
  // is dropped and 748 remain.
  EXPECT_EQ(std::strlen(e->text), 748u);  // 1003 - 127 - 127, rounded down to whole characters
  EXPECT_EQ(e->number, 7);
  EXPECT_NE(FindVariable((name.substr(0, 126) + "2").c_str()), nullptr);
}

TEST_F(ValueFilesTest, CorruptContentIsRefusedAndChangesNothing) {
  Make("#a", VariableText, 0, "hello", "");
  Make("#b", VariableNumber, 2, "", "");
  const std::vector<uint8_t> good = Image(BuildGlobalValImage);
  // Added after the image was taken, so it is lost if a refused read clears or replaces the table.
  Make("#keep", VariableNumber, 9, "", "");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"first word zero", good},
      {"wrong second word", good},
      {"count beyond the records", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"count beyond the table", good},
      {"name without an end", good},
      {"text without an end", good},
  };
  std::memset(cases[1].bytes.data(), 0, 4);
  cases[2].bytes[4] ^= 1;
  // The count sits at offset 12 of the header.
  PutU32(cases[4].bytes.data() + 12, 14337);
  // Overwrites everything after the kind byte, so the search for the name's end finds no zero
  // within the record.
  std::memset(cases[5].bytes.data() + 16 + 1, 'x', 1023);
  // Only the second record is damaged, from its text at offset 15 to its end. The first one is
  // still valid, so "#keep" survives only if the whole image is checked before the table is
  // touched.
  std::memset(cases[6].bytes.data() + 16 + 1024 + 1 + 2 + 4 + 8, 'y', 1024 - 15);
  for (const Case& c : cases) {
    EXPECT_EQ(ReadGlobalVals(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0) << c.name;
    EXPECT_NE(FindVariable("#keep"), nullptr) << c.name;
  }
  EXPECT_EQ(ReadGlobalVals(nullptr, 100), 0);
  EXPECT_NE(FindVariable("#keep"), nullptr);
}

TEST_F(ValueFilesTest, CommonValueFileSavesPackedAndLoadsBack) {
  TempGameFolder game;
  const std::string save = (game.path() / "Save").string();
  SetValueFilesSaveFolder(save.c_str());
  // The write policy admits the save folder.
  SetFileSearchPaths("", save.c_str());
  Make("#score", VariableNumber, 12.5, "", "");
  ASSERT_EQ(SaveGlobalVals(), 1);
  // The file starts with a signature of its own, not with the "TVSG" of the bare image.
  EXPECT_EQ(game.Read("Save/common/val.tvf").substr(0, 4), "TVSF");
  EXPECT_TRUE(std::filesystem::is_directory(game.path() / "Save" / "images")) << "the folders of every save";
  ClearGlobalVariables();
  ASSERT_EQ(LoadCommonValueFile(), 1);
  ASSERT_NE(FindVariable("#score"), nullptr);
  EXPECT_EQ(FindVariable("#score")->number, 12.5);
  // TearDown does not reset the search paths.
  SetFileSearchPaths("", "");
}

TEST_F(ValueFilesTest, SavingDisabledWritesNothing) {
  TempGameFolder game;
  const std::string save = (game.path() / "Save").string();
  SetValueFilesSaveFolder(save.c_str());
  gSystem.SaveEnabled.store(0);
  // Disabled saving counts as success, and not even the save folder is created.
  EXPECT_EQ(SaveGlobalVals(), 1);
  EXPECT_FALSE(game.Has("Save"));
}

TEST_F(ValueFilesTest, AFailedSaveKeepsThePreviousFile) {
  TempGameFolder game;
  game.Write("Save/common/val.tvf", "previous");
  Make("#x", VariableNumber, 1, "", "");
  // A save folder whose "common" is a plain file cannot be made.
  game.Write("Other/common", "file");
  SetValueFilesSaveFolder("Other");
  EXPECT_EQ(SaveGlobalVals(), 0);
  SetValueFilesSaveFolder("");
  EXPECT_EQ(SaveGlobalVals(), 0);
  EXPECT_EQ(game.Read("Save/common/val.tvf"), "previous");
}

TEST_F(ValueFilesTest, InitVariablesReadsTheCommonFileAndAppliesSystemVariables) {
  TempGameFolder game;
  SetValueFilesSaveFolder("save");
  InstallValueFiles();
  SetVariableNumber("#SYSTEM_play_speed", 5);
  SetVariableNumber("#SYSTEM_skip_absolute", 1);  // applied only by the system-variable applier
  SetVariableText("#flag", "seen");
  ASSERT_EQ(SaveGlobalVals(), 1);
  ClearGlobalVariables();
  // Values other than the saved 5 and 1, so the checks below can pass only if loading the file
  // sets them.
  gSystem.PlaySpeedIndex.store(3);
  gSystem.SkipAbsolute.store(0);
  ASSERT_EQ(InitVariables(), 1);
  EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 5u);
  EXPECT_EQ(gSystem.SkipAbsolute.load(), 1u);
  // The fixture does not restore this field or PlaySpeedIndex, so both are put back here.
  gSystem.SkipAbsolute.store(0);
  char text[16];
  EXPECT_EQ(GetVariableText("#flag", text, sizeof text), 1);
  EXPECT_STREQ(text, "seen");
  gSystem.PlaySpeedIndex.store(3);
}
