// A recursive lock that is fair and that quitting ends.
//
// Waiters are served in arrival order: when the owner releases for the last time the lock is
// handed to the longest waiter, so a thread that re-takes it at once cannot starve others.
// When the game quits, every waiter wakes and returns LockResult::Quit without owning it.
#pragma once

#include <cstdint>

namespace plat {

struct Lock;

enum class LockResult { Acquired, Timeout, Quit };

// Any thread.
Lock* CreateLock();
// The lock must be free; null is allowed.
void DestroyLock(Lock* lock);

// Blocks up to timeoutMs (kInfinite from event.h for no limit). A thread that owns the lock
// gets it again at once (each take needs its own release).
LockResult AcquireLock(Lock* lock, uint32_t timeoutMs);
// Releases one take. Returns false (and changes nothing) when the caller does not own it.
bool ReleaseLock(Lock* lock);
// True when the calling thread owns the lock.
bool OwnsLock(const Lock* lock);

}  // namespace plat
