#include "platform/shell_open.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/files.h"

namespace plat {

namespace {

std::mutex gRecordMutex;
bool gRecording = false;
ShellOpenRecord gRecord;

// The first executable "xdg-open" along PATH; "" when there is none. Looked up before any
// fork so that a missing program costs nothing and the child only has to exec.
std::string FindXdgOpen() {
  const char* path = ::getenv("PATH");
  if (!path || !*path) return "";
  std::string dirs = path;
  size_t i = 0;
  while (i <= dirs.size()) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string dir = dirs.substr(i, j - i);
    i = j + 1;
    if (dir.empty() || dir[0] != '/') continue;  // a relative PATH entry would run game files
    std::string candidate = dir + "/xdg-open";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// Starts program with the one argument, detached: the child forks a grandchild that execs
// and exits at once, so the caller reaps the child right away and no zombie is left.
bool StartDetached(const std::string& program, const std::string& argument) {
  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are made.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                  nullptr};
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = ::fork();
  if (child < 0) {
    if (devNull >= 0) ::close(devNull);
    return false;
  }
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    ::setsid();
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
    }
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  if (devNull >= 0) ::close(devNull);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OpenFolderInShell(const char* engineFolder) {
  if (!engineFolder || !*engineFolder) return false;
  const std::string host = HostPath(engineFolder);
  if (host.empty()) return false;
  // An absolute, resolved path: it cannot begin with '-' and be taken for an option, and it
  // names the folder that was checked.
  char resolved[PATH_MAX];
  if (!::realpath(host.c_str(), resolved)) return false;
  struct stat st;
  if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string program = FindXdgOpen();
  if (program.empty()) return false;
  {
    std::lock_guard<std::mutex> hold(gRecordMutex);
    if (gRecording) {
      ++gRecord.calls;
      gRecord.program = program;
      gRecord.folder = resolved;
      return true;
    }
  }
  return StartDetached(program, resolved);
}

void RecordShellOpensForTests(bool on) {
  std::lock_guard<std::mutex> hold(gRecordMutex);
  gRecording = on;
  gRecord = ShellOpenRecord{};
}

ShellOpenRecord RecordedShellOpens() {
  std::lock_guard<std::mutex> hold(gRecordMutex);
  return gRecord;
}

}  // namespace plat
