// The script engine's threads: the normal chain started with each game, the intruding chain
// of the system scripts (engine state 400) over the frozen game, the routine threads that run
// single frames, and the stop of every chain at restart, load and teardown.
//
// Threads: StartScriptVM, StopScriptVM and BeginIntrudeScript run on the main thread (the
// last inside a window procedure); ScriptThread and RoutineThread are thread procedures
// started through the thread registry, each behind its start gate until its handle is stored.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct ScriptContext;
struct ScriptFrame;

// Every game start: 1, or 0 when the start script cannot be loaded or its thread not started.
int StartScriptVM();
// Teardown, restart and load: ends the chains' threads and frees their contexts; 1.
int StopScriptVM();
// The main loop's step for StateLoadRequested: loads the requested slot.
void RunLoadScreen();

// Starts the named system script as an intruding script; flagVariable (may be null) names the
// system variable the caller set for the request. 1 when started; otherwise whether the flag
// variable was set (it is cleared).
int BeginIntrudeScript(const char* scriptName, const char* flagVariable);
// The last request BeginIntrudeScript received, whatever became of it (diagnostics, tests).
struct IntrudeRequestLog {
  int calls = 0;
  std::string script;        // "" for a null name
  std::string flagVariable;  // "" for none
};
IntrudeRequestLog GetIntrudeRequestLog();
void ResetIntrudeRequestLog();
// Loads the script into the intruding chain (engine state 400) and starts its thread: 1, or
// 0 with the engine back in state 256.
int StartIntrudeScript(const char* scriptName);
// Sets "$SYSTEM_intrude".
void SetIntrudeFlag(int value);
// The time of the last accepted intruding script (ms).
extern std::atomic<uint32_t> LastIntrudeTime;

uint32_t ScriptThread(void* firstContext);
uint32_t RoutineThread(void* frame);

// How long StopScriptVM waits for a chain's threads once the game quits (ms); a thread still
// running then keeps its contexts.
constexpr uint32_t kScriptStopGraceMs = 10000;
