/*
 * Exercises FileObject, a set of function pointers that OpenFile binds to a name, together with
 * the preload cache behind it. OpenFile does not report a missing file; that shows up in load or
 * open. The bytes come from a preloaded entry when the name matches one, and otherwise from loose
 * files in the game or save folder. load expands packed content, while open and read pass it
 * through unchanged. release frees the buffer and clears the pointers, so the data must be used
 * before it and OpenFile called again after it.
 */
#include "foundation/file_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "foundation/preload_cache.h"
#include "tests/support/temp_folder.h"

namespace {

// Loads name through OpenFile; "<fail>" when the load fails.
std::string LoadText(const char* name) {
  FileObject f;
  if (!OpenFile(&f, name)) return "<refused>";
  std::string out = "<fail>";
  // The text is copied out before release frees the buffer. A failed load leaves release callable,
  // unlike a failed open, which has already cleared it.
  if (f.load(&f)) out.assign(reinterpret_cast<char*>(f.buffer), f.size);
  f.release(&f);
  return out;
}

// Builds a packed block tied to the hash of storedAs, so a test can store it under the right name
// or a wrong one. The block is copied into a string and freed here, which leaves the caller
// nothing to release.
std::string PackedBytes(const std::string& content, const char* storedAs) {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  PackBlock(reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()),
            FileNameHash(storedAs), &block, &size);
  std::string out(reinterpret_cast<char*>(block), size);
  FreeBlock(block);
  return out;
}

class FileObjectTest : public ::testing::Test {
 protected:
  // The cache and the search paths outlive a test, so both are reset here. A null name releases
  // the whole cache.
  void TearDown() override {
    ReleasePreloaded(nullptr);
    SetFileSearchPaths("", "");
  }
  TempGameFolder game;
};

}  // namespace

TEST_F(FileObjectTest, LooseFileIsFoundWhateverTheCaseAndSeparators) {
  game.Write("Script/Main.TXT", "hello");
  EXPECT_EQ(LoadText("script\\main.txt"), "hello");
  EXPECT_EQ(LoadText("SCRIPT/MAIN.txt"), "hello");
  EXPECT_EQ(LoadText("script/other.txt"), "<fail>");
  EXPECT_EQ(FileExists("script\\MAIN.txt"), 1);
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST_F(FileObjectTest, LoadedBuffersAreZeroedMemoryBlocksWithSlack) {
  game.Write("a.bin", std::string(100, 'x'));
  FileObject f;
  OpenFile(&f, "a.bin");
  ASSERT_EQ(f.load(&f), 1);
  // At least 64 zero bytes must follow the data, here at indexes 100 to 163.
  for (int i = 100; i < 164; ++i) ASSERT_EQ(f.buffer[i], 0);
  f.release(&f);
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(f.release, nullptr);
}

TEST_F(FileObjectTest, PackedLooseFilesExpandOnLoadButNotOnStreamingReads) {
  const std::string packed = PackedBytes("the content", "save/a.dat");
  game.Write("save/a.dat", packed);
  EXPECT_EQ(LoadText("save/a.dat"), "the content");
  // Copied to another base name, the block no longer expands.
  game.Write("save/b.dat", packed);
  EXPECT_EQ(LoadText("save/b.dat"), "<fail>");

  FileObject f;
  OpenFile(&f, "save/a.dat");
  ASSERT_EQ(f.open(&f), 1);
  // A streaming open reports the stored, packed size and not the length of the text.
  EXPECT_EQ(f.size, packed.size());
  std::string raw(packed.size(), '\0');
  EXPECT_EQ(f.read(&f, raw.data(), 1, static_cast<uint32_t>(raw.size())), raw.size());
  EXPECT_EQ(raw, packed);
  f.release(&f);
}

TEST_F(FileObjectTest, EmptyOrMissingFilesFailToLoad) {
  game.Write("empty.txt", "");
  EXPECT_EQ(LoadText("empty.txt"), "<fail>");
  FileObject f;
  OpenFile(&f, "missing.txt");
  EXPECT_EQ(f.open(&f), 0);
  EXPECT_EQ(f.release, nullptr);  // a failed open has released the object
}

TEST_F(FileObjectTest, NamesThatDoNotFitAreRefusedWhole) {
  // An over-long name must not be cut to fit, because the shortened form could match another file.
  // The refusal also leaves the object's pointers null.
  const std::string longName(260, 'a');
  FileObject f;
  EXPECT_EQ(OpenFile(&f, longName.c_str()), 0);
  EXPECT_EQ(f.load, nullptr);
  EXPECT_EQ(OpenFile(nullptr, "a"), 0);
  EXPECT_EQ(OpenFile(&f, nullptr), 0);
  EXPECT_EQ(PreloadFile(longName.c_str(), 0), 0);
}

TEST_F(FileObjectTest, PrefixIsStrippedOnlyWhenThePathBeginsWithIt) {
  game.Write("bg/a.png", "A");
  game.Write("saves/bg/s.png", "S");
  // Two folders are now searched, the game folder first and then saves. The prefix is optional:
  // "bg/s.png" finds the same file as "res/bg/s.png".
  SetFileSearchPaths("res/", (game.path() / "saves").string().c_str());
  EXPECT_EQ(LoadText("res/bg/a.png"), "A");
  // The same length of another folder name is not skipped.
  EXPECT_EQ(LoadText("xyz/bg/a.png"), "<fail>");
  // Then the save folder, with the prefix stripped.
  EXPECT_EQ(LoadText("res/bg/s.png"), "S");
  EXPECT_EQ(LoadText("bg/s.png"), "S");
}

TEST_F(FileObjectTest, WriterPacksAndReplacesTheFile) {
  game.Write("out.dat", "old content");
  FileObject f;
  OpenFile(&f, "out.dat");
  ASSERT_EQ(f.openForWriting(&f), 1);
  const std::string content = "packed content";
  // The buffer comes from AllocBlock because the object takes it over: pack changes buffer and
  // size, and release frees the buffer.
  f.buffer = static_cast<uint8_t*>(AllocBlock(content.size()));
  std::memcpy(f.buffer, content.data(), content.size());
  f.size = static_cast<uint32_t>(content.size());
  ASSERT_EQ(f.pack(&f), 1);
  // After pack, size is the packed length, so write must use the new value and not content.size().
  const uint32_t packedSize = f.size;
  EXPECT_EQ(f.write(&f, f.buffer, 1, f.size), packedSize);
  EXPECT_EQ(game.Read("out.dat"), "old content");  // replaced only when released
  f.release(&f);
  EXPECT_EQ(game.Read("out.dat").substr(0, 4), "TVSF");
  EXPECT_EQ(LoadText("out.dat"), content);

  // A path that climbs out of the game folder cannot be opened for writing.
  OpenFile(&f, "../outside.dat");
  EXPECT_EQ(f.openForWriting(&f), 0);
  OpenFile(&f, "out.dat");
  EXPECT_EQ(f.remove(&f), 1);
  f.release(&f);
  EXPECT_FALSE(game.Has("out.dat"));
}

TEST_F(FileObjectTest, FailedPackOrExpandLeavesTheObjectUnchanged) {
  FileObject f;
  OpenFile(&f, "x.dat");
  EXPECT_EQ(f.pack(&f), 0);  // no buffer
  f.buffer = static_cast<uint8_t*>(AllocBlock(20));
  // The length of 9 is given explicitly because the bytes contain zeros, where a string copy would
  // stop.
  std::memcpy(f.buffer, "TVSF\x05\0\0\0\x02", 9);  // flag 2
  f.size = 20;
  // Comparing the pointer as well as the bytes shows that a failed expand neither replaced nor
  // freed the buffer.
  uint8_t* before = f.buffer;
  EXPECT_EQ(f.expand(&f), 0);
  EXPECT_EQ(f.buffer, before);
  EXPECT_EQ(f.size, 20u);
  EXPECT_EQ(std::memcmp(f.buffer, "TVSF\x05\0\0\0\x02", 9), 0);
  f.release(&f);
}

TEST_F(FileObjectTest, ReadFileHeadCopiesAtMost1024Bytes) {
  game.Write("big", std::string(2000, 'b'));
  game.Write("small", "abc");
  uint8_t head[1024];
  ASSERT_EQ(ReadFileHead("big", head), 1);
  EXPECT_EQ(head[1023], 'b');
  // Filling with 0xFF first proves that the zeros after "abc" are written by ReadFileHead and are
  // not left over.
  std::memset(head, 0xFF, sizeof head);
  ASSERT_EQ(ReadFileHead("small", head), 1);
  EXPECT_EQ(head[2], 'c');
  EXPECT_EQ(head[3], 0);
  EXPECT_EQ(head[1023], 0);
  EXPECT_EQ(ReadFileHead("none", head), 0);
}

// --- preload cache and memory files ---

TEST_F(FileObjectTest, PreloadedNamesAreServedFromTheCache) {
  game.Write("bg/a.png", "cached");
  ASSERT_EQ(PreloadFile("BG\\A.png", 0), 1);
  // The file now differs from its cached copy, so the text returned tells which source served the
  // name. "bg\a.png" misses the cache, yet the disk lookup accepts the backslash and returns the
  // new text.
  game.Write("bg/a.png", "changed on disk");
  EXPECT_EQ(LoadText("bg/a.png"), "cached");
  EXPECT_EQ(LoadText("BG/A.PNG"), "cached");
  // The open path keeps '\' as given, so only '/' names find the entry.
  EXPECT_EQ(LoadText("bg\\a.png"), "changed on disk");
  // The duplicate check compares the normalised form.
  EXPECT_EQ(PreloadFile("bg/a.png", 0), 1);
  EXPECT_EQ(CountPreloaded(), 1u);
  EXPECT_EQ(PreloadFile("missing.png", 0), 0);
  EXPECT_EQ(ReleasePreloaded("BG\\a.PNG"), 1);
  EXPECT_EQ(ReleasePreloaded("bg/a.png"), 0);
  EXPECT_EQ(CountPreloaded(), 0u);
}

TEST_F(FileObjectTest, MemoryFileReadsAndSeeksStayInside) {
  game.Write("m.bin", "0123456789");
  ASSERT_EQ(PreloadFile("m.bin", 0), 1);
  FileObject f;
  OpenFile(&f, "m.bin");
  ASSERT_NE(f.preloadEntry, nullptr);
  ASSERT_EQ(f.open(&f), 1);
  EXPECT_EQ(f.size, 10u);
  struct Seek {
    int32_t offset;
    int origin;
    int result;
    int32_t position;
  } seeks[] = {
      {0, 2, 0, 10}, {3, 0, 0, 3}, {4, 1, 0, 7}, {4, 1, -1, 7}, {-1, 0, -1, 7},
      {11, 2, -1, 7}, {10, 2, 0, 0}, {-1, 2, -1, 0}, {0, 3, -1, 0},
  };
  for (const Seek& s : seeks) {
    EXPECT_EQ(f.seek(&f, s.offset, s.origin), s.result) << s.offset << "," << s.origin;
    EXPECT_EQ(f.tell(&f), s.position) << s.offset << "," << s.origin;
  }
  char buf[16] = {};
  f.seek(&f, 7, 0);
  // The result counts whole elements, but the odd byte is copied too: 3 bytes arrive, 3 / 2 = 1 is
  // returned, and the position is then at the end.
  EXPECT_EQ(f.read(&f, buf, 2, 4), 1u);  // 3 bytes left: one whole element
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(f.read(&f, buf, 1, 4), 0u);  // at the end
  f.seek(&f, 0, 0);
  // The element size is a divisor in that count, so 0 needs a case of its own.
  EXPECT_EQ(f.read(&f, buf, 0, 4), 0u);  // element size 0 reads nothing
  EXPECT_EQ(f.tell(&f), 0);
  EXPECT_EQ(f.write(&f, buf, 1, 1), 0u);
  EXPECT_EQ(f.openForWriting(&f), 0);
  EXPECT_EQ(f.close(&f), 0);
  EXPECT_EQ(f.read(&f, buf, 1, 1), 0u);  // closed: the entry is let go
  EXPECT_EQ(f.load(&f), 0);
  EXPECT_EQ(f.close(&f), -1);
  f.release(&f);
}

TEST_F(FileObjectTest, AnOpenMemoryFileOutlivesItsRelease) {
  game.Write("m.bin", "still here");
  ASSERT_EQ(PreloadFile("m.bin", 0), 1);
  FileObject f;
  OpenFile(&f, "m.bin");
  // The open must come before the release, since it takes the reference that keeps the entry
  // alive.
  f.open(&f);
  ASSERT_EQ(ReleasePreloaded(nullptr), 1);
  EXPECT_EQ(CountPreloaded(), 0u);
  ASSERT_EQ(f.load(&f), 1);  // the object's reference keeps the entry's buffer alive
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer), f.size), "still here");
  f.release(&f);
}

namespace {
// Stands in for the image decoder and counts calls. The members are static because PreloadImageOps
// takes plain functions that carry no object.
struct FakeImages {
  static inline int loads = 0, retains = 0, cacheReleases = 0, otherReleases = 0;
  static inline std::string lastPath;
  static CpuImage* Load(const char* path) {
    ++loads;
    lastPath = path;
    // The decoder reads the file through the cache, as LoadImageFile does.
    FileObject f;
    OpenFile(&f, path);
    // The entry must already be in the cache when the decoder runs, so PreloadFile has to store
    // the bytes before it decodes them.
    const bool cached = f.preloadEntry != nullptr;
    f.release(&f);
    // The address of a counter serves as a non-null token; the fake functions never read through
    // it.
    return cached ? reinterpret_cast<CpuImage*>(&loads) : nullptr;
  }
  static void Retain(CpuImage*) { ++retains; }
  static void Release(CpuImage*, int fromCache) { ++(fromCache ? cacheReleases : otherReleases); }
};
}  // namespace

TEST_F(FileObjectTest, PreloadDecodesImagesOnceAndSharesThem) {
  FakeImages::loads = FakeImages::retains = FakeImages::cacheReleases = 0;
  const PreloadImageOps ops{FakeImages::Load, FakeImages::Retain, FakeImages::Release};
  SetPreloadImageOps(&ops);
  game.Write("cg/ev01.png", "png bytes");
  game.Write("cg/ev02.png", "png bytes");
  ASSERT_EQ(PreloadFile("CG\\EV01.png", 1), 1);
  EXPECT_EQ(FakeImages::loads, 1);
  EXPECT_EQ(FakeImages::lastPath, "cg/ev01.png");
  EXPECT_EQ(PreloadFile("cg/ev01.png", 1), 1);  // already cached: no second decode
  EXPECT_EQ(FakeImages::loads, 1);
  // With 0 as the second argument the bytes are cached but not decoded, which is why acquiring
  // this image gives null below.
  ASSERT_EQ(PreloadFile("cg/ev02.png", 0), 1);
  EXPECT_EQ(FakeImages::loads, 1);

  CpuImage* shown = AcquirePreloadedImage("cg/ev01.png");
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(FakeImages::retains, 1);
  EXPECT_EQ(AcquirePreloadedImage("cg/ev02.png"), nullptr);

  // Two entries go but one image is released, because ev02.png was not decoded. This must happen
  // while the fake functions are installed, so that the token reaches the fake Release.
  EXPECT_EQ(ReleasePreloaded(nullptr), 1);
  EXPECT_EQ(CountPreloaded(), 0u);
  EXPECT_EQ(FakeImages::cacheReleases, 1);  // the cache's reference only; the sprite's stays
  SetPreloadImageOps(nullptr);
}

TEST_F(FileObjectTest, FullTableRefusesTheNextPreload) {
  game.Write("f.bin", "x");
  char name[32];
  for (uint32_t i = 0; i < kPreloadSlots; ++i) {
    // The names must differ, because a name already cached returns 1 without taking another slot.
    std::snprintf(name, sizeof name, "p/%u", i);
    game.Write(name, "x");
    ASSERT_EQ(PreloadFile(name, 0), 1) << i;
  }
  // f.bin exists on disk, so the refusal comes from the full table and not from a missing file.
  EXPECT_EQ(PreloadFile("f.bin", 0), 0);
  EXPECT_EQ(CountPreloaded(), kPreloadSlots);
}
