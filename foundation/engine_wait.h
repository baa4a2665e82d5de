// The engine waits: WaitEngineEvents, through which almost every blocking wait of the engine
// goes, the speed-scaled sleep, and the main thread's one-message step.
//
// Any thread may wait. A wait reports only signals given after it began, and it never resets
// the shared events, so one waiter cannot take a signal away from another. Quitting is sticky:
// a wait that asks for the quit bit returns it at once once QuitFlag is set, and every wait
// ends when the game quits.
#pragma once

#include <cstdint>

namespace plat {
struct Event;
}

// Mask bits and results of WaitEngineEvents.
constexpr uint32_t WaitQuit = 1;               // QuitEvent
constexpr uint32_t WaitStateChanged = 2;       // StateChangedEvent
constexpr uint32_t WaitVariableChanged = 4;    // VariableChangedEvent
constexpr uint32_t WaitSkipChanged = 8;        // SkipChangedEvent
constexpr uint32_t WaitEnterOrClick = 16;      // Enter down or left button down, current bank
constexpr uint32_t WaitWheelDown = 32;         // wheel down, current bank
constexpr uint32_t WaitRenderThreadEnd = 64;   // the render thread has ended
constexpr uint32_t WaitExtraHandle = 0x1000000;  // result: the extra event fired
constexpr uint32_t WaitTimedOut = 0x10000000;    // result: time-out, failure or nothing to wait on
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// Waits for the events chosen by the low 8 bits of mask and the extra event (null: none)
// for at most timeoutMs (kWaitForever: no limit). Returns the bit of the one that fired, the
// lowest when several did; WaitTimedOut when the time ran out or nothing could be waited on
// (also when the game quits during a wait without the quit bit). A render thread that has
// already ended answers at once.
uint32_t WaitEngineEvents(uint32_t mask, plat::Event* extra, uint32_t timeoutMs);

// Sleeps ms divided by the play-speed factor, polling every millisecond; ends early when the
// state leaves the running range or the game quits.
void SleepBySpeed(int32_t ms);

// Main thread: waits for one window message and dispatches it under UiLock.
void ProcessOneMessage();
