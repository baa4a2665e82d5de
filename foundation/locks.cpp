#include "foundation/locks.h"

#include <mutex>
#include <vector>

#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "platform/event.h"
#include "platform/clock.h"
#include "platform/lock.h"

LockSlot gLockTable[kLockSlotCount];

namespace {

// The registry head is static; further records are memory blocks appended behind it.
ThreadRecord gRegistryHead;
std::atomic<bool> gThreadsAndLocksDone{false};

// Records of abandoned threads stay here for good: the thread may still run.
std::mutex gAbandonedMutex;
std::vector<ThreadRecord> gAbandoned;

plat::Lock* SlotLock(uint32_t id) {
  if (id < 1 || id > 10) return nullptr;
  return gLockTable[id - 1].mutex.load(std::memory_order_acquire);
}

ThreadRecord* FindByHandle(ThreadHandle handle) {
  if (!handle) return nullptr;
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
    if (r->handle == handle) return r;
  }
  return nullptr;
}

}  // namespace

int InitThreadsAndLocks() {
  if (gThreadsAndLocksDone.load()) return 1;
  gRegistryHead = ThreadRecord{};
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

void AcquireLock(uint32_t id) {
  if (gSystem.QuitFlag.load()) return;
  plat::Lock* lock = SlotLock(id);
  if (!lock) return;
  // The first wait of 1000 ms followed by an unbounded one; both end when the game quits.
  if (plat::AcquireLock(lock, 1000) == plat::LockResult::Timeout) plat::AcquireLock(lock, plat::kInfinite);
}

void ReleaseLock(uint32_t id) {
  // A real owner always releases, also after quit, so no waiter stays blocked.
  plat::Lock* lock = SlotLock(id);
  if (lock) plat::ReleaseLock(lock);
}

void SignalAllLocks() {}

ThreadRecord* AllocThreadRecord() {
  if (gRegistryHead.handle == nullptr && gRegistryHead.next == nullptr) return &gRegistryHead;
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
  plat::CloseThread(record->handle);
  record->handle = nullptr;
  record->procedure = nullptr;
  record->state = 0;
  record->stopping = false;
  if (record != &gRegistryHead) {
    if (record->prev) record->prev->next = record->next;
    if (record->next) record->next->prev = record->prev;
    record->~ThreadRecord();
    FreeBlock(record);
  }
  return 1;
}

ThreadHandle StartThread(ThreadProcedure procedure, void* argument, int run) {
  LockGuard guard(ThreadListLock);
  ThreadRecord* r = AllocThreadRecord();
  if (!r) return nullptr;
  ThreadHandle h = plat::StartThread(procedure, argument, run == 0);
  if (!h) {
    if (r != &gRegistryHead) FreeThreadRecord(r);
    return nullptr;
  }
  r->handle = h;
  r->threadId = plat::ThreadId(h);
  r->state = run ? 1 : 2;
  r->procedure = procedure;
  r->abandoned = false;
  return h;
}

int ResumeRegisteredThread(ThreadHandle handle) {
  LockGuard guard(ThreadListLock);
  ThreadRecord* r = FindByHandle(handle);
  if (!r || r->state != 2) return 0;
  plat::ResumeThread(r->handle);
  r->state = 1;
  return 1;
}

int GetThreadState(ThreadHandle handle) {
  LockGuard guard(ThreadListLock);
  ThreadRecord* r = FindByHandle(handle);
  if (!r || plat::ThreadEnded(r->handle)) return 0;
  return r->state;
}

int IsThreadRunning(ThreadHandle handle, ThreadProcedure procedure) {
  LockGuard guard(ThreadListLock);
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
    if (!r->handle) continue;
    const bool match = procedure ? r->procedure == procedure : r->handle == handle;
    if (match) return plat::ThreadEnded(r->handle) ? 0 : 1;
  }
  return 0;
}

void RemoveThread(ThreadHandle handle) {
  LockGuard guard(ThreadListLock);
  ThreadRecord* r = FindByHandle(handle);
  // A record that StopAllThreads is handling stays until it has finished with the handle.
  if (r && !r->stopping) FreeThreadRecord(r);
}

int CountRegisteredThreads() {
  LockGuard guard(ThreadListLock);
  int n = 0;
  for (ThreadRecord* r = &gRegistryHead; r; r = r->next) n += r->handle != nullptr;
  return n;
}

int CountAbandonedThreads() {
  std::lock_guard<std::mutex> g(gAbandonedMutex);
  return static_cast<int>(gAbandoned.size());
}

int StopAllThreads() {
  if (!gThreadsAndLocksDone.load()) return 1;
  // Ending threads remove their own records, so take a snapshot under the lock, wait outside
  // it, and free under it. The snapshot's records are marked: their owners' RemoveThread then
  // leaves them alone, so the handles stay valid while they are waited for.
  struct Pending {
    ThreadHandle handle;
    uint8_t state;
  };
  std::vector<Pending> pending;
  {
    LockGuard guard(ThreadListLock);
    for (ThreadRecord* r = &gRegistryHead; r; r = r->next) {
      if (!r->handle) continue;
      r->stopping = true;
      pending.push_back({r->handle, r->state});
    }
  }
  std::vector<ThreadHandle> stuck;
  for (const Pending& p : pending) {
    if (p.state == 2) {
      plat::ResumeThread(p.handle);
      plat::SleepMs(10);
    }
    // Not ended by quit: teardown runs after quit and must still give each thread its time.
    const int r = plat::WaitForEvent(plat::ThreadEndEvent(p.handle), kThreadStopGraceMs, /*endOnQuit=*/false);
    if (r != 0) stuck.push_back(p.handle);
  }
  int allStopped = 1;
  {
    LockGuard guard(ThreadListLock);
    for (ThreadHandle h : stuck) {
      ThreadRecord* r = FindByHandle(h);
      if (!r) continue;
      r->abandoned = true;
      allStopped = 0;
      std::lock_guard<std::mutex> g(gAbandonedMutex);
      gAbandoned.push_back(*r);
      gAbandoned.back().prev = gAbandoned.back().next = nullptr;
    }
    // Free every record; CloseThread detaches the abandoned ones, which end on their own.
    while (gRegistryHead.next) FreeThreadRecord(gRegistryHead.next);
    if (gRegistryHead.handle) FreeThreadRecord(&gRegistryHead);
  }
  // The locks are made anew by the next InitThreadsAndLocks (the old ones stay allocated).
  gThreadsAndLocksDone.store(false);
  return allStopped;
}
