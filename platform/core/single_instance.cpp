/*
 * Lets one instance per user and name run, and lets a later start ask the first to raise itself.
 * An exclusive file lock decides who is first. The winner binds a Unix socket beside the lock file
 * and listens on a thread; a loser connects to that socket and leaves, the connection itself being
 * the whole message. Release stops the thread before it closes what the thread uses, and gives up
 * the file lock last.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace plat {

struct InstanceLock {
  int lockFd = -1;
  int listenFd = -1;
  int wakePipe[2] = {-1, -1};
  std::string socketPath;
  RaiseRequestHandler onRaise = nullptr;
  std::thread listener;
};

namespace {

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // Taken only when it is an absolute path to an existing folder owned by this user; otherwise the
  // /tmp folder below is used.
  if (xdg && *xdg == '/' && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return xdg;
  // A private folder of our own; refuse one that another user made.
  std::string dir = "/tmp/tvs-" + std::to_string(getuid());
  // The result is ignored because the folder may exist from an earlier run. The lstat below
  // decides, and it does not follow a symbolic link.
  mkdir(dir.c_str(), 0700);
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
  chmod(dir.c_str(), 0700);
  return dir;
}

// Keeps the name to letters, digits, '-' and '_' so it cannot change the path.
std::string SafeName(const char* name) {
  std::string out;
  // "My Game!" becomes "My_Game_"; a null or empty name becomes "game". Names alike in their first
  // 64 bytes share one lock.
  for (const char* p = name ? name : ""; *p && out.size() < 64; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "game" : out;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, since the terminating zero from the memset
  // needs a byte.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

void Listen(InstanceLock* lock) {
  for (;;) {
    pollfd fds[2] = {{lock->listenFd, POLLIN, 0}, {lock->wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before the socket, so a release ends the thread even while connections wait.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = accept(lock->listenFd, nullptr, nullptr);
    if (client < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool sameUser = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
    close(client);
    // Runs on the listener thread. The handler must not release the lock itself, as that would
    // make the thread join itself.
    if (sameUser && lock->onRaise) lock->onRaise();
  }
}

}  // namespace

InstanceLock* AcquireInstanceLock(const char* name, RaiseRequestHandler onRaise, bool* otherRunning) {
  if (otherRunning) *otherRunning = false;
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return nullptr;
  const std::string base = folder + "/tvs-" + std::to_string(getuid()) + "-" + SafeName(name);
  // The file stays on disk after release: if it were deleted, two processes could each lock a
  // different file under the same name.
  const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  const std::string socketPath = base + ".sock";
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    if (otherRunning) *otherRunning = true;
    sockaddr_un addr;
    // Non-blocking: a first instance that does not answer must not hold up this start.
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s >= 0 && FillAddress(socketPath, &addr)) {
      connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (s >= 0) close(s);
    return nullptr;
  }
  auto* lock = new InstanceLock;
  lock->lockFd = fd;
  lock->socketPath = socketPath;
  lock->onRaise = onRaise;
  sockaddr_un addr;
  unlink(socketPath.c_str());  // a stale socket of an ended instance (we hold the lock)
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && FillAddress(socketPath, &addr) && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      listen(s, 4) == 0 && pipe2(lock->wakePipe, O_CLOEXEC) == 0) {
    // Set only once every step has worked; while it is -1, release leaves the socket path alone.
    lock->listenFd = s;
    lock->listener = std::thread(Listen, lock);
  } else if (s >= 0) {
    // Without the socket the lock still keeps a second instance out; it just cannot raise us.
    close(s);
  }
  return lock;
}

void ReleaseInstanceLock(InstanceLock* lock) {
  if (!lock) return;
  if (lock->listener.joinable()) {
    const char stop = 1;
    (void)!write(lock->wakePipe[1], &stop, 1);
    // Joined before any descriptor is closed, because Listen polls them until it returns.
    lock->listener.join();
  }
  if (lock->listenFd >= 0) {
    close(lock->listenFd);
    unlink(lock->socketPath.c_str());
  }
  for (int fd : lock->wakePipe) {
    if (fd >= 0) close(fd);
  }
  // Last, so the socket path is already removed when another instance can take the lock and bind
  // its own.
  if (lock->lockFd >= 0) close(lock->lockFd);
  delete lock;
}

}  // namespace plat
