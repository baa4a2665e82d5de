// The input event banks: one manual-reset event per input code, in two banks of thirty. Bank 1
// serves the game, bank 2 the system screen (EngineState StateSystemScreen), so that input
// given to the backlog or an intruding script does not wake the frozen game's waits.
//
// Threads: CreateInputEvents and CloseInputEvents run on the main thread at game start and
// stop; SetInputEvent on the main thread (window procedures); GetInputEvent and the waits on
// script, routine and render threads. The slots are atomics.
//
// The 60 event objects are made once and live for the whole process: closing resets them and
// empties the slots, so a waiter that still holds an event of a closed bank waits on a live
// object, while GetInputEvent answers "none" until the banks are made again. Closing also sets
// the gone event: whoever waits on input events waits on it as well, in the mode that sees a
// set from before the wait, so that no waiter stays in a closed bank.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {
struct Event;
}

// Input codes.
constexpr uint32_t InputEnter = 257;
constexpr uint32_t InputSpace = 258;
constexpr uint32_t InputShift = 259;
constexpr uint32_t InputCtrl = 260;
constexpr uint32_t InputTab = 261;
constexpr uint32_t InputEsc = 262;
constexpr uint32_t InputEnterUp = 273;
constexpr uint32_t InputAny = 768;
constexpr uint32_t InputLeftDown = 769;
constexpr uint32_t InputRightDown = 770;
constexpr uint32_t InputLeftUp = 771;
constexpr uint32_t InputRightUp = 772;
constexpr uint32_t InputWheelUp = 1025;
constexpr uint32_t InputWheelDown = 1026;
constexpr uint32_t InputUp = 1281;
constexpr uint32_t InputDown = 1282;
constexpr uint32_t InputLeft = 1283;
constexpr uint32_t InputRight = 1284;
constexpr uint32_t InputPageUp = 1285;
constexpr uint32_t InputPageDown = 1286;
constexpr uint32_t InputHome = 1287;
constexpr uint32_t InputEnd = 1288;
constexpr uint32_t InputLetter = 1296;

constexpr int kInputBankCount = 2;
constexpr int kInputBankSize = 30;

// The banks; null marks a slot without an event. Index 0 is bank 1 (the game), 1 bank 2.
extern std::atomic<plat::Event*> InputEventBanks[kInputBankCount][kInputBankSize];

// The slot of an input code, or -1 for a code not in the table.
int InputSlot(uint32_t code);
// 2 while EngineState is StateSystemScreen, else 1.
int CurrentInputBank();

// Fills both banks with non-signalled events; 1.
int CreateInputEvents();
// Resets every event of both banks and empties the slots; 1.
int CloseInputEvents();
// Set while the banks are closed (before the first CreateInputEvents too), reset by
// CreateInputEvents. Never null.
plat::Event* InputEventsGoneEvent();
// The event of code's slot in the current bank; null for a code not in the table or a bank
// that is closed.
plat::Event* GetInputEvent(uint32_t code);
// Sets (set non-zero) or resets code's event in the current bank; before a set, every code but
// InputAny and InputCtrl is offered to the button objects, and when the offer was made the set
// follows 32 ms later. 1 for a code of the table, 0 otherwise. Main thread.
int SetInputEvent(uint32_t code, int set);
