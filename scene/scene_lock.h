// SceneLock and the three tree gates.
//
// SceneLock (lock 4) is the one exclusion of the object tree, the render lists, requests and
// the frame. It is recursive for its owner. Every reader takes it as well: the button hit
// test, the animation polls and the time queries read the tree under SceneLock, never on the
// strength of a gate.
//
// The gates are advisory manual-reset events, open (set) normally, that order the deleters:
// TreeDeleteGate is closed while a deleter works or a poll runs, TreeChangeGate while objects
// are deleted or replaced, TreeReadGate while a reader works. Waits on them are bounded, and
// a gate that does not exist (the scene system is not running) holds nobody back. The events
// are made once and kept for the whole run, so a pointer read before a stop stays valid.
//
// Lock order: CommandGate, UiLock and ImageLoadLock before SceneLock; SceneLock before
// ThreadListLock. Nobody waits on a gate while holding SceneLock, except the clean-up of a
// failed creation, whose waits are bounded.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {
struct Event;
}

// 1 when the calling thread holds SceneLock afterwards (a nested take counts); 0 when the
// lock cannot be had because the game quits, and then the caller must not touch the scene.
int LockScene();
// Releases one take of the calling thread. The last take's release also waits for the routines
// the thread's deletions told to end (StopNotedRoutines, components.h).
void UnlockScene();
// 1 when the calling thread holds SceneLock.
int HoldsSceneLock();

// Holds SceneLock for a scope: `SceneLockScope scene; if (!scene.held()) return 0;`.
class SceneLockScope {
 public:
  SceneLockScope() : held_(LockScene() != 0) {}
  ~SceneLockScope() {
    if (held_) UnlockScene();
  }
  SceneLockScope(const SceneLockScope&) = delete;
  SceneLockScope& operator=(const SceneLockScope&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// The gates; null while the scene system does not run.
extern std::atomic<plat::Event*> TreeReadGate;
extern std::atomic<plat::Event*> TreeChangeGate;
extern std::atomic<plat::Event*> TreeDeleteGate;
// Set while the render thread deletes a Disused object; hit tests and polls skip their pass.
extern std::atomic<uint32_t> DisusedDeleteRunning;

// Publishes the three gates, open (made on first use, then reused); 1. Scene-system start.
int CreateTreeGates();
// Unpublishes them and sets them, so that nobody stays waiting. Scene-system stop.
void RemoveTreeGates();

// Waits for the gate to be open: up to 1500 ms, then SignalAllLocks and up to 1500 ms more.
// Returns the gate, or null when it does not exist. Must not be called with SceneLock held,
// except by the clean-up of a failed creation.
plat::Event* WaitForTreeGate(const std::atomic<plat::Event*>& gate);
// Closes (resets) or opens (sets) a gate; nothing when it is null.
void CloseTreeGate(plat::Event* gate);
void OpenTreeGate(plat::Event* gate);
// 1 when the gate is open or does not exist.
int IsTreeGateOpen(const std::atomic<plat::Event*>& gate);
