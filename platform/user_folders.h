// The user's folders for save data: the application-data folder and the documents folder
// (XDG rules), and creating a folder path. Paths cross this boundary as engine text
// (Shift-JIS, '\' or '/' as separators); the conversion to UTF-8 happens here.
#pragma once

#include <string>

namespace plat {

// Any thread; the environment is read at every call. Results carry no trailing '/'.
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. "" when neither is
// known or when the folder's name has no Shift-JIS form (so it could not be named again).
std::string ApplicationDataFolder();
// $HOME/Documents when it is a folder, else $HOME; "" as above.
std::string DocumentsFolder();

// Any thread, blocking on the file system. Creates the folder and every missing folder above
// it (mkdir -p, new folders private to the user). True when the path is a folder afterwards;
// false for an empty path or when a part cannot be made (a file in the way, no permission).
bool MakeDirectories(const std::string& path);

}  // namespace plat
