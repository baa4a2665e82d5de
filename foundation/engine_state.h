// The engine state and the modes around it: state changes, the running test, the play speed,
// skip, auto and the erased message window, the menu tests, the engine events' life and
// RequestQuit. The fields live in the SystemBlock (system_block.h).
//
// Threads: every routine here may be called from any thread (window procedures, script and
// routine threads, the render thread). The mode flags and EngineState are atomics read and
// written without a lock; SetSkipMode holds SceneLock while it changes the express-skip
// frames, ApplyTextAuto while it redraws and switches the wait icon. Variables are read and
// written through the variable store, under its own mutex.
#pragma once

#include <cstdint>

// Makes the seven engine events in their starting states (QuitEvent, StateChangedEvent,
// VoiceActivityEvent, SkipChangedEvent and VariableChangedEvent reset; ScriptRunGate and
// CommandGate set); 1. Events that already exist are left as they are.
int CreateEngineEvents();
// Destroys the seven events and clears their fields. No thread may be waiting on them.
void DestroyEngineEvents();

// Records the previous state, sets the new one and signals StateChangedEvent; a restart
// (StateStart) or a load request (StateLoadRequested) also wakes the main loop. 1.
int SetEngineState(uint32_t state);
// 1 while EngineState is in the running range (256..511).
int IsEngineRunning();

// Ends the game: QuitFlag, QuitEvent, the platform's quit, and a wake-up of the main loop.
// Any thread; returns at once.
void RequestQuit();

// 1.0 in the system screen; 32.0 while skipping; else the factor of PlaySpeedIndex (1..12).
double GetPlaySpeedFactor();
// Clamps index to 1..12 into PlaySpeedIndex and mirrors it into "#SYSTEM_play_speed"; 1.
int SetPlaySpeed(int32_t index);
// 1 while skipping, else TextAutoMode.
int IsSkipOrAutoMode();

// Switches skip mode; turning it on installs the express-skip frames, turning it off keeps
// rendering for the express skip's minimum time. 1, or 0 when the frame list cannot be
// allocated (skip stays on without frames).
int SetSkipMode(int on);
// Takes TextAutoMode from "$SYSTEM_text_auto" (refused while TextAutoLock is set); 1.
int ApplyTextAuto();
// Hides (non-zero) or shows the message window; hiding is refused while TextEraseLock is set.
// Ends auto mode when skip or auto mode is on.
void SetTextErase(int hide);

// 1 in StateRunning with "$SYSTEM_menu_enable" and "$SYSTEM_menu_lock" absent or 0.
int CanOpenMenu();
// 0 when "$SYSTEM_menu_lock" exists and is non-zero, else 1.
int IsMenuUnlocked();
// 1 when the variable existed with a non-zero number, now 0; else 0.
int ClearFlagVariable(const char* name);
// Zeroes the menu and save/load flag variables that exist (number and text); 1.
int ClearMenuFlags();

// The largest frame number an express-skip text may ask for.
constexpr int32_t kExpressSkipMaxFrameNumber = 9999;
