// The user's folders for save data: the application-data folder and the documents folder, by
// the XDG rules. They come back as engine text (Shift-JIS); folders are made through the path
// boundary of platform/files.h.
#pragma once

#include <string>

namespace plat {

// Any thread; the environment is read at every call. Results carry no trailing '/'.
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. "" when neither is
// known or when the folder's name has no Shift-JIS form (so it could not be named again).
std::string ApplicationDataFolder();
// $HOME/Documents when it is a folder, else $HOME; "" as above.
std::string DocumentsFolder();

}  // namespace plat
