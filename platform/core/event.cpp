#include "platform/event.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/core/queue_internal.h"
#include "platform/core/sync_internal.h"
#include "platform/quit.h"

namespace plat {

struct Event {
  bool set = false;
  uint64_t sets = 0;  // every SetEvent counts, so NewSet waiters cannot miss a pulse
  bool autoReset = false;  // a wait that returns it takes the set (CreateAutoResetEvent)
  int waiters = 0;         // waits in WaitForEventsModes that name it now
  uint64_t waitsBegun = 0;
};

namespace detail {
// Never destroyed: detached threads may still set events while the process exits.
std::mutex& SyncMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& SyncCondition() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}
}  // namespace detail

namespace {
std::atomic<bool> gQuit{false};
std::atomic<uint32_t> gQuitAtMs{0};
}  // namespace

uint32_t detail::QuitTimeMs() { return gQuitAtMs.load(); }

void SignalQuit() {
  {
    std::lock_guard<std::mutex> guard(detail::SyncMutex());
    // Quitting is sticky: the first quit's time stays.
    if (!gQuit.load()) gQuitAtMs.store(NowMs());
    gQuit.store(true);
  }
  detail::SyncCondition().notify_all();
  detail::WakeAllLocks();
  detail::WakeMessageQueue();
}

bool QuitSignalled() { return gQuit.load(); }

void ResetQuitForTests() {
  std::lock_guard<std::mutex> guard(detail::SyncMutex());
  gQuit.store(false);
}

Event* CreateEvent(bool initiallySet) {
  Event* e = new Event;
  e->set = initiallySet;
  return e;
}

// Auto-reset mode: kept apart from the counted manual-reset rules; only the wait below knows it.
Event* CreateAutoResetEvent(bool initiallySet) {
  Event* e = CreateEvent(initiallySet);
  e->autoReset = true;
  return e;
}

void DestroyEvent(Event* event) { delete event; }

void SetEvent(Event* event) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> guard(detail::SyncMutex());
    event->set = true;
    ++event->sets;
  }
  detail::SyncCondition().notify_all();
}

void ResetEvent(Event* event) {
  if (!event) return;
  std::lock_guard<std::mutex> guard(detail::SyncMutex());
  event->set = false;
}

EventWaiters GetEventWaiters(const Event* event) {
  if (!event) return {};
  std::lock_guard<std::mutex> guard(detail::SyncMutex());
  return {event->waiters, event->waitsBegun};
}

bool IsEventSet(const Event* event) {
  if (!event) return false;
  std::lock_guard<std::mutex> guard(detail::SyncMutex());
  return event->set;
}

int WaitForEvents(Event* const* events, int count, uint32_t timeoutMs, WaitMode mode, bool endOnQuit) {
  std::vector<WaitMode> modes(count > 0 ? count : 0, mode);
  return WaitForEventsModes(events, modes.data(), count, timeoutMs, endOnQuit);
}

namespace {

// The fake-clock waits with a time-out now blocked (SyncMutex guards the list).
struct FakeTimedWait {
  uint32_t start;
  uint32_t timeoutMs;
};
std::vector<const FakeTimedWait*>& FakeTimedWaits() {
  static std::vector<const FakeTimedWait*>* waits = new std::vector<const FakeTimedWait*>;
  return *waits;
}

// Lists a wait for as long as it blocks. The caller holds SyncMutex.
class FakeTimedWaitEntry {
 public:
  explicit FakeTimedWaitEntry(const FakeTimedWait* wait) : wait_(wait) { FakeTimedWaits().push_back(wait); }
  ~FakeTimedWaitEntry() { std::erase(FakeTimedWaits(), wait_); }
  FakeTimedWaitEntry(const FakeTimedWaitEntry&) = delete;
  FakeTimedWaitEntry& operator=(const FakeTimedWaitEntry&) = delete;

 private:
  const FakeTimedWait* wait_;
};

// The waits below; since is null for a time-out counted from the wait's own start.
int WaitCounted(Event* const* events, const WaitMode* modes, int count, const uint32_t* since, uint32_t timeoutMs,
                bool endOnQuit) {
  std::unique_lock<std::mutex> lock(detail::SyncMutex());
  std::vector<uint64_t> startSets(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) startSets[i] = events[i] ? events[i]->sets : 0;
  // Counted once per event however often the list names it; declared after the lock, so the
  // count drops again on every return while the lock is still held.
  std::vector<Event*> named;
  for (int i = 0; i < count; ++i) {
    Event* e = events[i];
    if (e && std::find(named.begin(), named.end(), e) == named.end()) named.push_back(e);
  }
  for (Event* e : named) {
    ++e->waiters;
    ++e->waitsBegun;
  }
  struct WaiterCount {
    std::vector<Event*>& named;
    ~WaiterCount() {
      for (Event* e : named) --e->waiters;
    }
  } waiterCount{named};

  auto fired = [&]() -> int {
    for (int i = 0; i < count; ++i) {
      const Event* e = events[i];
      if (!e) continue;
      if (e->autoReset) {
        if (e->set) return i;
        continue;
      }
      if (modes[i] == WaitMode::Signalled ? e->set : e->sets != startSets[i]) return i;
    }
    return -1;
  };
  // The one wait that returns an auto-reset event takes its set.
  auto take = [&](int hit) {
    if (hit >= 0 && events[hit]->autoReset) events[hit]->set = false;
    return hit;
  };

  const bool fake = FakeClockActive();
  // Read under the mutex, which every fake-clock step takes: no step falls between this
  // reading and the first look below.
  const uint32_t now = NowMs();
  if (since && timeoutMs != kInfinite) {
    const uint32_t spent = now - *since;
    timeoutMs = spent < timeoutMs ? timeoutMs - spent : 0;
  }
  const uint32_t fakeStart = now;
  const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const FakeTimedWait fakeWait{fakeStart, timeoutMs};
  std::optional<FakeTimedWaitEntry> listed;
  if (fake && timeoutMs != 0 && timeoutMs != kInfinite) listed.emplace(&fakeWait);
  for (;;) {
    const int hit = fired();
    if (hit >= 0) return take(hit);
    if (endOnQuit && gQuit.load()) return kWaitQuit;
    if (timeoutMs == 0) return kWaitTimeout;
    if (timeoutMs == kInfinite) {
      detail::SyncCondition().wait(lock);
    } else if (fake) {
      if (NowMs() - fakeStart >= timeoutMs) return kWaitTimeout;
      detail::SyncCondition().wait(lock);
    } else {
      if (detail::SyncCondition().wait_until(lock, realDeadline) == std::cv_status::timeout) {
        const int late = fired();
        if (late >= 0) return take(late);
        return kWaitTimeout;
      }
    }
  }
}

}  // namespace

int PendingFakeClockWaits() {
  std::lock_guard<std::mutex> guard(detail::SyncMutex());
  const uint32_t now = NowMs();
  int pending = 0;
  for (const FakeTimedWait* w : FakeTimedWaits())
    if (now - w->start < w->timeoutMs) ++pending;
  return pending;
}

int WaitForEventsModes(Event* const* events, const WaitMode* modes, int count, uint32_t timeoutMs,
                       bool endOnQuit) {
  return WaitCounted(events, modes, count, nullptr, timeoutMs, endOnQuit);
}

int WaitForEventsModesSince(Event* const* events, const WaitMode* modes, int count, uint32_t sinceMs,
                            uint32_t timeoutMs, bool endOnQuit) {
  return WaitCounted(events, modes, count, &sinceMs, timeoutMs, endOnQuit);
}

}  // namespace plat
