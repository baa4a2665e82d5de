// The file-system boundary. Every path the engine hands over is engine text: Shift-JIS, with
// '\' or '/' as separators and any letter case. Here it becomes a host path: separators turn
// into '/', the bytes into UTF-8, and each component that does not exist with its exact name
// is looked up again ignoring ASCII letter case, so a game written on a case-blind file
// system plays from a case-sensitive one.
//
// Writes and deletes obey one policy: the path must lie below the game folder (the working
// directory, given as a relative path) or below the save folder (set by the engine, the only
// absolute paths accepted); a ".." component refuses the path. Files written through a
// write stream replace their target atomically: the bytes go to a temporary file in the same
// folder, which is renamed over the target when the stream closes without error.
//
// Every function may be called from any thread; a Stream belongs to the thread using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Stream;

enum class StreamMode {
  Read,     // existing file, read only
  Replace,  // new content for the file (created or replaced on a clean close), read and write
};

// Converts an engine path to the host path that names the file (case-insensitive lookup of
// each component; components that exist nowhere are kept as given). Never fails: an empty
// path gives "".
std::string HostPath(const char* enginePath);

// The save folder (engine text, absolute or relative); "" allows no writes outside the game
// folder. Call before writing save data.
void SetSaveFolder(const char* engineFolder);

// The host path for writing enginePath, or "" when the write policy refuses it.
std::string WritableHostPath(const char* enginePath);

// Opens a regular file of the game folder for reading: the name must be relative, without a
// ".." component and without ':' (no drive, scheme or device prefix). Null when the name is
// refused or the file cannot be opened. For readers that hand the file to outside code.
Stream* OpenGameFile(const char* enginePath);

// Opens a stream; null when the file cannot be opened (Read) or the path is refused or the
// temporary file cannot be made (Replace).
Stream* OpenStream(const char* enginePath, StreamMode mode);
// Whole elements read or written (0 for a null stream or an element size of 0). A short
// write marks a Replace stream failed: its close then discards the new content.
size_t ReadStream(Stream* s, void* dest, size_t elementSize, size_t count);
size_t WriteStream(Stream* s, const void* src, size_t elementSize, size_t count);
// origin 0 start, 1 current, 2 end (offset added, as fseek does). 0 done, -1 failed.
int SeekStream(Stream* s, int64_t offset, int origin);
// The position, -1 for a null stream or a failure.
int64_t TellStream(Stream* s);
// The file's size in bytes, -1 on failure; the position is kept.
int64_t StreamSize(Stream* s);
// Closes (and for Replace commits by rename). 0 done, -1 for a null stream, a failed
// commit, or a Replace stream that had failed or was never written to (the target then
// keeps its old content; a write of 0 bytes counts as writing an empty file).
int CloseStream(Stream* s);

// True when the path names an existing file or folder.
bool PathExists(const char* enginePath);
// Deletes a file the write policy allows; true when it was removed.
bool DeleteFile(const char* enginePath);
// Creates the folder and every missing parent (write policy applies); true when the folder
// exists afterwards.
bool MakeFolders(const char* engineFolder);
// Writes size bytes as the new content of the file through a temporary file and a rename;
// false (the old content kept) on any failure or a refused path.
bool ReplaceFile(const char* enginePath, const void* data, size_t size);

// The names (engine text, Shift-JIS) of the regular files directly in the folder, sorted by
// byte value; empty when the folder cannot be read. Names that Shift-JIS cannot spell come
// out with '?' for those characters.
std::vector<std::string> ListFolderFiles(const char* engineFolder);

}  // namespace plat
