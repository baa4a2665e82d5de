/*
 * Uses one event as a lock: every take goes through TakeIfSet, and waiting only delays the next
 * attempt, so a waiter can still lose to another taker.
 */
#include "script/command_gate.h"

#include <mutex>

#include "foundation/system_block.h"
#include "platform/event.h"

namespace {
std::mutex gTakeMutex;

int TakeIfSet() {
  std::lock_guard<std::mutex> hold(gTakeMutex);
  if (!gSystem.CommandGate || !plat::IsEventSet(gSystem.CommandGate)) return 0;
  plat::ResetEvent(gSystem.CommandGate);
  return 1;
}
}  // namespace

int TryTakeCommandGate(uint32_t timeoutMs) {
  if (TakeIfSet()) return 1;
  if (timeoutMs == 0 || !gSystem.CommandGate) return 0;
  WaitForCommandGate(timeoutMs);
  return TakeIfSet();
}

int TakeCommandGate() {
  if (!gSystem.CommandGate) return 0;
  for (;;) {
    if (TakeIfSet()) return 1;
    if (gSystem.QuitFlag.load()) return 0;
    // Waiting in slices of 100 ms lets QuitFlag be seen even when the gate is never released.
    WaitForCommandGate(100);
  }
}

void ReleaseCommandGate() { plat::SetEvent(gSystem.CommandGate); }

void WaitForCommandGate(uint32_t timeoutMs) {
  if (gSystem.CommandGate) plat::WaitForEvent(gSystem.CommandGate, timeoutMs);
}
