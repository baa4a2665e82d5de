#include "platform/lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/core/sync_internal.h"
#include "platform/event.h"
#include "platform/quit.h"
#include "platform/thread.h"

namespace plat {

struct Lock {
  std::mutex m;
  std::condition_variable cv;
  uint32_t owner = 0;  // CurrentThreadId of the owner, 0 when free
  uint32_t depth = 0;
  std::deque<uint32_t> waiters;  // arrival order; the front gets the lock on hand-over
};

namespace {
// Never destroyed: detached threads may still take locks while the process exits.
std::mutex& RegistryMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::set<Lock*>& Registry() {
  static std::set<Lock*>* locks = new std::set<Lock*>;
  return *locks;
}
}  // namespace

namespace detail {
void WakeAllLocks() {
  std::lock_guard<std::mutex> guard(RegistryMutex());
  for (Lock* l : Registry()) {
    std::lock_guard<std::mutex> lg(l->m);
    l->cv.notify_all();
  }
}
}  // namespace detail

Lock* CreateLock() {
  Lock* l = new Lock;
  std::lock_guard<std::mutex> guard(RegistryMutex());
  Registry().insert(l);
  return l;
}

void DestroyLock(Lock* lock) {
  if (!lock) return;
  {
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().erase(lock);
  }
  delete lock;
}

LockResult AcquireLock(Lock* lock, uint32_t timeoutMs) {
  const uint32_t me = CurrentThreadId();
  std::unique_lock<std::mutex> g(lock->m);
  if (lock->owner == me) {
    ++lock->depth;
    return LockResult::Acquired;
  }
  if (lock->owner == 0 && lock->waiters.empty()) {
    lock->owner = me;
    lock->depth = 1;
    return LockResult::Acquired;
  }
  if (QuitSignalled()) return LockResult::Quit;
  if (timeoutMs == 0) return LockResult::Timeout;

  lock->waiters.push_back(me);
  const bool fake = FakeClockActive();
  const uint32_t fakeStart = NowMs();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto leave = [&](LockResult r) {
    auto it = std::find(lock->waiters.begin(), lock->waiters.end(), me);
    if (it != lock->waiters.end()) lock->waiters.erase(it);
    // The lock may have become free while this waiter stood at the front: pass it on.
    if (lock->owner == 0 && !lock->waiters.empty()) lock->cv.notify_all();
    return r;
  };
  for (;;) {
    // Release hands the lock over directly (owner set to the front waiter).
    if (lock->owner == me) return LockResult::Acquired;
    if (lock->owner == 0 && lock->waiters.front() == me) {
      lock->waiters.pop_front();
      lock->owner = me;
      lock->depth = 1;
      return LockResult::Acquired;
    }
    if (QuitSignalled()) return leave(LockResult::Quit);
    if (timeoutMs == kInfinite || fake) {
      if (fake && timeoutMs != kInfinite && NowMs() - fakeStart >= timeoutMs) return leave(LockResult::Timeout);
      lock->cv.wait(g);
    } else if (lock->cv.wait_until(g, deadline) == std::cv_status::timeout) {
      if (lock->owner == me) return LockResult::Acquired;
      return leave(LockResult::Timeout);
    }
  }
}

bool ReleaseLock(Lock* lock) {
  const uint32_t me = CurrentThreadId();
  std::lock_guard<std::mutex> g(lock->m);
  if (lock->owner != me || lock->depth == 0) return false;
  if (--lock->depth > 0) return true;
  if (!lock->waiters.empty()) {
    // Hand over in arrival order; a waiter that sees owner == itself takes the lock.
    lock->owner = lock->waiters.front();
    lock->waiters.pop_front();
    lock->depth = 1;
  } else {
    lock->owner = 0;
  }
  lock->cv.notify_all();
  return true;
}

bool OwnsLock(const Lock* lock) {
  Lock* l = const_cast<Lock*>(lock);
  std::lock_guard<std::mutex> g(l->m);
  return l->owner == CurrentThreadId();
}

}  // namespace plat
