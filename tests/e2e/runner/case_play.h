// Playing a case: the engine runs in a child process of the runner on the headless backend,
// with a driver thread beside it that plays the player's part (timed input, frames), while the
// runner waits for the child within the case's time limit and tells an exit from a crash and
// from a hang.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "tests/e2e/runner/game_case.h"

struct PlayOutcome {
  enum class End {
    Exited,      // the child ended on its own: exitCode
    Crashed,     // a signal ended it: signal
    Hung,        // it was still running at the time limit and was killed
    NotStarted,  // no child could be made
  };
  End end = End::NotStarted;
  int exitCode = -1;
  int signal = 0;
  uint32_t elapsedMs = 0;
};

// Runs body in a forked child, which exits with body's result, and waits at most limitMs for
// it; a child still running then is killed. Call it while this process has only one thread.
PlayOutcome RunSupervised(const std::function<int()>& body, uint32_t limitMs);

struct PlayFolders {
  std::filesystem::path game;     // the game, made the working directory
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR
  std::filesystem::path data;     // XDG_DATA_HOME: the save folder goes below it
  std::filesystem::path home;     // HOME
  std::filesystem::path frames;   // where NAME.png goes for every frame taken
  std::filesystem::path log;      // what the driver saw and did, one line each, as it happens
};

// In the child: plays the game with this process's engine on the headless backend and
// returns its exit code (a game that left threads running ends the process at once instead).
// The log's lines are "MS wait N", "MS frame NAME", "MS frame NAME nothing shown",
// "MS event LINE delivered", "MS box TEXT" and "MS exit CODE", MS counted from the start.
int PlayGame(const GameCase& c, const PlayFolders& folders);
