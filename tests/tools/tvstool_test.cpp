// tvstool's block, values and cat commands, run as a program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "foundation/file_object.h"
#include "foundation/system_block.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs tvstool with the arguments (fixed by the test, no shell text from outside) in the
// working directory; returns the exit code and standard output.
int Tool(const std::string& args, std::string* out = nullptr) {
  const std::string command = std::string(TVS_BINARY_DIR) + "/tvstool " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) text.append(buffer.data(), n);
  const int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Tvstool, BlockPacksAndExpandsUnderTheBaseName) {
  TempGameFolder game;
  game.Write("plain.txt", "some content\n");
  ASSERT_EQ(Tool("block pack plain.txt sub_packed.dat"), 0);
  EXPECT_EQ(game.Read("sub_packed.dat").substr(0, 4), "TVSF");
  ASSERT_EQ(Tool("block expand sub_packed.dat back.txt"), 0);
  EXPECT_EQ(game.Read("back.txt"), "some content\n");
  game.Write("renamed.dat", game.Read("sub_packed.dat"));
  EXPECT_EQ(Tool("block expand renamed.dat x.txt"), 1);
  EXPECT_EQ(Tool("block squash a b"), 2);
  // The engine's load expands the packed loose file the tool wrote.
  std::string out;
  ASSERT_EQ(Tool("cat SUB_PACKED.DAT", &out), 0);
  EXPECT_EQ(out, "some content\n");
  EXPECT_EQ(Tool("cat missing.txt"), 1);
  // A name with capitals is keyed as the engine opens it (lowered), so the engine reads it.
  ASSERT_EQ(Tool("block pack plain.txt Mixed_Case.DAT"), 0);
  ASSERT_EQ(Tool("cat Mixed_Case.DAT", &out), 0);
  EXPECT_EQ(out, "some content\n");
  ASSERT_EQ(Tool("block expand Mixed_Case.DAT again.txt"), 0);
  EXPECT_EQ(game.Read("again.txt"), "some content\n");
}

TEST(Tvstool, ValuesListsEveryVariable) {
  TempGameFolder game;
  ClearGlobalVariables();
  SetVariableNumber("#score", 2.5);
  SetVariableText("#name", "\x82\xa0");  // あ
  if (VariableEntry* e = FindOrCreateVariable("#list/1")) {
    SetVariableText("#list/1", "one");
    std::snprintf(e->tag, sizeof e->tag, "k");
  }
  SetValueFilesSaveFolder("save");
  gSystem.SaveEnabled.store(1);
  ASSERT_EQ(SaveGlobalVals(), 1);
  SetValueFilesSaveFolder("");
  ClearGlobalVariables();
  std::string out;
  ASSERT_EQ(Tool("values save/common/val.tvf", &out), 0);
  EXPECT_EQ(out,
            "#score\tnumber\t2.5\t\t\n"
            "#name\ttext\t0\t\xe3\x81\x82\t\n"
            "#list\tunset\t0\t\t\n"
            "#list/1\ttext\t0\tone\tk\n");
  game.Write("junk", "TVSGxxxx");
  EXPECT_EQ(Tool("values junk"), 1);
}
