// File-system queries the archive mounter needs beyond platform/files.h. Any thread.
#pragma once

#include <string>

namespace plat {

// The absolute path (engine text, Shift-JIS) of an existing file, with every symbolic link
// and "." or ".." resolved, so streams opened on it later find the same file whatever the
// working directory. "" when the file does not exist or its path cannot be spelled in
// Shift-JIS (the caller then keeps the path it has).
std::string FullEnginePath(const char* enginePath);

}  // namespace plat
