/*
 * Checks path lookup, the write policy, atomic replacement, folder calls and streams against real
 * files. Each test makes its own TempGameFolder and acts through the plat calls; where the disk
 * matters, it then looks with std::filesystem or game.Read instead of trusting the return value.
 * The save folder, current directory and umask are not part of that object, so a test that changes
 * one sets it again before it ends.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST(PathBoundary, FindsEachComponentWhateverItsCaseAndSeparator) {
  TempGameFolder game;
  game.Write("Data/Sub/File.TXT", "abc");
  EXPECT_EQ(plat::HostPath("data\\sub\\file.txt"), "Data/Sub/File.TXT");
  EXPECT_EQ(plat::HostPath("./DATA/Sub/file.txt"), "Data/Sub/File.TXT");
  // A missing component keeps the spelling given from there on.
  EXPECT_EQ(plat::HostPath("data\\none\\x.txt"), "Data/none/x.txt");
  plat::Stream* s = plat::OpenStream("DATA\\SUB\\FILE.txt", plat::StreamMode::Read);
  ASSERT_NE(s, nullptr);
  // Four zeroed bytes for a three-byte read: the last stays zero and ends the string for the
  // comparison below.
  char buf[4] = {};
  EXPECT_EQ(plat::ReadStream(s, buf, 1, 3), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(plat::StreamSize(s), 3);
  EXPECT_EQ(plat::CloseStream(s), 0);
}

TEST(PathBoundary, ShiftJisNamesReachTheDiskAsUtf8) {
  TempGameFolder game;
  // "\x82\xa0" is あ; "\x95\x5c" is 表, whose second byte is '\' and must not split the name.
  ASSERT_TRUE(plat::MakeFolders("\x95\x5c"));
  // In bytes the path is 95 5C, 5C, 82 A0: the first 5C belongs to the character, the second is
  // the separator. Splitting at the first would look for a folder named by a lone lead byte.
  ASSERT_TRUE(plat::ReplaceFile("\x95\x5c\\\x82\xa0.txt", "x", 1));
  EXPECT_TRUE(fs::exists(game.path() / fs::path(u8"表/あ.txt")));
  EXPECT_TRUE(plat::PathExists("\x95\x5c/\x82\xa0.TXT"));
  const auto names = plat::ListFolderFiles("\x95\x5c");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "\x82\xa0.txt");
}

TEST(WritePolicy, AllowsOnlyTheGameAndSaveFolders) {
  TempGameFolder game;
  const std::string save = (game.path() / "elsewhere" / "save").string();
  plat::SetSaveFolder(save.c_str());
  // The refused paths each defeat a simpler check. "sub/../../out.dat" starts inside but ends one
  // level above the game folder; save + "/../x" begins with the save folder yet leaves it; save +
  // "x/a" shares its characters but names a sibling, so the match has to end at a component
  // boundary.
  struct Case {
    const char* name;
    std::string path;
    bool allowed;
  } cases[] = {
      {"relative", "out.dat", true},
      {"relative in a folder", "sub\\out.dat", true},
      {"parent", "../out.dat", false},
      {"parent inside", "sub/../../out.dat", false},
      {"absolute outside", "/tmp/out.dat", false},
      {"absolute in save folder", save + "/common/val.tvf", true},
      {"parent inside save folder", save + "/../x", false},
      {"save folder prefix of another name", save + "x/a", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!plat::WritableHostPath(c.path.c_str()).empty(), c.allowed) << c.name;
  }
  // The same rule has to hold in the calls that change the disk, not just in the path query, so
  // the folder above is checked for the file as well.
  EXPECT_FALSE(plat::ReplaceFile("../escape.txt", "x", 1));
  EXPECT_FALSE(fs::exists(game.path().parent_path() / "escape.txt"));
  EXPECT_FALSE(plat::DeleteFile("/etc/hostname"));
  plat::SetSaveFolder("");
}

// A link inside the game or save folder that leads elsewhere cannot carry a write, a delete or
// a new folder out; the folders themselves may be reached through links.
TEST(WritePolicy, LinksInsideTheFoldersCannotCarryWritesOut) {
  TempGameFolder game;
  // A sibling of the game folder, whose name begins with the game folder's full path. It lies
  // outside the temporary folder, so the test removes it itself at the end.
  const fs::path outside = game.path().string() + "-outside";
  fs::create_directories(outside);
  std::FILE* victim = std::fopen((outside / "victim.dat").c_str(), "wb");
  ASSERT_NE(victim, nullptr);
  std::fputs("keep", victim);
  std::fclose(victim);
  fs::create_directory_symlink(outside, game.path() / "save");
  fs::create_directories(game.path() / "saves");
  fs::create_directory_symlink(outside, game.path() / "saves" / "common");
  const std::string saves = (game.path() / "saves").string();
  plat::SetSaveFolder(saves.c_str());

  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and calls with
    // different signatures fit one table.
    bool (*attempt)(const std::string& path);
    std::string path;
  } cases[] = {
      {"replace through a linked folder", [](const std::string& p) { return plat::ReplaceFile(p.c_str(), "x", 1); },
       "save\\x.dat"},
      {"replace in the save folder's link", [](const std::string& p) { return plat::ReplaceFile(p.c_str(), "x", 1); },
       saves + "/common/x.dat"},
      {"delete through a linked folder", [](const std::string& p) { return plat::DeleteFile(p.c_str()); },
       "save/victim.dat"},
      {"make a folder through a link", [](const std::string& p) { return plat::MakeFolders(p.c_str()); },
       "save/sub/deeper"},
      {"stream through a link", [](const std::string& p) {
         // Getting a stream at all counts as a successful attempt, even with nothing written. The
         // path is spelled "SAVE", so the link must also be noticed when it is found through
         // another case.
         plat::Stream* s = plat::OpenStream(p.c_str(), plat::StreamMode::Replace);
         if (s) plat::CloseStream(s);
         return s != nullptr;
       }, "SAVE/y.dat"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.attempt(c.path)) << c.name;
    EXPECT_TRUE(plat::WritableHostPath(c.path.c_str()).empty()) << c.name;
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(outside)) left.push_back(e.path().filename().string());
  // Comparing the whole listing catches a deleted victim as well as a stray x.dat, y.dat, sub
  // folder or temporary file.
  EXPECT_EQ(left, std::vector<std::string>{"victim.dat"}) << "nothing written or removed outside";

  // A linked file is replaced as a link: its target keeps its content.
  fs::create_symlink(outside / "victim.dat", game.path() / "linked.dat");
  EXPECT_TRUE(plat::ReplaceFile("linked.dat", "new", 3));
  EXPECT_FALSE(fs::is_symlink(game.path() / "linked.dat"));
  EXPECT_EQ(game.Read("linked.dat"), "new");
  std::ifstream kept(outside / "victim.dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  // The game folder and the save folder reached through links write as usual.
  fs::create_directory_symlink(game.path(), outside / "game-link");
  // Relative paths now start from a directory reached through a link, so "through.dat" must be
  // accepted although the link itself lies outside the game folder.
  fs::current_path(outside / "game-link");
  EXPECT_TRUE(plat::ReplaceFile("through.dat", "y", 1));
  EXPECT_EQ(game.Read("through.dat"), "y");
  const std::string linkedSaves = (outside / "game-link" / "saves").string();
  plat::SetSaveFolder(linkedSaves.c_str());
  EXPECT_TRUE(plat::MakeFolders((linkedSaves + "/0001").c_str()));
  EXPECT_TRUE(plat::ReplaceFile((linkedSaves + "/0001/a.dat").c_str(), "z", 1));
  EXPECT_EQ(game.Read("saves/0001/a.dat"), "z");
  // Leave the linked directory before removing the folder that holds the link. remove_all deletes
  // links without following them, so game-link goes and the game folder stays.
  fs::current_path(game.path());
  plat::SetSaveFolder("");
  fs::remove_all(outside);
}

// New files take the mode the umask leaves; a replaced file keeps its own.
TEST(AtomicReplace, NewFilesTakeTheUmasksMode) {
  TempGameFolder game;
  // The umask belongs to the whole process, so the old one is kept for restoring. With 027, the
  // usual 0666 for a new file becomes 0640: the group loses write and others lose everything.
  const mode_t previous = ::umask(027);
  EXPECT_TRUE(plat::ReplaceFile("new.dat", "x", 1));
  EXPECT_EQ(fs::status(game.path() / "new.dat").permissions(), fs::perms(0640));
  // 0600 differs from the 0640 a new file would get, so the last check can tell a kept mode from a
  // freshly made one.
  fs::permissions(game.path() / "new.dat", fs::perms(0600));
  EXPECT_TRUE(plat::ReplaceFile("new.dat", "y", 1));
  EXPECT_EQ(fs::status(game.path() / "new.dat").permissions(), fs::perms(0600));
  ::umask(previous);
}

TEST(AtomicReplace, KeepsTheOldContentUntilACleanClose) {
  TempGameFolder game;
  game.Write("a.dat", "old");
  plat::Stream* s = plat::OpenStream("a.dat", plat::StreamMode::Replace);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::WriteStream(s, "new!", 1, 4), 4u);
  EXPECT_EQ(game.Read("a.dat"), "old");  // nothing visible before the close
  EXPECT_EQ(plat::CloseStream(s), 0);
  EXPECT_EQ(game.Read("a.dat"), "new!");

  // A stream that was never written commits nothing; no temporary file is left behind.
  s = plat::OpenStream("a.dat", plat::StreamMode::Replace);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::CloseStream(s), -1);
  EXPECT_EQ(game.Read("a.dat"), "new!");
  int files = 0;
  for (const auto& e : fs::directory_iterator(game.path())) files += e.is_regular_file() ? 1 : 0;
  // Only a.dat may remain; a leftover temporary file would make the count 2.
  EXPECT_EQ(files, 1);

  // Replacing in a missing folder fails and leaves nothing.
  EXPECT_FALSE(plat::ReplaceFile("missing/a.dat", "x", 1));
  EXPECT_FALSE(game.Has("missing"));
}

TEST(Folders, MakeFoldersCreatesEveryMissingParent) {
  TempGameFolder game;
  game.Write("Save/keep.txt", "");
  ASSERT_TRUE(plat::MakeFolders("save\\0001\\images"));
  EXPECT_TRUE(fs::is_directory(game.path() / "Save/0001/images"));  // existing "Save" reused
  EXPECT_TRUE(plat::MakeFolders("save/0001"));                      // already there
  game.Write("plain", "");
  // "plain" is a regular file, so no folder can be made below it and the call must report failure.
  EXPECT_FALSE(plat::MakeFolders("plain/sub"));
}

TEST(Folders, ListsRegularFilesSorted) {
  TempGameFolder game;
  game.Write("b.tva", "");
  game.Write("A.tva", "");
  game.Write("dir/c.tva", "");
  // A null folder lists the game folder itself. The files are written b first, so the order comes
  // from sorting, and dir/c.tva is absent because subfolders are not entered.
  EXPECT_EQ(plat::ListFolderFiles(nullptr), (std::vector<std::string>{"A.tva", "b.tva"}));
  EXPECT_TRUE(plat::ListFolderFiles("nowhere").empty());
}

TEST(Streams, SeekTellAndRefusals) {
  TempGameFolder game;
  game.Write("f", "0123456789");
  plat::Stream* s = plat::OpenStream("f", plat::StreamMode::Read);
  ASSERT_NE(s, nullptr);
  // Origin 2 counts from the end: 10 bytes minus 3 gives position 7. Origin 5 is no known origin
  // and is refused with -1.
  EXPECT_EQ(plat::SeekStream(s, -3, 2), 0);
  EXPECT_EQ(plat::TellStream(s), 7);
  EXPECT_EQ(plat::SeekStream(s, 0, 5), -1);
  EXPECT_EQ(plat::ReadStream(s, nullptr, 1, 1), 0u);
  plat::CloseStream(s);
  EXPECT_EQ(plat::OpenStream("missing", plat::StreamMode::Read), nullptr);
  EXPECT_EQ(plat::OpenStream(".", plat::StreamMode::Read), nullptr);  // a folder is no file
  EXPECT_EQ(plat::CloseStream(nullptr), -1);
}

TEST(PathBoundary, ABackslashAfterAnyLeadByteIsATrailByte) {
  TempGameFolder game;
  // Lead bytes as the engine counts them (0xA0 and 0xFD-0xFF too); 0xB1 is half-width katakana.
  for (const char* path : {"d\\\x95\\x", "d\\\xA0\\x", "d\\\xFD\\x", "d\\\xFF\\x"}) {
    const std::string host = plat::HostPath(path);
    // The separator after "d" is at index 1, so the search starts at 2. A slash found there would
    // mean the backslash after the lead byte had been taken as a separator.
    EXPECT_EQ(host.find('/', 2), std::string::npos) << host;
  }
  // 0xB1 is a complete character by itself, so here the backslash after it does separate, and the
  // one byte becomes three in UTF-8.
  EXPECT_EQ(plat::HostPath("d\\\xB1\\x").substr(1), "/\xEF\xBD\xB1/x");  // d/ｱ/x
}
