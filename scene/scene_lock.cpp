// SceneLock through the numbered locks, and the tree gates. This is the only file of the
// scene system that touches the numbered-lock API.
#include "scene/scene_lock.h"

#include "foundation/locks.h"
#include "platform/event.h"
#include "scene/components.h"

std::atomic<plat::Event*> TreeReadGate{nullptr};
std::atomic<plat::Event*> TreeChangeGate{nullptr};
std::atomic<plat::Event*> TreeDeleteGate{nullptr};
std::atomic<uint32_t> DisusedDeleteRunning{0};

namespace {

// Kept for the whole run (see the header): a thread may still hold a pointer read earlier.
std::atomic<plat::Event*> gKeptGates[3] = {};

plat::Event* KeptGate(int i) {
  plat::Event* gate = gKeptGates[i].load();
  if (gate) return gate;
  plat::Event* made = plat::CreateEvent(true);
  if (gKeptGates[i].compare_exchange_strong(gate, made)) return made;
  plat::DestroyEvent(made);  // another thread made it first; nobody has seen ours
  return gate;
}

}  // namespace

// The numbered lock keeps the waiter's place, answers sends on the main thread, and reports
// a take that quitting ended as not owned.
int LockScene() { return AcquireLock(SceneLock); }

void UnlockScene() {
  ReleaseLock(SceneLock);
  if (NotedRoutineCount() > 0) StopNotedRoutines();
}

int HoldsSceneLock() { return HoldsLock(SceneLock); }

int CreateTreeGates() {
  std::atomic<plat::Event*>* gates[3] = {&TreeReadGate, &TreeChangeGate, &TreeDeleteGate};
  for (int i = 0; i < 3; ++i) {
    plat::Event* gate = KeptGate(i);
    plat::SetEvent(gate);
    gates[i]->store(gate);
  }
  return 1;
}

void RemoveTreeGates() {
  std::atomic<plat::Event*>* gates[3] = {&TreeReadGate, &TreeChangeGate, &TreeDeleteGate};
  for (auto* g : gates) plat::SetEvent(g->exchange(nullptr));
}

plat::Event* WaitForTreeGate(const std::atomic<plat::Event*>& gate) {
  plat::Event* g = gate.load();
  if (!g) return nullptr;
  if (plat::WaitForEvent(g, 1500) == plat::kWaitTimeout) {
    SignalAllLocks();
    plat::WaitForEvent(g, 1500);
  }
  // The gate may have gone while we waited.
  return gate.load();
}

void CloseTreeGate(plat::Event* gate) { plat::ResetEvent(gate); }
void OpenTreeGate(plat::Event* gate) { plat::SetEvent(gate); }

int IsTreeGateOpen(const std::atomic<plat::Event*>& gate) {
  plat::Event* g = gate.load();
  return !g || plat::IsEventSet(g) ? 1 : 0;
}
