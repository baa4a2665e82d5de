// A recursive lock that is fair and that keeps excluding after the game quits.
//
// Waiters are served in arrival order: when the owner releases for the last time the lock is
// handed to the longest waiter, so a thread that re-takes it at once cannot starve others. A
// waiter keeps its place for as long as it waits.
//
// Quitting never lets a section run unowned. After the game quits, a wait ends without the
// lock once one owner has kept it for kQuitLockGraceMs since the later of the quit and its
// take (a holder that will not stop must not hold up teardown; one that was stuck before the
// quit costs every waiter the same single grace time). The wait then returns LockResult::Quit
// and the caller skips what the lock guards. Owners that take and let go as usual are waited
// for as before.
#pragma once

#include <cstdint>

namespace plat {

struct Lock;

enum class LockResult {
  Acquired,  // the caller owns the lock (one more take)
  Timeout,   // the time limit passed; not owned
  Quit,      // the game quit and one owner kept the lock past the grace time; not owned
};

// How long after quitting a lock wait still waits for one owner to let go (ms).
constexpr uint32_t kQuitLockGraceMs = 1000;

// Any thread.
Lock* CreateLock();
// The lock must be free with no waiters; null is allowed.
void DestroyLock(Lock* lock);

// Blocks until the calling thread owns the lock, timeoutMs passes (kInfinite from event.h for
// no limit) or the quit grace runs out. A thread that owns the lock gets it again at once
// (each take needs its own release). With answerSends on the main thread, messages that other
// threads send to the main thread are handled while it waits (so a sender that holds the lock
// is answered); the waiter keeps its place meanwhile, but is not handed the lock while it is
// busy with one.
LockResult AcquireLock(Lock* lock, uint32_t timeoutMs, bool answerSends = false);
// Releases one take. Returns false (and changes nothing) when the caller does not own it.
bool ReleaseLock(Lock* lock);
// True when the calling thread owns the lock.
bool OwnsLock(const Lock* lock);
// Threads waiting for the lock (tests and diagnostics).
int LockWaiterCount(const Lock* lock);

}  // namespace plat
