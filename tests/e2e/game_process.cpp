#include "tests/e2e/game_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

GameSandbox::GameSandbox() {
  std::string pattern = (fs::temp_directory_path() / "tvs-e2e-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const fs::path& p : {gameFolder(), runtimeFolder(), dataFolder(), homeFolder()}) fs::create_directory(p);
  // A runtime folder is private to its user.
  ::chmod(runtimeFolder().c_str(), 0700);
}

GameSandbox::~GameSandbox() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void GameSandbox::CopyDemo() const {
  fs::copy(fs::path(TVS_BINARY_DIR) / "demo", gameFolder(), fs::copy_options::recursive);
}

std::string TvsPath() { return TVS_BINARY_DIR "/tvs"; }

GameProcess::~GameProcess() {
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool GameProcess::Start(const GameSandbox& sandbox) {
  if (pid_ > 0) return false;
  // The desktop's D-Bus library, which SDL's video uses, keeps a buffer from its first
  // connection for the life of the process; in a sanitizer build the leak check would turn
  // every normal quit into a failure. Nothing else is suppressed.
  const fs::path suppressions = sandbox.root() / "lsan.supp";
  if (!fs::exists(suppressions)) std::ofstream(suppressions) << "leak:libdbus-1.so\n";
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // The environment of the test, with the game's own folders in place of the user's. Test
  // machines often have no sound card, and a game that finds no sound device refuses to
  // start: SDL's silent audio driver stands in for one.
  const std::vector<std::string> overrides = {
      "TVS_PLATFORM=sdl",
      "SDL_AUDIODRIVER=dummy",
      "XDG_RUNTIME_DIR=" + sandbox.runtimeFolder().string(),
      "XDG_DATA_HOME=" + sandbox.dataFolder().string(),
      "HOME=" + sandbox.homeFolder().string(),
      "LSAN_OPTIONS=" + std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
          "suppressions=" + suppressions.string(),
      // On the virtual display GL is Mesa's software rasteriser, slow to start and to end
      // (a close then misses the tests' limits) and leaking at its unload what the leak
      // check can no longer name: the game draws through SDL's software renderer instead.
      "SDL_RENDER_DRIVER=software",
      "SDL_FRAMEBUFFER_ACCELERATION=0",
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& o : overrides) {
      const std::string key = o.substr(0, o.find('=') + 1);
      if (entry.compare(0, key.size(), key) == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string program = TvsPath();
  const std::string folder = sandbox.gameFolder().string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The game goes with the test, also when a hang guard ends the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

std::optional<int> GameProcess::WaitExit(int timeoutMs) {
  if (exitCode_ || pid_ <= 0) return exitCode_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitCode_;
    }
    if (r < 0) {
      exitCode_ = -1;
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool GameProcess::Running() { return pid_ > 0 && !WaitExit(0); }
