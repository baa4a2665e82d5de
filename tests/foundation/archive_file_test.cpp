// Mounting archives from the working directory and reading entries through the FileObject.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/archive_writer.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "foundation/scramble_tables.h"
#include "foundation/sjis_text.h"
#include "tests/support/archive_builder.h"
#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

// A game folder whose archives are mounted on demand and unmounted at the end.
class ArchiveFolder : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseArchives(); }
  void TearDown() override { ReleaseArchives(); }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteBytes(folder_.path() / name, bytes));
  }
  std::vector<std::string> Mounted() const {
    std::vector<std::string> names;
    for (const Archive* a = ArchiveList; a; a = a->next) names.push_back(a->baseName);
    return names;
  }
  TempGameFolder folder_;
};

std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The whole file as the load operation gives it; "<fail>" when it does not load.
std::string LoadName(const char* name) {
  FileObject f;
  if (!OpenFile(&f, name) || !f.load(&f)) {
    ReleaseFile(&f);
    return "<fail>";
  }
  std::string s = Text(f.buffer, f.size);
  f.release(&f);
  return s;
}

// The whole file read through open and read in pieces of `chunk` bytes.
std::string StreamName(const char* name, uint32_t chunk) {
  FileObject f;
  if (!OpenFile(&f, name) || !f.open(&f)) return "<fail>";
  std::string s;
  std::vector<uint8_t> piece(chunk);
  while (uint32_t n = f.read(&f, piece.data(), 1, chunk)) s.append(reinterpret_cast<char*>(piece.data()), n);
  if (f.tell(&f) != static_cast<int32_t>(f.size)) s += "<tell differs>";
  f.release(&f);
  return s;
}

TEST_F(ArchiveFolder, ScanMountsOnlyArchivesInSortedOrder) {
  const std::vector<uint8_t> good = ArchiveBuilder().Add("a.txt", "a").Build();
  ArchiveImageLayout layout;
  const std::vector<uint8_t> other = ArchiveBuilder().Add("b.txt", "b").Build(&layout);
  Put("m_good.tva", good);
  Put("a_also_good.dat", other);  // any name: the header decides
  std::vector<uint8_t> bad = good;
  bad[0] = 'X';
  Put("b_wrong_magic.tva", bad);
  bad = good;
  bad[3] = 2;
  Put("c_version2.tva", bad);
  Put("d_short.tva", std::vector<uint8_t>(good.begin(), good.begin() + 40));
  bad = good;
  PatchU32(&bad, layout.recordOffsets[0], 260);
  Put("e_name_260.tva", bad);
  bad = other;
  PatchU32(&bad, layout.recordOffsets[0] + ArchiveRecordStoredField(5), 0xFFFFFFFFu);
  Put("f_past_end.tva", bad);
  Put("g_header_only.tva", std::vector<uint8_t>(good.begin(), good.begin() + 41));
  ASSERT_EQ(::mkfifo((folder_.path() / "h_fifo.tva").c_str(), 0600), 0);  // opening it would block
  std::filesystem::create_directory(folder_.path() / "i_folder.tva");

  EXPECT_EQ(ScanArchives(), 1);
  EXPECT_EQ(Mounted(), (std::vector<std::string>{"a_also_good.dat", "m_good.tva"}));
  EXPECT_EQ(ScanArchives(), 0) << "the list is built once";
  ASSERT_NE(ArchiveList, nullptr);
  EXPECT_EQ(ArchiveList->longPath[0], '/') << ArchiveList->longPath;
  EXPECT_EQ(ArchiveList->next->previous, ArchiveList);
  EXPECT_EQ(LoadName("x/b.txt"), "b");
  EXPECT_EQ(LoadName("x/a.txt"), "a");
}

TEST_F(ArchiveFolder, EmptyFolderScansToNothing) {
  EXPECT_EQ(ScanArchives(), 1);
  EXPECT_EQ(ArchiveList, nullptr);
}

TEST_F(ArchiveFolder, EveryFlagCombinationReadsBackByteForByte) {
  const std::vector<uint8_t> big = NoiseBytes(20000, 7);
  const std::string text(9000, 'q');
  struct Flags {
    bool compressed, scrambled;
  };
  for (Flags fl : {Flags{true, true}, Flags{true, false}, Flags{false, true}, Flags{false, false}}) {
    SCOPED_TRACE(testing::Message() << "compressed " << fl.compressed << " scrambled " << fl.scrambled);
    ReleaseArchives();
    ArchiveBuilder b;
    b.Flags(fl.compressed, fl.scrambled)
        .Add("big.bin", big)
        .Add("sub\\text.txt", text)
        .Add("one", "1")
        .Add("empty", "");
    Put("data.tva", b.Build());
    ASSERT_EQ(ScanArchives(), 1);
    EXPECT_EQ(LoadName("data/big.bin"), Text(big.data(), big.size()));
    EXPECT_EQ(LoadName("DATA\\SUB\\Text.TXT"), text);
    EXPECT_EQ(LoadName("d/one"), "1");
    EXPECT_EQ(LoadName("d/empty"), "") << "an empty entry loads (only empty loose files fail)";
    if (!fl.compressed) {
      // Pieces of 7 bytes cross the end of the scrambled head somewhere inside a read.
      for (uint32_t chunk : {1u, 7u, 4096u, 100000u}) {
        EXPECT_EQ(StreamName("data/big.bin", chunk), Text(big.data(), big.size())) << chunk;
        EXPECT_EQ(StreamName("data/sub/text.txt", chunk), text) << chunk;
      }
    }
  }
}

TEST_F(ArchiveFolder, StreamingStaysInsideTheEntry) {
  const std::vector<uint8_t> first = NoiseBytes(5000, 3);  // scramble length 5000: all of it
  Put("s.tva", ArchiveBuilder().Stored().Add("first.bin", first).Add("second.bin", "NEXT ENTRY BYTES").Build());
  ASSERT_EQ(ScanArchives(), 1);
  FileObject f;
  ASSERT_EQ(OpenFile(&f, "s/first.bin"), 1);
  ASSERT_EQ(f.open(&f), 1);
  EXPECT_EQ(f.size, 5000u);
  EXPECT_EQ(f.tell(&f), 0) << "open starts at the entry's first byte";
  std::vector<uint8_t> buf(6000, 0xEE);
  // A read that starts inside the head and runs to the end: each byte with its own position.
  ASSERT_EQ(f.seek(&f, 4990, 0), 0);
  EXPECT_EQ(f.read(&f, buf.data(), 1, 100), 10u) << "clamped to what is left of the entry";
  EXPECT_EQ(Text(buf.data(), 10), Text(first.data() + 4990, 10));
  EXPECT_EQ(buf[10], 0xEE) << "nothing of the next entry is delivered";
  EXPECT_EQ(f.read(&f, buf.data(), 1, 100), 0u) << "the end of the entry is the end of the file";

  struct SeekCase {
    int32_t offset;
    int origin;
    int result;
    int32_t tellAfter;  // from position 100
  };
  const SeekCase seeks[] = {
      {0, 2, 0, 5000},    {10, 2, 0, 4990},  {5000, 2, 0, 0},     {-1, 2, -1, 100},  {5001, 2, -1, 100},
      {5000, 0, 0, 5000}, {5001, 0, -1, 100}, {-1, 0, -1, 100},   {-101, 1, -1, 100}, {-100, 1, 0, 0},
      {4900, 1, 0, 5000}, {4901, 1, -1, 100}, {0, 3, -1, 100},
  };
  for (const SeekCase& c : seeks) {
    ASSERT_EQ(f.seek(&f, 100, 0), 0);
    EXPECT_EQ(f.seek(&f, c.offset, c.origin), c.result) << c.offset << " origin " << c.origin;
    EXPECT_EQ(f.tell(&f), c.tellAfter) << c.offset << " origin " << c.origin;
  }
  // Only whole elements count; the bytes of a cut element are still consumed.
  ASSERT_EQ(f.seek(&f, 10, 2), 0);
  EXPECT_EQ(f.read(&f, buf.data(), 4, 10), 2u);
  EXPECT_EQ(f.tell(&f), 5000);

  EXPECT_EQ(f.write(&f, buf.data(), 1, 1), 0u);
  EXPECT_EQ(f.openForWriting(&f), 0);
  EXPECT_EQ(f.remove(&f), 0);
  EXPECT_EQ(f.close(&f), 0);
  EXPECT_EQ(f.read(&f, buf.data(), 1, 1), 0u);
  EXPECT_EQ(f.tell(&f), -1);
  EXPECT_EQ(f.seek(&f, 0, 0), -1);
  EXPECT_EQ(f.load(&f), 0);
  EXPECT_EQ(f.close(&f), -1);
  EXPECT_EQ(f.release(&f), 1);
}

// Ogg pages of one logical stream carrying `packets` packets of noise.
std::vector<uint8_t> OggStream(int serial, int packets) {
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  std::vector<uint8_t> out;
  ogg_page page;
  for (int i = 0; i < packets; ++i) {
    std::vector<uint8_t> body = NoiseBytes(700 + 13 * i, serial * 100 + i);
    ogg_packet p{};
    p.packet = body.data();
    p.bytes = static_cast<long>(body.size());
    p.b_o_s = i == 0;
    p.e_o_s = i == packets - 1;
    p.granulepos = i;
    p.packetno = i;
    ogg_stream_packetin(&os, &p);
    while (ogg_stream_pageout(&os, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  }
  while (ogg_stream_flush(&os, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

TEST_F(ArchiveFolder, OggStreamNeverSeesTheNextEntry) {
  // The next entry is itself an Ogg stream: a reader that ran on would find its pages.
  for (bool scrambled : {true, false}) {
    SCOPED_TRACE(scrambled ? "scrambled" : "plain");
    ReleaseArchives();
    Put("bgm.tva", ArchiveBuilder().Flags(false, scrambled).Add("title.ogg", OggStream(1, 40)).Add("next.ogg", OggStream(2, 5)).Build());
    ASSERT_EQ(ScanArchives(), 1);
    FileObject f;
    ASSERT_EQ(OpenFile(&f, "bgm/Title.ogg"), 1);
    ASSERT_EQ(f.open(&f), 1);
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    int pages = 0, foreign = 0, ends = 0;
    for (;;) {
      char* at = ogg_sync_buffer(&sync, 4096);
      const uint32_t n = f.read(&f, at, 1, 4096);
      if (n == 0) break;
      ogg_sync_wrote(&sync, n);
      ogg_page page;
      while (ogg_sync_pageout(&sync, &page) == 1) {
        ++pages;
        if (ogg_page_serialno(&page) != 1) ++foreign;
        if (ogg_page_eos(&page)) ++ends;
      }
    }
    ogg_sync_clear(&sync);
    EXPECT_GT(pages, 5);
    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(ends, 1);
    f.release(&f);
  }
}

TEST_F(ArchiveFolder, OpenFileChoosesArchiveOrLooseFile) {
  Put("script.tva", ArchiveBuilder().Add("main.txt", "archived main").Add("both.txt", "archived both").Build());
  folder_.Write("main.txt", "loose main");
  folder_.Write("script/both.txt", "loose both");
  folder_.Write("script/loose.txt", "loose only");
  ASSERT_EQ(ScanArchives(), 1);
  struct Case {
    const char* name;
    const char* content;
    bool fromArchive;
  };
  const Case cases[] = {
      {"./Script/Main.txt", "archived main", true},
      {"script\\main.txt", "archived main", true},
      {"script/both.txt", "archived both", true},
      {"main.txt", "loose main", false},  // no folder part: never looked up in archives
      {"script/loose.txt", "loose only", false},
      {"script/none.txt", "<fail>", false},
  };
  for (const Case& c : cases) {
    FileObject f;
    ASSERT_EQ(OpenFile(&f, c.name), 1);
    EXPECT_EQ(f.archiveEntry != nullptr, c.fromArchive) << c.name;
    EXPECT_EQ(f.read == ArchiveFileRead, c.fromArchive) << c.name;
    f.release(&f);
    EXPECT_EQ(LoadName(c.name), c.content) << c.name;
  }
  FileObject f;
  ASSERT_EQ(OpenFile(&f, "./Script/Main.txt"), 1);
  EXPECT_STREQ(f.path, ".\\script\\main.txt");
  f.release(&f);
}

// "表" is 0x95 0x5C: its trail byte is '\'. Every reader of a path's file name steps over it
// whole, so "dir/表.png" names one file for the file-name part, the name hash and packed-block
// key, the archive lookup and the loose files.
TEST_F(ArchiveFolder, ATwoByteNameWithABackslashTrailNamesOneFile) {
  const char* name = "dir/\x95\x5C.png";
  const char* base = "\x95\x5C.png";
  char part[16];
  ASSERT_EQ(GetFileNamePart(name, part, sizeof part), 1);
  EXPECT_STREQ(part, base);
  // The key of the whole name "表.png": seed minus each of its six bytes, times six.
  const uint32_t key = (kFileNameHashSeed - 0x95u - 0x5Cu - '.' - 'p' - 'n' - 'g') * 6u;
  EXPECT_EQ(FileNameHash(name), key);
  EXPECT_EQ(FileNameHash("dir\\\x95\x5C.png"), key);
  EXPECT_EQ(PackedBlockKey("DIR\\\x95\x5C.PNG"), key);

  Put("dir.tva", ArchiveBuilder().Add(base, "archived").Build());
  // A loose file packed with the key of its whole file name "表.dat".
  const std::string content = "packed content";
  uint8_t* block = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(PackBlock(reinterpret_cast<const uint8_t*>(content.data()), static_cast<uint32_t>(content.size()),
                      (kFileNameHashSeed - 0x95u - 0x5Cu - '.' - 'd' - 'a' - 't') * 6u, &block, &size),
            1);
  folder_.Write("save/\xE8\xA1\xA8.dat", std::string(reinterpret_cast<char*>(block), size));  // UTF-8 表
  FreeBlock(block);
  ASSERT_EQ(ScanArchives(), 1);
  EXPECT_EQ(LoadName(name), "archived");
  EXPECT_EQ(LoadName("dir\\\x95\x5C.png"), "archived");
  EXPECT_EQ(LoadName("save/\x95\x5C.dat"), content);
  EXPECT_EQ(LoadName("save\\\x95\x5C.dat"), content);
}

TEST_F(ArchiveFolder, BrokenEntriesFailTheirLoadOnly) {
  ArchiveImageLayout layout;
  ArchiveBuilder b;
  b.Add("bad.bin", NoiseBytes(3000, 1)).Add("big.bin", "small").Add("fat.bin", "some text").Add("ok.txt", "fine");
  std::vector<uint8_t> image = b.Build(&layout);
  // Garbage in the middle of a deflated stream.
  const uint32_t badAt = static_cast<uint32_t>(layout.dataStart) + 100;
  for (int i = 0; i < 64; ++i) image[badAt + i] ^= 0x5A;
  // An original size no deflated stream of that length can reach, and one that is merely wrong.
  PatchU32(&image, layout.recordOffsets[1] + ArchiveRecordOriginalField(7), 0xFFFFFFF0u);
  PatchU32(&image, layout.recordOffsets[2] + ArchiveRecordOriginalField(7), 100);
  Put("z.tva", image);
  ASSERT_EQ(ScanArchives(), 1);
  for (const char* name : {"z/bad.bin", "z/big.bin", "z/fat.bin"}) {
    FileObject f;
    ASSERT_EQ(OpenFile(&f, name), 1);
    ASSERT_NE(f.archiveEntry, nullptr) << name;
    EXPECT_EQ(f.load(&f), 0) << name;
    EXPECT_EQ(f.buffer, nullptr) << name;
    f.release(&f);
  }
  EXPECT_EQ(LoadName("z/ok.txt"), "fine");
}

// A patched original size costs what the entry's stored bytes really hold, not what it says.
TEST_F(ArchiveFolder, LyingOriginalSizeCommitsOnlyWhatTheEntryHolds) {
  ArchiveImageLayout layout;
  // Plain, so the patched size (which keys the scrambled head) leaves the stream valid: it
  // inflates all its 4 MB and only then proves too short.
  std::vector<uint8_t> image =
      ArchiveBuilder().Plain().Add("big.bin", NoiseBytes(4200 * 1024, 5)).Build(&layout);
  for (uint32_t declared : {0xFFFFFFFEu, 200u << 20}) {
    SCOPED_TRACE(declared);
    ReleaseArchives();
    PatchU32(&image, layout.recordOffsets[0] + ArchiveRecordOriginalField(7), declared);
    Put("z.tva", image);
    const ChildRun run = RunInChild([] {
      if (ScanArchives() != 1) return false;
      FileObject f;
      const bool refused = OpenFile(&f, "z/big.bin") == 1 && f.archiveEntry && f.load(&f) == 0 && !f.buffer;
      f.release(&f);
      return refused;
    });
    EXPECT_TRUE(run.passed);
    EXPECT_LT(run.peakGrowthKb, 64 * 1024);
  }
}

// Mounting keeps one array of entries and one block of names: a small multiple of the index.
TEST_F(ArchiveFolder, MountingCostsAboutWhatTheIndexWeighs) {
  ArchiveBuilder b;
  b.Stored().Plain();
  constexpr int kEntries = 200000;
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "f%07d.txt", i);
    b.Add(name, "");
  }
  Put("many.tva", b.Build());
  const ChildRun run = RunInChild([] {
    if (ScanArchives() != 1 || !ArchiveList || ArchiveList->entryCount != kEntries) return false;
    FileObject f;
    const bool found = OpenFile(&f, "many/f0199999.txt") == 1 && f.archiveEntry;
    f.release(&f);
    return found;
  });
  EXPECT_TRUE(run.passed);
  const long indexKb = static_cast<long>(kEntries) * (4 + 12 + 1 + 16) / 1024;
  EXPECT_LT(run.peakGrowthKb, 4 * indexKb + 4096) << "index of " << indexKb << " KB";
}

TEST_F(ArchiveFolder, SeveralEntriesReadAtOnce) {
  const std::vector<uint8_t> a = NoiseBytes(9000, 1), b = NoiseBytes(9000, 2);
  Put("m.tva", ArchiveBuilder().Stored().Add("a", a).Add("b", b).Build());
  ASSERT_EQ(ScanArchives(), 1);
  FileObject fa, fb;
  ASSERT_TRUE(OpenFile(&fa, "m/a") && fa.open(&fa));
  ASSERT_TRUE(OpenFile(&fb, "m/b") && fb.open(&fb));
  std::string ga, gb;
  uint8_t piece[333];
  for (;;) {
    const uint32_t na = fa.read(&fa, piece, 1, sizeof piece);
    ga.append(reinterpret_cast<char*>(piece), na);
    const uint32_t nb = fb.read(&fb, piece, 1, sizeof piece);
    gb.append(reinterpret_cast<char*>(piece), nb);
    if (!na && !nb) break;
  }
  EXPECT_EQ(ga, Text(a.data(), a.size()));
  EXPECT_EQ(gb, Text(b.data(), b.size()));
  fa.release(&fa);
  fb.release(&fb);
}

TEST_F(ArchiveFolder, FolderPackedByTvstoolMountsAndReadsBack) {
  ASSERT_FALSE(TvstoolPath().empty()) << "TVS_BINARY_DIR is not defined";
  const std::vector<uint8_t> noise = NoiseBytes(70000, 9);
  struct File {
    const char* path;  // below src/ (UTF-8)
    std::string content;
  };
  const File files[] = {
      {"Readme.TXT", "read me"},
      {"bgm/Title.ogg", Text(noise.data(), noise.size())},
      {"Sub/Deep/x.dat", std::string(5000, 'x')},
      {"\xe8\xa1\xa8/a.txt", "table"},  // 表/a.txt: 0x5C inside the Shift-JIS name
      {"empty", ""},
  };
  for (const File& f : files) folder_.Write(std::string("src/") + f.path, f.content);
  folder_.Write("loose/only.txt", "loose, beside the archive");
  const std::vector<std::vector<std::string>> flagSets = {{}, {"--stored"}, {"--plain"}, {"--stored", "--plain"}};
  for (const auto& flags : flagSets) {
    SCOPED_TRACE(testing::Message() << "flags " << flags.size() << (flags.empty() ? "" : flags[0]));
    ReleaseArchives();
    std::vector<std::string> args = {"pack", "src", "data.tva"};
    args.insert(args.end(), flags.begin(), flags.end());
    ASSERT_EQ(RunTvstool(args).exitCode, 0);
    const ToolRun list = RunTvstool({"list", "data.tva"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("sub\\deep\\x.dat"), std::string::npos) << list.out;
    ASSERT_EQ(ScanArchives(), 1);
    const char* names[][3] = {
        {"data/readme.txt", "DATA\\README.TXT", "other/Readme.TXT"},
        {"data/bgm/title.ogg", "data\\BGM\\Title.OGG", "./Data/bgm/title.ogg"},
        {"data/sub/deep/x.dat", "data\\Sub/Deep\\X.DAT", "x/SUB/DEEP/X.DAT"},
        {"data/\x95\x5c/a.txt", "data\\\x95\x5c\\A.TXT", "d/\x95\x5c/a.txt"},
        {"data/empty", "DATA/EMPTY", "x\\empty"},
    };
    for (size_t i = 0; i < std::size(files); ++i) {
      for (const char* name : names[i]) {
        EXPECT_EQ(LoadName(name), files[i].content) << name;
        // tvstool cat mounts the folder's archives as the engine does at start-up.
        const ToolRun cat = RunTvstool({"cat", name});
        EXPECT_EQ(cat.exitCode, 0) << name;
        EXPECT_TRUE(cat.out == files[i].content) << name << ": " << cat.out.size() << " bytes";
      }
    }
    EXPECT_EQ(RunTvstool({"cat", "loose/only.txt"}).out, "loose, beside the archive");
    EXPECT_EQ(RunTvstool({"cat", "data/missing.txt"}).exitCode, 1);
    // Extracting gives the folder back (names in lower case).
    ASSERT_EQ(RunTvstool({"extract", "data.tva", "out"}).exitCode, 0);
    EXPECT_EQ(folder_.Read("out/sub/deep/x.dat"), files[2].content);
    EXPECT_EQ(folder_.Read("out/bgm/title.ogg"), files[1].content);
    EXPECT_EQ(folder_.Read("out/\xe8\xa1\xa8/a.txt"), "table");
    EXPECT_TRUE(folder_.Has("out/empty"));
  }
}

// A name no engine lookup could find is refused whole, with no archive written.
TEST_F(ArchiveFolder, PackRefusesNamesTheEngineCannotLookUp) {
  const std::string deep = std::string(200, 'd') + "/" + std::string(60, 'f');  // 261 bytes
  struct Case {
    const char* folder;
    std::string path;  // below the folder (UTF-8)
    int exitCode;
  } cases[] = {
      {"question", "what?.txt", 0},  // a '?' of the name itself is no lost character
      {"emoji", "a\xf0\x9f\x98\x80.txt", 1},  // U+1F600 has no Shift-JIS form
      {"hangul", "\xea\xb0\x80/x.txt", 1},     // U+AC00 neither
      {"long", deep, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    folder_.Write(std::string(c.folder) + "/" + c.path, "x");
    folder_.Write(std::string(c.folder) + "/fine.txt", "y");
    const std::string out = std::string(c.folder) + ".tva";
    EXPECT_EQ(RunTvstool({"pack", c.folder, out}).exitCode, c.exitCode);
    EXPECT_EQ(folder_.Has(out), c.exitCode == 0);
  }
}

// Entry names come from the paths as listed; links are followed only while they stay inside.
TEST_F(ArchiveFolder, PackNamesEntriesByTheirListedPathAndRefusesOutsideLinks) {
  namespace fs = std::filesystem;
  folder_.Write("secret.txt", "secret");
  folder_.Write("src/sub/real.txt", "real");
  fs::create_symlink("sub/real.txt", folder_.path() / "src" / "alias.txt");
  ASSERT_EQ(RunTvstool({"pack", "src", "in.tva"}).exitCode, 0);
  const ToolRun list = RunTvstool({"list", "in.tva"});
  EXPECT_NE(list.out.find(" alias.txt\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" sub\\real.txt\n"), std::string::npos) << list.out;

  struct Case {
    const char* name;
    const char* linkName;  // below src/
    fs::path target;
    bool folder;
  } cases[] = {
      {"file link to the parent folder", "leak.txt", "../secret.txt", false},
      {"absolute file link", "abs.txt", folder_.path() / "secret.txt", false},
      {"folder link to the parent folder", "up", "..", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_.path() / "bad");
    folder_.Write("bad/fine.txt", "fine");
    if (c.folder)
      fs::create_directory_symlink(c.target, folder_.path() / "bad" / c.linkName);
    else
      fs::create_symlink(c.target, folder_.path() / "bad" / c.linkName);
    EXPECT_EQ(RunTvstool({"pack", "bad", "bad.tva"}).exitCode, 1);
    EXPECT_FALSE(folder_.Has("bad.tva"));
  }
}

// The engine reads the first of several entries with one name; extract keeps that one.
TEST_F(ArchiveFolder, ExtractKeepsTheFirstOfDuplicateNamesAndListEscapesControlBytes) {
  Put("dup.tva", ArchiveBuilder().Add("a.txt", "first").Add("a.txt", "second").Add("b\x1b[2J.txt", "b").Build());
  EXPECT_EQ(RunTvstool({"extract", "dup.tva", "out"}).exitCode, 1);
  EXPECT_EQ(folder_.Read("out/a.txt"), "first");
  ASSERT_EQ(ScanArchives(), 1);
  EXPECT_EQ(LoadName("dup/a.txt"), "first");
  const ToolRun list = RunTvstool({"list", "dup.tva"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
  EXPECT_NE(list.out.find("b\\x1B[2J.txt"), std::string::npos) << list.out;
}

TEST_F(ArchiveFolder, ExtractRefusesNamesThatLeaveTheFolder) {
  Put("evil.tva", ArchiveBuilder().Add("..\\escaped.txt", "x").Add("a\\..\\..\\up.txt", "y").Add("fine.txt", "z").Build());
  EXPECT_EQ(RunTvstool({"extract", "evil.tva", "out/inner"}).exitCode, 1);
  EXPECT_FALSE(folder_.Has("out/escaped.txt"));
  EXPECT_FALSE(folder_.Has("up.txt"));
  EXPECT_FALSE(folder_.Has("out/up.txt"));
  EXPECT_EQ(folder_.Read("out/inner/fine.txt"), "z");
}

}  // namespace
