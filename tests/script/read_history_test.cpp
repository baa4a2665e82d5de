/*
 * Checks the read history, a global list with one entry per script file name and text size,
 * holding a read flag for each byte of the text. Scanning a text through the fixture registers its
 * entry with most bytes already read; the tests then mark offsets, query them and compare the
 * flags as strings of 0 and 1. The list is also turned into a byte image, which is saved, loaded,
 * cut short and patched to see that it comes back whole or not at all. Saving depends on the
 * global settings that the fixture fills in, and skipping depends on the global engine state, so
 * tests that change the state put it back.
 */
#include "script/read_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

// The flags of the file's first size bytes as a string of '0' and '1'.
std::string Flags(const FileObject& file) {
  std::string out;
  // Asks through the public query for each offset, so a file whose name and size have no entry
  // comes out as all zeros.
  for (uint32_t i = 0; i < file.size; ++i) out += IsTextRead(&file, i) ? '1' : '0';
  return out;
}

std::vector<uint8_t> Image() {
  uint32_t size = 0;
  uint8_t* image = BuildReadHistoryImage(&size);
  // EXPECT, since gtest's ASSERT can't be used in a function that returns a value.
  EXPECT_NE(image, nullptr);
  std::vector<uint8_t> out(image, image + size);
  // The image is a block of its own that the caller has to free. The vector copy lets tests
  // compare two states by value.
  FreeBlock(image);
  return out;
}

class ReadHistoryTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Made after the engine is set up and dropped before it is torn down, so the scanned contexts
    // exist only while the engine does.
    script_ = std::make_unique<ScriptFixture>();
    gSystem.SaveEnabled = 1;
    std::strcpy(gSettings.SaveFolder, "save");
  }
  void TearDown() override {
    script_.reset();
    gSettings.SaveFolder[0] = '\0';
    EngineFixture::TearDown();
  }
  ScriptFixture& fixture() { return *script_; }
  // Scans the text and returns a reference to slot 0 of the resulting context, not a copy. Tests
  // go on using such a reference after later scans.
  const FileObject& ScanFile(const std::string& text, const char* path = "t.s") {
    return fixture().Scan(text, nullptr, 0, path)->files[0];
  }

 private:
  std::unique_ptr<ScriptFixture> script_;
};

TEST_F(ReadHistoryTest, NewTextLeavesOnlyTheLineEndsOfScriptLinesUnread) {
  const std::string text = "a;\r\n// c\r\nb;\n/* d */\n\n\"q\n\"z\nx\x10y";
  const FileObject& file = ScanFile(text);
  // One group per kind of line. "a;\r\n" leaves both line end bytes unread, the comment line is
  // all read, and "b;\n" leaves its one line end. The block comment and the blank line give nine
  // read bytes, the two lines that begin with a quote leave their line ends unread, and the last
  // line has no line end to leave.
  EXPECT_EQ(Flags(file), std::string("1100") + "111111" + "110" + "111111111" + "110110" + "111");
  // The scanner's marks are read line ends now.
  EXPECT_EQ(file.buffer[file.size - 2], '\n');
  EXPECT_EQ(CountReadHistoryEntries(), 1);
}

TEST_F(ReadHistoryTest, MarksAndTheSizeRule) {
  const FileObject& first = ScanFile("a;\nb;\n", "x/t.s");
  EXPECT_EQ(IsTextRead(&first, 2), 0);
  // The 1 says that an entry for this name and size was found, not that a flag changed: the offset
  // at the size below gives 1 too, and the unknown file at the end gives 0.
  EXPECT_EQ(MarkTextRead(&first, 2), 1);
  EXPECT_EQ(IsTextRead(&first, 2), 1);
  // Offsets at or behind the size are ignored.
  EXPECT_EQ(MarkTextRead(&first, first.size), 1);
  EXPECT_EQ(IsTextRead(&first, first.size), 0);
  // A range that runs past the text is clipped. It starts at 4, so it covers the last unread line
  // end at 5, and offset 2 was marked above.
  EXPECT_EQ(MarkRangeRead(&first, 4, first.size + 100), 1);
  EXPECT_EQ(Flags(first), "111111");

  // Another folder, same name and size: the same entry, the flags kept.
  const FileObject& same = ScanFile("c;\nd;\n", "y/T.s");
  EXPECT_EQ(CountReadHistoryEntries(), 2);  // the name part differs in case: another file
  const FileObject& sameName = ScanFile("c;\nd;\n", "y/t.s");
  EXPECT_EQ(CountReadHistoryEntries(), 2);
  // The folder is no part of the key, so y/t.s finds the entry made for x/t.s with the marks set
  // through it.
  EXPECT_EQ(Flags(sameName), "111111");
  EXPECT_EQ(Flags(same), "110110");
  // An edit that changes the size starts the read state again.
  const FileObject& edited = ScanFile("a;\nb;\nc;\n", "t.s");
  EXPECT_EQ(Flags(edited), "110110110");
  EXPECT_EQ(IsTextRead(&first, 2), 0);  // the old size has no entry any more

  FileObject unknown{};
  std::strcpy(unknown.path, "none.s");
  unknown.size = 10;
  EXPECT_EQ(MarkTextRead(&unknown, 1), 0);
  EXPECT_EQ(IsTextRead(&unknown, 1), 0);
}

// Skipping ends when three things hold together: the marked byte was unread, skip-absolute is off
// and the engine is in its running state. The first row meets all three and each other row breaks
// one. The byte ends up read in all four.
TEST_F(ReadHistoryTest, TheFirstUnreadLineEndStopsSkippingOnlyInTheRunningState) {
  struct Case {
    const char* name;
    uint32_t skipAbsolute;
    uint32_t state;
    uint32_t offset;
    uint32_t skipAfter;
  };
  const Case cases[] = {
      {"unread line end while skipping", 0, StateRunning, 2, 0},
      {"already read text", 0, StateRunning, 0, 1},
      {"skip-absolute on", 1, StateRunning, 2, 1},
      {"system screen", 0, StateSystemScreen, 2, 1},
  };
  for (const Case& c : cases) {
    const FileObject& file = ScanFile("a;\nb;\n", "skip.s");
    gSystem.SkipMode = 1;
    gSystem.SkipAbsolute = c.skipAbsolute;
    gSystem.EngineState = c.state;
    EXPECT_EQ(MarkTextRead(&file, c.offset), 1) << c.name;
    EXPECT_EQ(gSystem.SkipMode.load(), c.skipAfter) << c.name;
    EXPECT_EQ(IsTextRead(&file, c.offset), 1) << c.name;
    // Drops the entry so that the next row's scan starts with offset 2 unread again. Otherwise the
    // marks of the first row would remain and the later rows would keep skipping for the wrong
    // reason.
    FreeReadHistory();
  }
  gSystem.EngineState = StateRunning;
}

TEST_F(ReadHistoryTest, RoundTripThroughTheHistoryFile) {
  const FileObject& a = ScanFile("a;\nb;\n", "a.s");
  const FileObject& b = ScanFile("c;\r\nd;\r\n", "dir/b.s");
  MarkTextRead(&a, 2);
  MarkTextRead(&b, 3);
  // Taken before saving, so the comparison after the reload covers names, sizes, flags and the
  // order of entries.
  const std::vector<uint8_t> before = Image();
  ASSERT_EQ(SaveReadHistory(), 1);
  EXPECT_EQ(fixture().folder().Read("save/common/cqst.tvf").substr(0, 4), "TVSF");
  // Returns 1 when there was a list to free and 0 when it was already empty. Emptying it here
  // makes sure that what is found later came from the file.
  EXPECT_EQ(FreeReadHistory(), 1);
  EXPECT_EQ(FreeReadHistory(), 0);
  ASSERT_EQ(LoadReadHistory(), 1);
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(Flags(a), "111110");
  // Just the byte at 3 was marked, the second half of the first "\r\n"; the "\r" at 2 stays
  // unread.
  EXPECT_EQ(Flags(b), "11011100");

  // A missing or damaged file leaves an empty list.
  fixture().folder().Write("save/common/cqst.tvf", "not a history");
  EXPECT_EQ(LoadReadHistory(), 0);
  EXPECT_EQ(CountReadHistoryEntries(), 0);
  std::filesystem::remove(fixture().folder().path() / "save/common/cqst.tvf");
  EXPECT_EQ(LoadReadHistory(), 0);

  // With saving disabled nothing is read or written.
  ScanFile("a;\nb;\n", "a.s");
  gSystem.SaveEnabled = 0;
  // With saving off both calls report success without doing anything. The file was removed above,
  // so its absence shows that nothing was written, and the one entry left is from the scan just
  // before.
  EXPECT_EQ(SaveReadHistory(), 1);
  EXPECT_FALSE(fixture().folder().Has("save/common/cqst.tvf"));
  EXPECT_EQ(LoadReadHistory(), 1);
  EXPECT_EQ(CountReadHistoryEntries(), 1);
}

TEST_F(ReadHistoryTest, DamagedImagesAreDroppedWhole) {
  ScanFile("a;\nb;\n", "a.s");
  ScanFile("c;\nd;\n", "b.s");
  const std::vector<uint8_t> good = Image();
  // The layout is a 4 byte count, then for each entry a 4 byte size, a 260 byte name and one flag
  // byte per text byte. Two texts of 6 bytes give 4 + 2 * 270 = 544.
  ASSERT_EQ(good.size(), 4u + 2 * (4 + 260 + 6));
  // Every truncation fails, and leaves no entry behind.
  for (size_t n = 0; n < good.size(); ++n) {
    // From 274 bytes on the first entry is complete, and it must still be dropped when the second
    // is cut. The first round also shows that a failed read discards the entries that were there
    // before.
    ASSERT_EQ(ReadReadHistoryImage(good.data(), n), 0) << n;
    ASSERT_EQ(CountReadHistoryEntries(), 0) << n;
  }
  struct Patch {
    const char* name;
    size_t offset;
    uint32_t value;
  };
  // Offset 0 is the count, 4 the first entry's size and 4 + 270 the second's. The value 7 asks for
  // one byte more than the 6 that remain. 0xFFFFFFF0 plus the 264 bytes of size and name would
  // wrap to 248 in 32 bits and look like a fit.
  const Patch patches[] = {
      {"count beyond the entries", 0, 3},
      {"huge count", 0, 0xFFFFFFFFu},
      {"second size beyond the data", 4 + 270, 7},
      {"first size swallowing the second entry", 4, 0xFFFFFFF0u},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> bad = good;
    PutU32(bad.data() + p.offset, p.value);
    EXPECT_EQ(ReadReadHistoryImage(bad.data(), bad.size()), 0) << p.name;
    EXPECT_EQ(CountReadHistoryEntries(), 0) << p.name;
  }
  // A name without its terminator is cut and terminated.
  std::vector<uint8_t> unterminated = good;
  // Byte 8 is where the first name starts, behind the count and the size.
  std::memset(unterminated.data() + 8, 'n', 260);
  ASSERT_EQ(ReadReadHistoryImage(unterminated.data(), unterminated.size()), 1);
  const std::vector<uint8_t> read = Image();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()) + 8), std::string(259, 'n'));
  EXPECT_EQ(ReadReadHistoryImage(good.data(), good.size()), 1);
  // Reading an image replaces the list instead of adding to it, so nothing of the patched name is
  // left.
  EXPECT_EQ(Image(), good);
}

// The call returns whether the block was fully read before the change, and a null third argument
// only asks. Setting "true" therefore gives 0 and the next query 1; "no" gives 1 and the next
// query 0. Block c stays unread while main is set, so the change is limited to the named block.
TEST_F(ReadHistoryTest, ReadFlagsOfABlock) {
  fixture().Write("main.s", "\nscene main {\n a;\n b;\n}\ncut c {\n x;\n}\n");
  fixture().Write("other.s", "\nscene o {\n y;\n}\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(SetReadFlags("main.s", "main", nullptr), 0);
  EXPECT_EQ(SetReadFlags("dir/main.s", "main", "true"), 0);  // the result from before the change
  EXPECT_EQ(SetReadFlags("main.s", "main", nullptr), 1);
  EXPECT_EQ(SetReadFlags("main.s", "c", nullptr), 0);
  EXPECT_EQ(SetReadFlags("main.s", "main", "no"), 1);
  EXPECT_EQ(SetReadFlags("main.s", "main", nullptr), 0);
  EXPECT_EQ(SetReadFlags("main.s", "missing", nullptr), 0);

  // A file no context has loaded is scanned on its own; the chain is left alone.
  EXPECT_EQ(SetReadFlags("other.s", "o", "TRUE"), 0);
  // The extra scan must not show up in the chain or in a file slot, yet its flags persist, as the
  // next query shows.
  EXPECT_EQ(context->next, nullptr);
  EXPECT_EQ(FindFileSlot(context, "other.s"), -1);
  EXPECT_EQ(SetReadFlags("other.s", "o", nullptr), 1);

  // "NULL" means the whole file.
  EXPECT_EQ(SetReadFlags("main.s", "Null", "TRUE"), 1);
  // Block c was unread until the whole-file call, so this 1 comes from that call. The 1 returned
  // by the call itself is not the earlier state, since main had just been set unread.
  EXPECT_EQ(SetReadFlags("main.s", "c", nullptr), 1);
  EXPECT_EQ(Flags(context->files[0]), std::string(context->files[0].size, '1'));
  EXPECT_EQ(SetReadFlags("none.s", "NULL", "TRUE"), 0);
}

}  // namespace
