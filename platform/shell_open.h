// Opening a folder in the desktop's file manager (the player's F1 shortcut to the save data).
//
// The folder is handed to "xdg-open" as one argument of an argument list: no shell ever sees
// it, so no character of a folder name can change what runs. Only a folder that exists is
// opened; nothing happens when xdg-open is not on the PATH.
#pragma once

#include <string>

namespace plat {

// Any thread, never blocks on the opened program (it runs detached). engineFolder is engine
// text (Shift-JIS, '\' or '/', any letter case) as the file boundary takes it. True when
// xdg-open was started (or, while recording, recorded); false for a null or empty name, a
// path that is not an existing folder, a missing xdg-open or a failed start.
bool OpenFolderInShell(const char* engineFolder);

// Tests: while recording, OpenFolderInShell does every check but records the program and the
// host folder instead of starting anything.
struct ShellOpenRecord {
  int calls = 0;
  std::string program;  // full path of the xdg-open that would run
  std::string folder;   // the absolute host folder given as its one argument
};
void RecordShellOpensForTests(bool on);
ShellOpenRecord RecordedShellOpens();

}  // namespace plat
