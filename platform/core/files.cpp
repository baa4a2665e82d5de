#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/text_convert.h"

namespace plat {

struct Stream {
  FILE* fp = nullptr;
  StreamMode mode = StreamMode::Read;
  bool failed = false;
  bool written = false;  // Replace: a write was asked for; a stream never written commits nothing
  std::string target;     // Replace: the host path that the temporary file becomes
  std::string temporary;  // Replace: the temporary file in the same folder
};

namespace {

struct SplitPath {
  bool absolute = false;
  bool hasParent = false;  // some component is ".."
  std::vector<std::string> parts;  // UTF-8 components, without "" and "."
};

SplitPath SplitHost(const std::string& utf8);

// '\' counts as a separator only where it is not the second byte of a two-byte character
// (0x5C is a valid trail byte in Shift-JIS). Lead bytes as the engine counts them: 0x81 and
// above except the half-width katakana 0xA1-0xDF.
SplitPath Split(const char* enginePath) {
  SplitPath out;
  if (!enginePath) return out;
  std::string sjis;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(enginePath); *p; ++p) {
    const bool lead = *p >= 0x81 && !(*p >= 0xA1 && *p <= 0xDF);
    if (lead && p[1]) {
      sjis.push_back(static_cast<char>(p[0]));
      sjis.push_back(static_cast<char>(p[1]));
      ++p;
    } else {
      sjis.push_back(*p == '\\' ? '/' : static_cast<char>(*p));
    }
  }
  return SplitHost(SjisToUtf8(sjis));
}

SplitPath SplitHost(const std::string& utf8) {
  SplitPath out;
  out.absolute = !utf8.empty() && utf8[0] == '/';
  size_t i = 0;
  while (i <= utf8.size()) {
    size_t j = utf8.find('/', i);
    if (j == std::string::npos) j = utf8.size();
    std::string part = utf8.substr(i, j - i);
    if (part == "..") out.hasParent = true;
    if (!part.empty() && part != ".") out.parts.push_back(std::move(part));
    i = j + 1;
  }
  return out;
}

bool Exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The name in folder that equals part ignoring ASCII case; the smallest by byte value when
// several do, so the choice does not depend on the directory's order. "" when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& part) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* e = ::readdir(dir)) {
    if (EqualIgnoringAsciiCase(e->d_name, part) && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  ::closedir(dir);
  return best;
}

std::string Join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  if (base == "/") return "/" + part;
  return base + "/" + part;
}

std::string Resolve(const SplitPath& split) {
  std::string path = split.absolute ? "/" : "";
  bool found = true;  // every component so far exists; once one is missing the rest is kept
  for (const std::string& part : split.parts) {
    std::string next = Join(path, part);
    if (found && part != ".." && !Exists(next)) {
      std::string other = FindIgnoringCase(path, part);
      if (other.empty()) {
        found = false;
      } else {
        next = Join(path, other);
      }
    }
    path = std::move(next);
  }
  if (path.empty()) path = split.absolute ? "/" : ".";
  return path;
}

std::mutex gSaveFolderMutex;
SplitPath gSaveFolder;  // under gSaveFolderMutex

bool BeginsWith(const SplitPath& path, const SplitPath& folder) {
  if (path.absolute != folder.absolute || path.parts.size() < folder.parts.size()) return false;
  return std::equal(folder.parts.begin(), folder.parts.end(), path.parts.begin());
}

// The path with every link resolved, or "" when it does not exist.
std::string RealPath(const std::string& host) {
  char* resolved = ::realpath(host.empty() ? "." : host.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  std::free(resolved);
  return out;
}

bool InsideFolder(const std::string& resolved, const std::string& folder) {
  if (folder.empty() || resolved.size() < folder.size() || resolved.compare(0, folder.size(), folder) != 0)
    return false;
  return resolved.size() == folder.size() || folder == "/" || resolved[folder.size()] == '/';
}

std::string ParentOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

// The path with every link resolved as far as it exists; the components behind the nearest
// existing ancestor are plain names (".." is refused before) and are appended as they stand.
// "" when not even "." or "/" resolves.
std::string ResolvedAsFarAsExists(const std::string& host) {
  std::string existing = host.empty() ? "." : host;
  std::string rest;
  while (!Exists(existing) && existing != "." && existing != "/") {
    const size_t slash = existing.rfind('/');
    const std::string name = slash == std::string::npos ? existing : existing.substr(slash + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    existing = ParentOf(existing);
  }
  std::string resolved = RealPath(existing);
  if (resolved.empty() || rest.empty()) return resolved;
  return resolved == "/" ? "/" + rest : resolved + "/" + rest;
}

// True when the folder that holds host, with every link resolved, lies inside root (the game
// folder "." or the save folder, resolved too, so either may itself be a link). A link inside
// them that leads elsewhere cannot carry a write or a delete out. The last component itself
// is not followed: a rename or unlink replaces or removes a link, never its target.
bool ParentContained(const std::string& host, const std::string& root) {
  const std::string parent = ResolvedAsFarAsExists(ParentOf(host));
  const std::string base = ResolvedAsFarAsExists(root);
  return !parent.empty() && !base.empty() && InsideFolder(parent, base);
}

// The mode bits the process's umask leaves of 0666, read without changing the umask (a
// umask() round trip would race with other threads creating files).
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") == 0) {
      const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
      return static_cast<mode_t>(0666 & ~mask);
    }
  }
  return 0644;
}

// Makes a rename or unlink in the folder durable.
void SyncFolder(const std::string& host) {
  const int fd = ::open(ParentOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string HostPath(const char* enginePath) {
  if (!enginePath || !*enginePath) return {};
  return Resolve(Split(enginePath));
}

void SetSaveFolder(const char* engineFolder) {
  std::lock_guard<std::mutex> guard(gSaveFolderMutex);
  gSaveFolder = Split(engineFolder);
  if (gSaveFolder.hasParent || (gSaveFolder.absolute && gSaveFolder.parts.empty())) gSaveFolder = {};
}

namespace {

// The host path for writing and the root folder it must stay in, or "" when refused.
std::string WritableHostPathIn(const char* enginePath, std::string* root) {
  if (!enginePath || !*enginePath) return {};
  const SplitPath split = Split(enginePath);
  if (split.hasParent || split.parts.empty()) return {};
  std::string host = Resolve(split);
  *root = ".";
  if (split.absolute) {
    // Compared as resolved on the disk, so a spelling in another letter case of the same
    // folder passes and a look-alike folder does not.
    SplitPath folder;
    {
      std::lock_guard<std::mutex> guard(gSaveFolderMutex);
      folder = gSaveFolder;
    }
    if (!folder.absolute) return {};
    *root = Resolve(folder);
    const SplitPath resolvedFolder = SplitHost(*root);
    const SplitPath resolvedPath = SplitHost(host);
    if (!BeginsWith(resolvedPath, resolvedFolder)) return {};
  }
  return host;
}

}  // namespace

std::string WritableHostPath(const char* enginePath) {
  std::string root;
  std::string host = WritableHostPathIn(enginePath, &root);
  if (host.empty() || !ParentContained(host, root)) return {};
  return host;
}

Stream* OpenStream(const char* enginePath, StreamMode mode) {
  if (mode == StreamMode::Read) {
    const std::string host = HostPath(enginePath);
    if (host.empty()) return nullptr;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    FILE* fp = std::fopen(host.c_str(), "rb");
    if (!fp) return nullptr;
    Stream* s = new Stream;
    s->fp = fp;
    return s;
  }
  const std::string host = WritableHostPath(enginePath);
  if (host.empty()) return nullptr;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  const size_t slash = host.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : host.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  std::string pattern = folder + "." + base + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  // mkstemp's 0600 would make saved files private to the user: a new file takes the mode
  // the umask gives, a replaced one keeps its own.
  struct stat old;
  ::fchmod(fd, ::lstat(host.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : NewFileMode());
  FILE* fp = ::fdopen(fd, "w+b");
  if (!fp) {
    ::close(fd);
    ::unlink(name.data());
    return nullptr;
  }
  Stream* s = new Stream;
  s->fp = fp;
  s->mode = StreamMode::Replace;
  s->target = host;
  s->temporary = name.data();
  return s;
}

Stream* OpenGameFile(const char* enginePath) {
  if (!enginePath || !*enginePath || std::strchr(enginePath, ':')) return nullptr;
  const SplitPath split = Split(enginePath);
  if (split.absolute || split.hasParent || split.parts.empty()) return nullptr;
  return OpenStream(enginePath, StreamMode::Read);
}

size_t ReadStream(Stream* s, void* dest, size_t elementSize, size_t count) {
  if (!s || !dest || elementSize == 0 || count == 0) return 0;
  return std::fread(dest, elementSize, count, s->fp);
}

size_t WriteStream(Stream* s, const void* src, size_t elementSize, size_t count) {
  if (!s) return 0;
  s->written = true;
  if (elementSize == 0 || count == 0) return 0;
  if (!src) {
    s->failed = true;
    return 0;
  }
  const size_t n = std::fwrite(src, elementSize, count, s->fp);
  if (n != count) s->failed = true;
  return n;
}

int SeekStream(Stream* s, int64_t offset, int origin) {
  if (!s) return -1;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  return ::fseeko(s->fp, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t TellStream(Stream* s) {
  if (!s) return -1;
  return static_cast<int64_t>(::ftello(s->fp));
}

int64_t StreamSize(Stream* s) {
  if (!s) return -1;
  if (std::fflush(s->fp) != 0 && s->mode == StreamMode::Replace) s->failed = true;
  struct stat st;
  if (::fstat(::fileno(s->fp), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int CloseStream(Stream* s) {
  if (!s) return -1;
  int result = 0;
  if (s->mode == StreamMode::Replace) {
    bool ok = s->written && !s->failed && std::fflush(s->fp) == 0 && ::fsync(::fileno(s->fp)) == 0;
    if (std::fclose(s->fp) != 0) ok = false;
    if (ok && std::rename(s->temporary.c_str(), s->target.c_str()) != 0) ok = false;
    if (ok) SyncFolder(s->target);
    if (!ok) {
      ::unlink(s->temporary.c_str());
      result = -1;
    }
  } else if (std::fclose(s->fp) != 0) {
    result = -1;
  }
  delete s;
  return result;
}

bool PathExists(const char* enginePath) {
  if (!enginePath || !*enginePath) return false;
  return Exists(HostPath(enginePath));
}

bool DeleteFile(const char* enginePath) {
  const std::string host = WritableHostPath(enginePath);
  if (host.empty()) return false;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::unlink(host.c_str()) != 0) return false;
  SyncFolder(host);
  return true;
}

bool MakeFolders(const char* engineFolder) {
  std::string root;
  const std::string host = WritableHostPathIn(engineFolder, &root);
  if (host.empty()) return false;
  // Resolve keeps every existing component's real spelling, so creating the missing ones
  // from the front is enough. Each folder below the root is made only where its parent,
  // links resolved, lies inside the root, so a linked folder cannot lead the creation
  // elsewhere. The root's own path (the save folder, set by the engine) is made as it is.
  const size_t rootLength = root == "." ? 0 : root.size();
  for (size_t i = 1; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '/') continue;
    const std::string prefix = host.substr(0, i);
    struct stat st;
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (i > rootLength && !ParentContained(prefix, root)) return false;
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (host.size() <= rootLength || ParentContained(host, root));
}

bool ReplaceFile(const char* enginePath, const void* data, size_t size) {
  Stream* s = OpenStream(enginePath, StreamMode::Replace);
  if (!s) return false;
  if (WriteStream(s, data, 1, size) != size) s->failed = true;
  return CloseStream(s) == 0;
}

std::vector<std::string> ListFolderFiles(const char* engineFolder) {
  std::vector<std::string> names;
  const std::string host = (engineFolder && *engineFolder) ? HostPath(engineFolder) : ".";
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    struct stat st;
    if (::stat(Join(host, e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(Utf8ToSjis(e->d_name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace plat
