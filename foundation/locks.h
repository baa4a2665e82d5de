// The numbered locks: ten recursive locks addressed by a small id, each guarding one shared
// structure, plus the thread registry that lets teardown and every restart stop whatever
// still runs.
//
// Lock order (outer first): CommandGate, UiLock, ImageLoadLock, SceneLock, TextLock,
// ThreadListLock. Nothing takes them the other way round. The registry itself sits behind a
// plain mutex of its own, innermost of all.
//
// Quitting never ends mutual exclusion: a take either owns the lock or says it does not, and
// the caller then skips what the lock guards. After the game quits a take waits for one owner
// to let go only as long as the platform's quit grace (platform/lock.h), so a thread that will
// not stop cannot hold up teardown. On the main thread a wait for any lock but UiLock
// also answers the messages other threads send it, so a sender that holds the lock is not
// left waiting for a main thread that waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/event.h"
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
  // (never freed) because an abandoned thread may still hold or wait for one.
  std::atomic<plat::Lock*> mutex{nullptr};  // none: null
};

extern LockSlot gLockTable[kLockSlotCount];

// Makes the locks and opens the registry; does nothing (returns 1) while already done.
// Returns 0 when a lock cannot be made.
int InitThreadsAndLocks();
// Any thread. Takes the lock, waiting in arrival order without limit; returns 1 when the
// caller owns it, 0 when it does not (an id without a lock, or the game quit and the holder
// kept it past the quit grace). Only a 1 may be followed by the section and a ReleaseLock.
int AcquireLock(uint32_t id);
// Releases one take by the calling thread: 1, or 0 (and nothing changes) when it does not own
// the lock.
int ReleaseLock(uint32_t id);
// 1 when the calling thread owns the lock.
int HoldsLock(uint32_t id);
// Wakes nothing and changes no lock: kept for the scene system's time-out paths.
void SignalAllLocks();

// Holds a numbered lock for a scope and releases only the take it made:
//
//   SceneLockGuard sceneLock(SceneLock);
//   if (!sceneLock.owns()) return 0;  // quit with the lock held elsewhere: skip the section
class LockGuard {
 public:
  explicit LockGuard(uint32_t id);
  ~LockGuard();
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

  // True when this guard's take owns the lock; the guarded section runs only then.
  bool owns() const { return lock_ != nullptr; }

 private:
  plat::Lock* lock_;  // the lock this guard took (kept across a restart's new locks), or null
};
using SceneLockGuard = LockGuard;

// Thread registry.
//
// A handle is a small serial number that is never reused, so a stale handle never reaches a
// later thread's record.
struct ThreadHandle {
  uint32_t serial = 0;  // 0: none
  explicit operator bool() const { return serial != 0; }
  friend bool operator==(ThreadHandle, ThreadHandle) = default;
};
constexpr ThreadHandle kNoThread{};
using ThreadProcedure = plat::ThreadProc;

struct ThreadRecord {
  ThreadHandle handle;           // none when the record is free
  plat::Thread* thread = nullptr;
  uint32_t threadId = 0;
  uint8_t state = 0;  // 1 running, 2 suspended
  ThreadProcedure procedure = nullptr;
  // Its owner removed it while the thread still ran: lookups pass over it, but it stays in
  // the registry (counted, and waited for by StopAllThreads) until the thread has ended.
  bool removed = false;
  ThreadRecord* prev = nullptr;
  ThreadRecord* next = nullptr;
};

// Time StopAllThreads gives all threads together to end (ms).
constexpr uint32_t kThreadStopGraceMs = 1000;

// Any thread. Starts a registered thread (suspended when run is 0); none once StopAllThreads
// has begun, until the next InitThreadsAndLocks, or when the thread cannot be made.
ThreadHandle StartThread(ThreadProcedure procedure, void* argument, int run);
int ResumeRegisteredThread(ThreadHandle handle);
int GetThreadState(ThreadHandle handle);
int IsThreadRunning(ThreadHandle handle, ThreadProcedure procedure);
// 1 when the handle is the calling thread's own (a thread must not wait for itself).
int IsCallingThread(ThreadHandle handle);
// Frees the record of an ended thread; a thread still running (one that removes itself as it
// ends) keeps its record until it has ended.
void RemoveThread(ThreadHandle handle);
// The event set when the thread has ended, shared with the caller so that it may wait on it
// however long the record lives. A handle the registry no longer knows belongs to a thread
// that has ended: its event is one that is always set. Null for none.
std::shared_ptr<plat::Event> ThreadEndEvent(ThreadHandle handle);
// Called with the registry held (ThreadRegistryGuard).
ThreadRecord* AllocThreadRecord();
int FreeThreadRecord(ThreadRecord* record);
// Holds the registry's own mutex for AllocThreadRecord and FreeThreadRecord.
class ThreadRegistryGuard {
 public:
  ThreadRegistryGuard();
  ~ThreadRegistryGuard();
  ThreadRegistryGuard(const ThreadRegistryGuard&) = delete;
  ThreadRegistryGuard& operator=(const ThreadRegistryGuard&) = delete;
};
// Stops every registered thread: refuses new starts, ends never-started threads without
// running them, and waits for the others until one deadline, kThreadStopGraceMs from the
// start. A thread still running then is abandoned (left to end on its own) and reported on
// the standard error. Frees every record. Returns 1 when none had to be abandoned.
int StopAllThreads();
// Number of records in the registry that hold a thread (tests and diagnostics).
int CountRegisteredThreads();
// Threads abandoned by StopAllThreads since start (tests and diagnostics).
int CountAbandonedThreads();
