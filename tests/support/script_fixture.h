// ScriptFixture: script texts for tests. A test scans a text held in memory into a standalone
// context (Scan), or writes files into a temporary game folder and loads them the way the
// engine does (Write, then LoadScript). Frames are summarised as "kind:name" words so a table
// of cases states the expected frame list in one string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/script_context.h"
#include "tests/support/temp_folder.h"

class ScriptFixture {
 public:
  ScriptFixture();
  ~ScriptFixture();
  ScriptFixture(const ScriptFixture&) = delete;
  ScriptFixture& operator=(const ScriptFixture&) = delete;

  // Writes a script file into the game folder (name relative, '/' separators).
  ScriptFixture& Write(const std::string& name, std::string_view text);
  const TempGameFolder& folder() const { return folder_; }

  // Scans text as file slot `slot` of a new standalone context (freed with the fixture). The
  // context; *result receives ScanBlocks' result.
  ScriptContext* Scan(std::string_view text, int* result = nullptr, int slot = 0, const char* path = "t.s");

  // "kind:name" for every frame in list order, joined by single spaces ("2:main 4:a"); an
  // anonymous block is "10:*".
  static std::string Frames(const ScriptContext* context);
  // The frame of that name (first in list order), or null.
  static ScriptFrame* Frame(const ScriptContext* context, const char* name);
  // The text of a frame's body from its body start up to and including its body end.
  static std::string Body(const ScriptFrame* frame);
  // Text from position p up to (not including) the first byte of stop (or the end).
  static std::string From(const char* p, const char* stop = "");

  // Frees every context of the normal chain and the standalone ones.
  void FreeAll();

 private:
  TempGameFolder folder_;
  std::vector<ScriptContext*> standalone_;
};
