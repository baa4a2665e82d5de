#include "platform/lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/core/queue_internal.h"
#include "platform/core/sync_internal.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "platform/thread.h"

namespace plat {

namespace {
// One waiting acquire. It lives on the waiter's stack and is linked into the lock's queue
// while it waits.
struct LockWaiter {
  uint32_t thread = 0;
  bool away = false;     // answering sends: the lock is not handed to it meanwhile
  bool granted = false;  // a release handed the lock to it
};
}  // namespace

struct Lock {
  std::mutex m;
  std::condition_variable cv;
  uint32_t owner = 0;  // CurrentThreadId of the owner, 0 when free
  uint32_t depth = 0;
  uint32_t heldSince = 0;  // NowMs() when the current owner got it
  std::deque<LockWaiter*> waiters;  // arrival order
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

// Under lock->m: the longest waiter that can take the lock now.
LockWaiter* FirstPresent(Lock* lock) {
  for (LockWaiter* w : lock->waiters) {
    if (!w->away) return w;
  }
  return nullptr;
}

void Unlink(Lock* lock, LockWaiter* w) {
  auto it = std::find(lock->waiters.begin(), lock->waiters.end(), w);
  if (it != lock->waiters.end()) lock->waiters.erase(it);
}

// Under lock->m, with the lock free: hands it to the longest present waiter.
void HandOver(Lock* lock) {
  LockWaiter* next = FirstPresent(lock);
  if (!next) return;
  Unlink(lock, next);
  next->granted = true;
  lock->owner = next->thread;
  lock->depth = 1;
  lock->heldSince = NowMs();
  lock->cv.notify_all();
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

LockResult AcquireLock(Lock* lock, uint32_t timeoutMs, bool answerSends) {
  const uint32_t me = CurrentThreadId();
  std::unique_lock<std::mutex> g(lock->m);
  if (lock->owner == me) {
    ++lock->depth;
    return LockResult::Acquired;
  }
  if (lock->owner == 0 && !FirstPresent(lock)) {
    lock->owner = me;
    lock->depth = 1;
    lock->heldSince = NowMs();
    return LockResult::Acquired;
  }
  if (timeoutMs == 0) return LockResult::Timeout;

  const bool sendsHere = answerSends && IsMainThread();
  LockWaiter self;
  self.thread = me;
  lock->waiters.push_back(&self);
  const uint32_t start = NowMs();
  auto leave = [&](LockResult r) {
    Unlink(lock, &self);
    if (lock->owner == 0) HandOver(lock);
    return r;
  };
  for (;;) {
    if (self.granted) return LockResult::Acquired;
    if (lock->owner == 0 && FirstPresent(lock) == &self) {
      Unlink(lock, &self);
      lock->owner = me;
      lock->depth = 1;
      lock->heldSince = NowMs();
      return LockResult::Acquired;
    }
    if (sendsHere && detail::HasPendingSends()) {
      // Stepping aside to answer: the lock may pass to the next waiter meanwhile; this one
      // keeps its place for when it is back.
      self.away = true;
      if (lock->owner == 0) HandOver(lock);
      g.unlock();
      detail::AnswerPendingSends();
      g.lock();
      self.away = false;
      continue;
    }
    // Time left on each limit. The quit grace runs while one owner keeps the lock after the
    // quit: from the later of the quit and the owner's take.
    const uint32_t now = NowMs();
    uint32_t left = kInfinite;
    if (timeoutMs != kInfinite) {
      const uint32_t spent = now - start;
      if (spent >= timeoutMs) return leave(LockResult::Timeout);
      left = timeoutMs - spent;
    }
    if (QuitSignalled() && lock->owner != 0) {
      const uint32_t kept = std::min(now - detail::QuitTimeMs(), now - lock->heldSince);
      if (kept >= kQuitLockGraceMs) return leave(LockResult::Quit);
      left = std::min(left, kQuitLockGraceMs - kept);
    }
    // Fake clock: its steps wake every lock, so the limits are checked again then.
    if (left == kInfinite || FakeClockActive()) {
      lock->cv.wait(g);
    } else {
      lock->cv.wait_for(g, std::chrono::milliseconds(left));
    }
  }
}

bool ReleaseLock(Lock* lock) {
  const uint32_t me = CurrentThreadId();
  std::lock_guard<std::mutex> g(lock->m);
  if (lock->owner != me || lock->depth == 0) return false;
  if (--lock->depth > 0) return true;
  lock->owner = 0;
  HandOver(lock);
  return true;
}

bool OwnsLock(const Lock* lock) {
  Lock* l = const_cast<Lock*>(lock);
  std::lock_guard<std::mutex> g(l->m);
  return l->owner == CurrentThreadId();
}

int LockWaiterCount(const Lock* lock) {
  Lock* l = const_cast<Lock*>(lock);
  std::lock_guard<std::mutex> g(l->m);
  return static_cast<int>(l->waiters.size());
}

}  // namespace plat
