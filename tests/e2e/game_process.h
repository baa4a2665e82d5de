// Runs the built game program as a child process for the whole-program tests: fork and exec
// with no shell, a working directory and a private environment of its own (runtime, data and
// home folders in a sandbox), so that tests running side by side never share an instance lock
// or a save folder with each other or with the user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

// Temporary folders for one test: a game folder and the private XDG runtime, data and home
// folders. Everything is removed at the end.
class GameSandbox {
 public:
  GameSandbox();
  ~GameSandbox();
  GameSandbox(const GameSandbox&) = delete;
  GameSandbox& operator=(const GameSandbox&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path gameFolder() const { return root_ / "game"; }
  std::filesystem::path runtimeFolder() const { return root_ / "run"; }
  std::filesystem::path dataFolder() const { return root_ / "data"; }
  std::filesystem::path homeFolder() const { return root_ / "home"; }
  // Fills the game folder with a copy of the built demo (its archives).
  void CopyDemo() const;

 private:
  std::filesystem::path root_;
};

// The path of the built game program.
std::string TvsPath();

class GameProcess {
 public:
  GameProcess() = default;
  ~GameProcess();  // kills and reaps a child that is still running
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // Starts tvs in the sandbox's game folder with TVS_PLATFORM=sdl. False when it could not
  // be started.
  bool Start(const GameSandbox& sandbox);
  // Waits up to timeoutMs for the child to end. Its exit code (-1 when a signal ended it), or
  // nothing when it is still running.
  std::optional<int> WaitExit(int timeoutMs);
  bool Running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};
