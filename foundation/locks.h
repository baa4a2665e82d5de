// The numbered locks: ten recursive locks addressed by a small id, each guarding one shared
// structure, plus the thread registry that lets teardown and every restart stop whatever
// still runs.
//
// Lock order (outer first): CommandGate, UiLock, ImageLoadLock, SceneLock, TextLock, ThreadListLock.
// Nothing takes them the other way round.
//
// Taking and releasing are skipped once QuitFlag is set; a thread already waiting when the
// game quits wakes and returns without owning the lock, and a release by a real owner always
// goes through, so nothing stays blocked after quit.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/lock.h"
#include "platform/thread.h"

constexpr uint32_t ImageLoadLock = 3;
constexpr uint32_t SceneLock = 4;
constexpr uint32_t ScriptLoadLock = 5;
constexpr uint32_t TextLock = 6;
constexpr uint32_t UiLock = 8;
constexpr uint32_t ThreadListLock = 10;

constexpr int kLockSlotCount = 16;

struct LockSlot {
  uint32_t id = 0;            // 1..10 for a made lock, 0 for a slot never used
  // Locks are made anew by each InitThreadsAndLocks after a stop; the old objects are kept
  // (never freed) because an abandoned thread may still be blocked on one.
  std::atomic<plat::Lock*> mutex{nullptr};  // none: null
};

extern LockSlot gLockTable[kLockSlotCount];

// Makes the locks and resets the registry; does nothing (returns 1) while already done.
// Returns 0 when a lock cannot be made.
int InitThreadsAndLocks();
// Takes the lock (any thread; waits without limit, ends on quit). Ids outside 1..10 do nothing.
void AcquireLock(uint32_t id);
// Releases one take by the calling thread; does nothing when it does not own the lock.
void ReleaseLock(uint32_t id);
// Wakes nothing and changes no lock: kept for the scene system's time-out paths.
void SignalAllLocks();

// Holds a numbered lock for a scope: `LockGuard sceneLock(SceneLock);`.
class LockGuard {
 public:
  explicit LockGuard(uint32_t id) : id_(id) { AcquireLock(id_); }
  ~LockGuard() { ReleaseLock(id_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  uint32_t id_;
};
using SceneLockGuard = LockGuard;

// Thread registry.
using ThreadHandle = plat::Thread*;  // null: none
using ThreadProcedure = plat::ThreadProc;

struct ThreadRecord {
  ThreadHandle handle = nullptr;  // null when the record is free
  uint32_t threadId = 0;
  uint8_t state = 0;  // 1 running, 2 suspended
  ThreadProcedure procedure = nullptr;
  bool abandoned = false;  // did not stop in its grace time and was left to end on its own
  bool stopping = false;   // StopAllThreads is waiting for it: only StopAllThreads frees it
  ThreadRecord* prev = nullptr;
  ThreadRecord* next = nullptr;
};

// Grace time StopAllThreads gives each thread to end (ms).
constexpr uint32_t kThreadStopGraceMs = 1000;

ThreadHandle StartThread(ThreadProcedure procedure, void* argument, int run);
int ResumeRegisteredThread(ThreadHandle handle);
int GetThreadState(ThreadHandle handle);
int IsThreadRunning(ThreadHandle handle, ThreadProcedure procedure);
void RemoveThread(ThreadHandle handle);
// Called with ThreadListLock held.
ThreadRecord* AllocThreadRecord();
int FreeThreadRecord(ThreadRecord* record);
// Stops every registered thread: resumes suspended ones, waits up to the grace time for each,
// and abandons (detaches) one that will not stop. Returns 1 when none had to be abandoned.
int StopAllThreads();
// Number of records in the registry that hold a thread (tests and diagnostics).
int CountRegisteredThreads();
// Threads abandoned by StopAllThreads since start (tests and diagnostics).
int CountAbandonedThreads();
