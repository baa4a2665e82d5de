// Start-up, the main loop and teardown. All of this runs on the main thread.
//
// The start-up chain, the per-game start, its stop sequence and the teardown are tables of
// steps run in order, so their order is written down once and tests can swap a step for a
// recording stand-in. The first step of the start-up chain that fails ends the chain; the
// teardown then runs in full (every step does nothing for a part that was never started).
#pragma once

#include <cstdint>

struct SystemBlock;

struct StartupStep {
  const char* name;
  int (*run)();  // 1 success, 0 failure (teardown steps' results are ignored)
};

constexpr int kStartupChainLength = 11;
constexpr int kGameStartLength = 7;
constexpr int kStopSequenceLength = 5;
constexpr int kTeardownLength = 6;

// InitEngine, luminance tables, control bar, window pump, windows, 3D device, presenter,
// system information, glyph cache, backlog, state StateStart.
extern StartupStep gStartupChain[kStartupChainLength];
// StartGame steps after the stop sequence: System.ini, locks, render workers, sound, text
// settings, object system, script engine.
extern StartupStep gGameStartSteps[kGameStartLength];
// Objects, scripts, sound, render workers, every registered thread.
extern StartupStep gStopSequence[kStopSequenceLength];
// After the stop sequence: presenter, windows, control bar, backlog, engine, then the 3D
// device and its object.
extern StartupStep gTeardownSteps[kTeardownLength];
// Puts the real steps back (tests).
void RestoreStartupTables();

// The program: start-up chain, main loop, teardown. 0 after a normal quit, 1 after a failed
// start-up or game start.
int WinMain();
int InitApplication();
int InitEngine();
int RunMainLoop();
int StartGame();
int ShutdownApplication();
int ShutdownEngine();

// 1 go on, 0 stop (the player chose to stop on a processor without MMX and SSE).
int CheckCpuFeatures();
// 1 for the first instance; 0 when another instance runs (its window is asked to come to the
// front) or the instance lock cannot be made.
int EnsureSingleInstance(SystemBlock* system);
// This platform is "any other platform": 0xFFFF.
uint32_t GetOsVersionCode();
// Fills the five system information texts; always 1.
int ReadSystemInfo();

// The name the single-instance lock is keyed by (one game at a time per user).
inline constexpr const char* kSingleInstanceName = "TVS-0001";
