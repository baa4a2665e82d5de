#include "foundation/locks.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "foundation/memory_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"

LockSlot gLockTable[kLockSlotCount];

namespace {

// The registry head is static; further records are memory blocks appended behind it. All of
// it, the serial counter and the open flag are guarded by the registry mutex. It is never
// destroyed: abandoned threads may still remove themselves while the process exits.
std::mutex& RegistryMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
ThreadRecord gRegistryHead;
uint32_t gLastSerial = 0;
bool gRegistryOpen = false;  // starts are refused from the beginning of a stop until the next init

std::atomic<bool> gThreadsAndLocksDone{false};

// Records of abandoned threads stay here for good: the thread may still run.
std::mutex gAbandonedMutex;
std::vector<ThreadRecord> gAbandoned;

plat::Lock* SlotLock(uint32_t id) {
  if (id < 1 || id > 10) return nullptr;
  return gLockTable[id - 1].mutex.load(std::memory_order_acquire);
}

// Takes a numbered lock; the lock object taken, or null when the caller does not own it.
plat::Lock* TakeNumberedLock(uint32_t id) {
  plat::Lock* lock = SlotLock(id);
  if (!lock) return nullptr;
  // One wait that keeps its place in line. The main thread answers sends while it waits,
  // except for UiLock, under which sends are themselves answered.
  const bool answerSends = id != UiLock;
  return plat::AcquireLock(lock, plat::kInfinite, answerSends) == plat::LockResult::Acquired ? lock : nullptr;
}

// Under the registry mutex. Owners' lookups pass over removed records.
ThreadRecord* FindByHandle(ThreadHandle handle, bool includeRemoved = false) {
  if (!handle) return nullptr;
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
    if (r->handle == handle && (includeRemoved || !r->removed)) return r;
  }
  return nullptr;
}

// Under the registry mutex: frees the records of removed threads that have ended since.
void SweepRemoved() {
  for (ThreadRecord* r = &gRegistryHead; r;) {
    ThreadRecord* next = r->next;
    if (r->handle && r->removed && plat::ThreadEnded(r->thread)) FreeThreadRecord(r);
    r = next;
  }
}

// Stands for the end of a thread whose record is gone: always set.
plat::Event* EndedEvent() {
  static plat::Event* e = plat::CreateEvent(true);
  return e;
}

}  // namespace

int InitThreadsAndLocks() {
  if (gThreadsAndLocksDone.load()) return 1;
  {
    std::lock_guard<std::mutex> g(RegistryMutex());
    gRegistryHead = ThreadRecord{};
    gRegistryOpen = true;
  }
  for (int i = 0; i < kLockSlotCount; ++i) {
    gLockTable[i].id = 0;
    gLockTable[i].mutex.store(nullptr, std::memory_order_release);
  }
  for (uint32_t id = 1; id <= 10; ++id) {
    plat::Lock* lock = plat::CreateLock();
    if (!lock) return 0;
    gLockTable[id - 1].id = id;
    gLockTable[id - 1].mutex.store(lock, std::memory_order_release);
  }
  gThreadsAndLocksDone.store(true);
  return 1;
}

int AcquireLock(uint32_t id) { return TakeNumberedLock(id) ? 1 : 0; }

int ReleaseLock(uint32_t id) {
  plat::Lock* lock = SlotLock(id);
  return lock && plat::ReleaseLock(lock) ? 1 : 0;
}

int HoldsLock(uint32_t id) {
  const plat::Lock* lock = SlotLock(id);
  return lock && plat::OwnsLock(lock) ? 1 : 0;
}

void SignalAllLocks() {}

LockGuard::LockGuard(uint32_t id) : lock_(TakeNumberedLock(id)) {}

LockGuard::~LockGuard() {
  if (lock_) plat::ReleaseLock(lock_);
}

ThreadRegistryGuard::ThreadRegistryGuard() { RegistryMutex().lock(); }
ThreadRegistryGuard::~ThreadRegistryGuard() { RegistryMutex().unlock(); }

ThreadRecord* AllocThreadRecord() {
  if (!gRegistryHead.handle && gRegistryHead.next == nullptr) return &gRegistryHead;
  ThreadRecord* last = &gRegistryHead;
  while (last->next) last = last->next;
  void* block = AllocBlock(sizeof(ThreadRecord));
  if (!block) return nullptr;
  ThreadRecord* r = new (block) ThreadRecord{};
  r->prev = last;
  last->next = r;
  return r;
}

int FreeThreadRecord(ThreadRecord* record) {
  if (!record) return 0;
  plat::CloseThread(record->thread);
  record->thread = nullptr;
  record->handle = kNoThread;
  record->procedure = nullptr;
  record->state = 0;
  record->removed = false;
  if (record != &gRegistryHead) {
    if (record->prev) record->prev->next = record->next;
    if (record->next) record->next->prev = record->prev;
    record->~ThreadRecord();
    FreeBlock(record);
  }
  return 1;
}

ThreadHandle StartThread(ThreadProcedure procedure, void* argument, int run) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  if (!gRegistryOpen) return kNoThread;
  SweepRemoved();
  ThreadRecord* r = AllocThreadRecord();
  if (!r) return kNoThread;
  plat::Thread* t = plat::StartThread(procedure, argument, run == 0);
  if (!t) {
    if (r != &gRegistryHead) FreeThreadRecord(r);
    return kNoThread;
  }
  if (++gLastSerial == 0) ++gLastSerial;  // 0 means none
  r->handle = ThreadHandle{gLastSerial};
  r->thread = t;
  r->threadId = plat::ThreadId(t);
  r->state = run ? 1 : 2;
  r->procedure = procedure;
  return r->handle;
}

int ResumeRegisteredThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  ThreadRecord* r = FindByHandle(handle);
  if (!r || r->state != 2) return 0;
  plat::ResumeThread(r->thread);
  r->state = 1;
  return 1;
}

int GetThreadState(ThreadHandle handle) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  ThreadRecord* r = FindByHandle(handle);
  if (!r || plat::ThreadEnded(r->thread)) return 0;
  return r->state;
}

int IsThreadRunning(ThreadHandle handle, ThreadProcedure procedure) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
    if (!r->handle || r->removed) continue;
    const bool match = procedure ? r->procedure == procedure : r->handle == handle;
    if (match) return plat::ThreadEnded(r->thread) ? 0 : 1;
  }
  return 0;
}

int IsCallingThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  ThreadRecord* r = FindByHandle(handle, true);
  return r && r->threadId == plat::CurrentThreadId() ? 1 : 0;
}

void RemoveThread(ThreadHandle handle) {
  std::lock_guard<std::mutex> g(RegistryMutex());
  ThreadRecord* r = FindByHandle(handle);
  if (!r) return;
  if (plat::ThreadEnded(r->thread)) {
    FreeThreadRecord(r);
  } else {
    r->removed = true;
  }
}

std::shared_ptr<plat::Event> ThreadEndEvent(ThreadHandle handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(RegistryMutex());
  if (ThreadRecord* r = FindByHandle(handle, /*includeRemoved=*/true)) return plat::ThreadEndEvent(r->thread);
  return std::shared_ptr<plat::Event>(EndedEvent(), [](plat::Event*) {});
}

int CountRegisteredThreads() {
  std::lock_guard<std::mutex> g(RegistryMutex());
  SweepRemoved();
  int n = 0;
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) n += r->handle ? 1 : 0;
  return n;
}

int CountAbandonedThreads() {
  std::lock_guard<std::mutex> g(gAbandonedMutex);
  return static_cast<int>(gAbandoned.size());
}

int StopAllThreads() {
  if (!gThreadsAndLocksDone.load()) return 1;
  // Ending threads remove their own records meanwhile, so the waits use shares of the end
  // events taken under the mutex; no new thread joins once the stop has begun.
  struct Pending {
    ThreadHandle handle;
    std::shared_ptr<plat::Event> end;
    bool cancelled;  // ends at its gate at once, so it is not held to the deadline
  };
  std::vector<Pending> pending;
  const uint32_t start = plat::NowMs();
  {
    std::lock_guard<std::mutex> g(RegistryMutex());
    gRegistryOpen = false;
    for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
      if (!r->handle) continue;
      // A thread that never started is ended at its gate: its owner never let it run, and
      // what it would work on may be gone already.
      const bool cancelled = r->state == 2 && plat::CancelThread(r->thread);
      pending.push_back({r->handle, plat::ThreadEndEvent(r->thread), cancelled});
    }
  }
  std::vector<ThreadHandle> stuck;
  for (const Pending& p : pending) {
    // One deadline for all, counted from the stop's start by the wait itself, so that time
    // passing between two waits is never given twice. Not ended by quit: teardown runs after
    // quit and must still give the threads their time.
    const uint32_t grace = p.cancelled ? plat::kInfinite : kThreadStopGraceMs;
    if (plat::WaitForEventSince(p.end.get(), start, grace, /*endOnQuit=*/false) != 0) stuck.push_back(p.handle);
  }
  int allStopped = 1;
  {
    std::lock_guard<std::mutex> g(RegistryMutex());
    for (ThreadHandle h : stuck) {
      ThreadRecord* r = FindByHandle(h, /*includeRemoved=*/true);
      if (!r || plat::ThreadEnded(r->thread)) continue;
      allStopped = 0;
      std::fprintf(stderr, "tvs: thread %u (serial %u) did not stop within %u ms; left to end on its own\n",
                   r->threadId, r->handle.serial, kThreadStopGraceMs);
      std::lock_guard<std::mutex> ga(gAbandonedMutex);
      gAbandoned.push_back(*r);
      gAbandoned.back().prev = gAbandoned.back().next = nullptr;
      gAbandoned.back().thread = nullptr;  // the handle is closed below
    }
    // Free every record; CloseThread detaches the abandoned ones, which end on their own.
    while (gRegistryHead.next) FreeThreadRecord(gRegistryHead.next);
    if (gRegistryHead.handle) FreeThreadRecord(&gRegistryHead);
  }
  std::fflush(stderr);
  // The locks are made anew by the next InitThreadsAndLocks (the old ones stay allocated).
  gThreadsAndLocksDone.store(false);
  return allStopped;
}
