/*
 * Parses archive images that ArchiveBuilder makes in memory and checks three things: the entries
 * read from the index, the refusal of damaged images, and the lookup of paths. The index tests
 * free each parsed archive themselves; the lookup tests leave that to MountedImages, which chains
 * its archives into the global ArchiveList that LocateArchiveEntry searches. Where two archives
 * hold the same name, list order settles which one answers, so the order of the Mount calls is
 * part of what those tests expect.
 */
#include "foundation/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/archive_writer.h"
#include "foundation/scramble_tables.h"
#include "tests/support/archive_builder.h"

namespace {

// An archive parsed from a built image and linked into ArchiveList under a base name, for
// lookups without touching the file system. Unlinks itself at the end of the test.
class MountedImages {
 public:
  // Starts from an empty list, so an archive mounted elsewhere cannot answer a lookup in this
  // test.
  MountedImages() { ArchiveList = nullptr; }
  // The head is cleared before the archives are freed, so ArchiveList does not point at freed
  // memory. Pointers returned by Mount are dead after this.
  ~MountedImages() {
    ArchiveList = nullptr;
    for (Archive* a : archives_) FreeArchive(a);
  }
  // Appends at the tail, which makes list order equal to call order. An image that doesn't parse
  // fails the test, returns null and leaves the list as it was. The image bytes are gone on
  // return, so lookups work only from what the parser stored in the Archive.
  Archive* Mount(const char* baseName, const ArchiveBuilder& builder) {
    std::vector<uint8_t> image = builder.Build();
    Archive* a = ReadArchiveImage(image.data(), image.size());
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    // The parser is given no file name, so the name is filled in here. baseName must have room for
    // it and its terminator.
    std::strcpy(a->baseName, baseName);
    if (!archives_.empty()) {
      archives_.back()->next = a;
      a->previous = archives_.back();
    } else {
      ArchiveList = a;
    }
    archives_.push_back(a);
    return a;
  }

 private:
  // Holds the archives in mount order: back() is the tail that Mount links to, and the destructor
  // frees from here.
  std::vector<Archive*> archives_;
};

// Copies the names in index order, so one vector comparison covers count, order and spelling
// together.
std::vector<std::string> EntryNames(const Archive* a) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < a->entryCount; ++i) names.push_back(a->entries[i].name);
  return names;
}

TEST(ArchiveIndex, NamesDescrambleAndFieldsFollowTheIndex) {
  // A name of 259 bytes (the longest allowed), a Shift-JIS name and an empty entry, under
  // several key words, so the name routine is exercised at every record and byte position.
  const std::string longName = std::string(255, 'n') + ".txt";
  // The first character's second byte is 0x5C, the same value as the real separator right after
  // it, so a byte-wise reader would see two separators.
  const std::string sjisName = "\x95\x5c\\\x83\x65\x83\x58\x83\x67.txt";  // 表\テスト.txt
  for (uint32_t k : {0u, 1u, 0xFFFFFFFFu, 0x80000001u}) {
    ArchiveBuilder b;
    // The second key word wraps in 32 bits: k = 0 gives 0xFFFFFFFD and k = 0xFFFFFFFF gives 0, so
    // each of the two key words is zero once.
    b.Keys(k, ~k * 3u).Add("a.txt", "hello").Add(longName, NoiseBytes(5000, 1)).Add(sjisName, "x").Add("empty", "");
    std::vector<uint8_t> image = b.Build();
    Archive* a = ReadArchiveImage(image.data(), image.size());
    ASSERT_NE(a, nullptr) << k;
    EXPECT_EQ(EntryNames(a), (std::vector<std::string>{"a.txt", longName, sjisName, "empty"}));
    // Collects the furthest end of any entry's data. It must equal the image size, so no stray
    // bytes may follow the last entry.
    uint64_t end = 0;
    for (uint32_t i = 0; i < a->entryCount; ++i) {
      const ArchiveEntry* e = &a->entries[i];
      EXPECT_EQ(e->nameHash, EntryNameHash(e->name));
      EXPECT_EQ(e->dataStart, kArchiveHeaderSize + a->indexSize);
      EXPECT_EQ(e->scrambled, 1u);
      EXPECT_EQ(e->compressed, 1u);
      // The scrambled part is capped at name length plus 4096: 4101 bytes for "a.txt", 4355 for
      // the 259-byte name. An entry stored in fewer bytes than its cap is scrambled whole.
      const uint32_t head = static_cast<uint32_t>(std::strlen(e->name)) + 4096;
      EXPECT_EQ(e->scrambleLength, std::min(e->storedSize, head));
      EXPECT_EQ(e->entryKey, ArchiveEntryKey(a->keyWord1, a->keyWord2, e->nameHash, e->originalSize));
      end = std::max<uint64_t>(end, e->dataStart + uint64_t{e->offset} + e->storedSize);
    }
    EXPECT_EQ(end, image.size());
    FreeArchive(a);
  }
}

// Each case changes one byte of an image that has just passed, so the refusal can only come from
// that byte. The header reader and the full reader must agree.
TEST(ArchiveIndex, HeaderMustBeTvaVersionOne) {
  std::vector<uint8_t> good = ArchiveBuilder().Add("a.txt", "x").Build();
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"wrong magic", 2, 'B'},
      {"version 2", 3, 2},
      {"compressed flag 2", 15, 2},
      {"scrambled flag 7", 16, 7},
  };
  Archive header{};
  EXPECT_EQ(ReadArchiveHeader(good.data(), good.size(), &header), 1);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    EXPECT_EQ(ReadArchiveHeader(bad.data(), bad.size(), &header), 0) << c.what;
    EXPECT_EQ(ReadArchiveImage(bad.data(), bad.size()), nullptr) << c.what;
  }
  // The 32-bit index size starts at byte 37, as the next test's patches show, and so ends at 41;
  // 40 bytes cut it short by one.
  EXPECT_EQ(ReadArchiveHeader(good.data(), 40, &header), 0) << "40 bytes";
}

TEST(ArchiveIndex, CorruptIndexDropsTheArchive) {
  ArchiveImageLayout layout;
  ArchiveBuilder b;
  b.Add("a.txt", "first entry").Add("b.txt", "second entry");
  const std::vector<uint8_t> good = b.Build(&layout);
  const size_t second = layout.recordOffsets[1];
  // Both names are five bytes long. The field helpers need the length to find a record's fields.
  const uint32_t nameLength = 5;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // Each case breaks one bound the reader has to check. The count of 3 stands over two records,
  // and the last case ends the index ten bytes into the second record.
  const Case cases[] = {
      {"name length 260", second, 260},
      {"name length 0xFFFFFFFF", second, 0xFFFFFFFFu},
      {"entry past the end of the file", second + ArchiveRecordOffsetField(nameLength), 1000},
      {"stored size past the end", second + ArchiveRecordStoredField(nameLength), 0x7FFFFFFFu},
      {"offset and size that wrap in 32 bits", second + ArchiveRecordOffsetField(nameLength), 0xFFFFFFF0u},
      {"more entries than records", 17, 3},
      {"index size past the end of the file", 37, 0x10000000u},
      {"index size that wraps with the header", 37, 0xFFFFFFF0u},
      {"index shorter than its records", 37, static_cast<uint32_t>(second - kArchiveHeaderSize + 10)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    PatchU32(&bad, c.offset, c.value);
    // This case needs a second field: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would look like
    // a valid end. It is picked by its label, so a changed label must be changed here too.
    if (std::strcmp(c.what, "offset and size that wrap in 32 bits") == 0)
      PatchU32(&bad, second + ArchiveRecordStoredField(nameLength), 0x20);
    EXPECT_EQ(ReadArchiveImage(bad.data(), bad.size()), nullptr) << c.what;
  }
  // A short file: every cut of the good image fails cleanly.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(ReadArchiveImage(good.data(), n), nullptr) << "cut at " << n;
  Archive* a = ReadArchiveImage(good.data(), good.size());
  EXPECT_NE(a, nullptr);
  FreeArchive(a);
}

// No entries is a valid archive, told apart from a failed parse by the non-null result. The
// entries pointer is null then, so code must go by entryCount before touching it.
TEST(ArchiveIndex, EmptyArchiveMounts) {
  std::vector<uint8_t> image = ArchiveBuilder().Build();
  Archive* a = ReadArchiveImage(image.data(), image.size());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->entryCount, 0u);
  EXPECT_EQ(a->entries, nullptr);
  FreeArchive(a);
}

TEST(ArchiveLookup, EntryNameHash) {
  EXPECT_EQ(EntryNameHash(nullptr), 0u);
  EXPECT_EQ(EntryNameHash(""), 0u);
  EXPECT_EQ(EntryNameHash("a"), kEntryNameHashSeed - 'a');
  // Bytes count unsigned.
  EXPECT_EQ(EntryNameHash("\x82\xa0"), (kEntryNameHashSeed - 0x82u - 0xA0u) * 2u);
}

// A match takes both the hash and the whole name. Neither the right hash on a longer name nor the
// right name with a wrong hash is enough.
TEST(ArchiveLookup, FindNeedsEqualNamesNotJustAPrefix) {
  MountedImages m;
  Archive* a = m.Mount("data.tva", ArchiveBuilder().Add("a.txt.bak", "backup").Add("a.txt", "real").Add("a.txt", "dup"));
  ASSERT_NE(a, nullptr);
  // Give the longer name the shorter one's hash: only the name can tell them apart.
  a->entries[0].nameHash = EntryNameHash("a.txt");
  ArchiveEntry* e = FindArchiveEntry(a, EntryNameHash("a.txt"), "a.txt");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, &a->entries[1]) << "the first equal name in index order";
  // "a.tx" comes with its own correct hash and is a prefix of all three names, yet it must miss.
  EXPECT_EQ(FindArchiveEntry(a, EntryNameHash("a.tx"), "a.tx"), nullptr);
  EXPECT_EQ(FindArchiveEntry(a, EntryNameHash("a.txt") + 1, "a.txt"), nullptr);
}

// The lookup rewrites the path in place to lower case and backslashes, on a miss as well as on a
// hit. A path without a folder finds nothing, even though two archives hold main.txt.
TEST(ArchiveLookup, RulesTable) {
  MountedImages m;
  Archive* bgm = m.Mount("bgm.tva", ArchiveBuilder().Add("title.ogg", "bgm title").Add("sub\\deep.txt", "deep"));
  Archive* data = m.Mount("Data.tva", ArchiveBuilder().Add("title.ogg", "data title").Add("main.txt", "data main"));
  Archive* script = m.Mount("script.tva", ArchiveBuilder().Add("main.txt", "script main").Add("only.txt", "o"));
  Archive* script2 = m.Mount("script2.tva", ArchiveBuilder().Add("only.txt", "later").Add("two.txt", "2"));
  struct Case {
    const char* path;
    Archive* archive;       // null: no archive holds it
    const char* entryName;  // the entry found
    const char* pathAfter;  // the object's path after the lookup
  };
  // "script/two.txt" shows the prefix rule at work: script.tva matches but lacks the entry, and
  // script2.tva, which also begins with "script", supplies it.
  const Case cases[] = {
      {"bgm/Title.ogg", bgm, "title.ogg", "bgm\\title.ogg"},
      {"BGM\\TITLE.OGG", bgm, "title.ogg", "bgm\\title.ogg"},
      {"./bgm/sub/Deep.txt", bgm, "sub\\deep.txt", ".\\bgm\\sub\\deep.txt"},
      // First pass: an archive whose name begins with the first component.
      {"script/main.txt", script, "main.txt", "script\\main.txt"},
      {"./Script/Main.txt", script, "main.txt", ".\\script\\main.txt"},
      {"scr/main.txt", script, "main.txt", "scr\\main.txt"},
      // Second pass: no archive of that name holds it, the first in list order does.
      {"voice/title.ogg", bgm, "title.ogg", "voice\\title.ogg"},
      {"data/title.ogg", bgm, "title.ogg", "data\\title.ogg"},  // the base name is not lowered
      {"data/main.txt", data, "main.txt", "data\\main.txt"},
      {"x/main.txt", data, "main.txt", "x\\main.txt"},
      {"script/only.txt", script, "only.txt", "script\\only.txt"},
      {"script2/only.txt", script2, "only.txt", "script2\\only.txt"},
      {"script/two.txt", script2, "two.txt", "script\\two.txt"},
      // Misses fall through to a loose file.
      {"main.txt", nullptr, nullptr, "main.txt"},
      {"Main.TXT", nullptr, nullptr, "main.txt"},
      {"script/missing.txt", nullptr, nullptr, "script\\missing.txt"},
      {"script/main.tx", nullptr, nullptr, "script\\main.tx"},
      {"main.txt/", nullptr, nullptr, "main.txt\\"},
      {"", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char path[260];
    std::strcpy(path, c.path);
    // A non-null marker, so a miss passes only if the lookup itself writes null to the owner.
    Archive* owner = reinterpret_cast<Archive*>(1);
    ArchiveEntry* e = LocateArchiveEntry(path, &owner);
    EXPECT_EQ(owner, c.archive) << c.path;
    if (c.entryName) {
      ASSERT_NE(e, nullptr) << c.path;
      EXPECT_STREQ(e->name, c.entryName) << c.path;
    } else {
      EXPECT_EQ(e, nullptr) << c.path;
    }
    EXPECT_STREQ(path, c.pathAfter) << c.path;
  }
}

TEST(ArchiveLookup, ShiftJisNamesKeepTheirBytes) {
  MountedImages m;
  // 表 ends in 0x5C, which is not a separator there; a capital after a lead byte stays.
  m.Mount("a.tva", ArchiveBuilder().Add("\x83\x41.txt", "A").Add("x.txt", "x"));  // ア.txt
  m.Mount("\x95\x5c.tva", ArchiveBuilder().Add("x.txt", "table x"));
  char path[260] = "\x95\x5c/x.txt";  // 表/x.txt
  Archive* owner = nullptr;
  // Both archives hold x.txt and a.tva comes first, so getting the second one proves that the
  // whole first component matched, its 0x5C byte included.
  ASSERT_NE(LocateArchiveEntry(path, &owner), nullptr);
  EXPECT_STREQ(owner->baseName, "\x95\x5c.tva");
  char wide[260] = "dir/\x83\x41.TXT";  // ア.TXT
  // The owner pointer may be null when only the entry is wanted. No archive name begins with
  // "dir", so the second pass finds this one.
  ArchiveEntry* e = LocateArchiveEntry(wide, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(wide, "dir\\\x83\x41.txt");
}

// Entry names are stored in the form the lookup produces, except that a leading "./" is dropped;
// the dot of ".hidden" stays. The writer's limit of 259 bytes matches the reader's refusal of 260.
TEST(ArchiveWriter, EntryNamesAndRefusals) {
  EXPECT_EQ(ArchiveEntryNameFor("Sub/Dir/File.PNG"), "sub\\dir\\file.png");
  EXPECT_EQ(ArchiveEntryNameFor("./.hidden"), ".hidden");
  std::vector<uint8_t> out;
  EXPECT_EQ(BuildArchiveImage({{std::string(260, 'x'), {}}}, {}, &out), 0);
  EXPECT_EQ(BuildArchiveImage({{std::string(259, 'x'), {}}}, {}, &out), 1);
}

}  // namespace
