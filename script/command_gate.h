// The CommandGate: a set event while no gated command runs. Taking it means finding it set
// and resetting it; one mutex makes that test and reset a single step, so two takers never
// both win.
//
// Threads: any thread; the handlers that change shared state only try it, the Reset command
// and a chain thread's clean-up wait for it.
#pragma once

#include <cstdint>

// 1 when the gate was free and is now taken by the caller; 0 when it is held (or missing).
// Waits at most timeoutMs for it to come free (0: only tests it).
int TryTakeCommandGate(uint32_t timeoutMs);
// Waits without limit (quitting ends the wait): 1 when taken, 0 when the game quit first.
int TakeCommandGate();
// Sets the gate again.
void ReleaseCommandGate();
// Waits up to timeoutMs for the gate to be free without taking it.
void WaitForCommandGate(uint32_t timeoutMs);
