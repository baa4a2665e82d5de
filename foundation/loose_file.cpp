// The loose-file backend: files in the file system, reached through the platform's path
// boundary (any separator, any letter case, Shift-JIS names).
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/packed_block.h"
#include "platform/files.h"

namespace {

std::mutex gSearchMutex;
std::string gResourcePathPrefix;  // under gSearchMutex
std::string gSaveFolder;          // under gSearchMutex

// The bytes of a whole file as a memory block with 64 bytes of slack behind the data.
int ReadWhole(const char* path, uint8_t** outBuffer, uint32_t* outSize) {
  plat::Stream* s = plat::OpenStream(path, plat::StreamMode::Read);
  if (!s) return 0;
  const int64_t size = plat::StreamSize(s);
  int result = 0;
  if (size >= 0 && size <= static_cast<int64_t>(UINT32_MAX) - 128) {
    uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(static_cast<size_t>(size) + 64));
    if (buffer && plat::ReadStream(s, buffer, 1, static_cast<size_t>(size)) == static_cast<size_t>(size)) {
      *outBuffer = buffer;
      *outSize = static_cast<uint32_t>(size);
      result = 1;
    } else {
      FreeBlock(buffer);
    }
  }
  plat::CloseStream(s);
  return result;
}

// True when path begins with prefix. The archive lookup normalises an object's path in place
// (lower case, '\\' separators) before the loose backend sees it, so the two compare as the
// path boundary finds files: ASCII letters in any case, '/' and '\\' alike.
bool BeginsWithPrefix(const char* path, const std::string& prefix) {
  auto fold = [](unsigned char c) -> unsigned char {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
  };
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] == '\0' || fold(path[i]) != fold(prefix[i])) return false;
  }
  return true;
}

int LooseFileClose(FileObject* file) {
  if (!file || !file->stream) return -1;
  const int r = plat::CloseStream(file->stream);
  file->stream = nullptr;
  return r;
}

int LooseFileOpen(FileObject* file) {
  if (!file) return 0;
  LooseFileClose(file);
  file->stream = plat::OpenStream(file->path, plat::StreamMode::Read);
  const int64_t size = file->stream ? plat::StreamSize(file->stream) : -1;
  if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
    ReleaseFile(file);
    return 0;
  }
  file->size = static_cast<uint32_t>(size);
  plat::SeekStream(file->stream, 0, 0);
  return 1;
}

int LooseFileLoad(FileObject* file) {
  if (!file) return 0;
  std::string prefix, saveFolder;
  {
    std::lock_guard<std::mutex> guard(gSearchMutex);
    prefix = gResourcePathPrefix;
    saveFolder = gSaveFolder;
  }
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  int found = ReadWhole(file->path, &buffer, &size);
  // The prefix is stripped only from a path that really begins with it; other paths are
  // tried below the save folder as they stand.
  const char* shortened = file->path;
  if (!prefix.empty() && BeginsWithPrefix(file->path, prefix)) {
    shortened = file->path + prefix.size();
    if (!found) found = ReadWhole(shortened, &buffer, &size);
  }
  if (!found && !saveFolder.empty()) {
    const std::string inSave = saveFolder + "/" + shortened;
    found = ReadWhole(inSave.c_str(), &buffer, &size);
  }
  if (!found) return 0;
  if (size == 0) {
    FreeBlock(buffer);
    return 0;
  }
  if (size >= 4 && std::memcmp(buffer, "TVSF", 4) == 0) {
    uint8_t* content = nullptr;
    uint32_t contentSize = 0;
    const int expanded = ExpandBlock(buffer, size, FileNameHash(file->path), &content, &contentSize);
    FreeBlock(buffer);
    if (!expanded) return 0;
    buffer = content;
    size = contentSize;
  }
  FreeBlock(file->buffer);
  file->buffer = buffer;
  file->size = size;
  return 1;
}

uint32_t LooseFileRead(FileObject* file, void* dest, uint32_t elementSize, uint32_t count) {
  if (!file || !file->stream) return 0;
  return static_cast<uint32_t>(plat::ReadStream(file->stream, dest, elementSize, count));
}

uint32_t LooseFileWrite(FileObject* file, const void* src, uint32_t elementSize, uint32_t count) {
  if (!file || !file->stream) return 0;
  return static_cast<uint32_t>(plat::WriteStream(file->stream, src, elementSize, count));
}

int LooseFileSeek(FileObject* file, int32_t offset, int origin) {
  if (!file || !file->stream) return -1;
  return plat::SeekStream(file->stream, offset, origin);
}

int32_t LooseFileTell(FileObject* file) {
  if (!file || !file->stream) return -1;
  const int64_t at = plat::TellStream(file->stream);
  return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

int LooseFileOpenForWriting(FileObject* file) {
  if (!file) return 0;
  LooseFileClose(file);
  file->stream = plat::OpenStream(file->path, plat::StreamMode::Replace);
  if (!file->stream) {
    ReleaseFile(file);
    return 0;
  }
  return 1;
}

int LooseFileDelete(FileObject* file) {
  if (!file) return 0;
  LooseFileClose(file);
  return plat::DeleteFile(file->path) ? 1 : 0;
}

}  // namespace

void SetFileSearchPaths(const char* resourcePathPrefix, const char* saveFolder) {
  {
    std::lock_guard<std::mutex> guard(gSearchMutex);
    gResourcePathPrefix = resourcePathPrefix ? resourcePathPrefix : "";
    gSaveFolder = saveFolder ? saveFolder : "";
  }
  plat::SetSaveFolder(saveFolder ? saveFolder : "");
}

size_t CopyResourcePathPrefix(char* out, size_t capacity) {
  std::lock_guard<std::mutex> guard(gSearchMutex);
  return CopyTextBounded(out, capacity, gResourcePathPrefix.c_str());
}

void InstallLooseFileOps(FileObject* file) {
  file->open = LooseFileOpen;
  file->load = LooseFileLoad;
  file->read = LooseFileRead;
  file->write = LooseFileWrite;
  file->seek = LooseFileSeek;
  file->tell = LooseFileTell;
  file->close = LooseFileClose;
  file->openForWriting = LooseFileOpenForWriting;
  file->remove = LooseFileDelete;
}
