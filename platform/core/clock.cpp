/*
 * Gives millisecond time and sleeps from the steady clock or from a fake one that callers step. A
 * fake step is stored under SyncMutex, then blocked waiters are woken, and the listener runs last,
 * outside the mutex.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/clock_internal.h"
#include "platform/core/sync_internal.h"

namespace plat {
namespace {
std::atomic<bool> gFake{false};
std::atomic<uint32_t> gFakeNow{0};
std::atomic<detail::FakeClockListener> gListener{nullptr};

void TellListener(bool restarted) {
  if (detail::FakeClockListener listener = gListener.load(std::memory_order_acquire)) listener(restarted);
}
}  // namespace

namespace detail {
void SetFakeClockListener(FakeClockListener listener) { gListener.store(listener, std::memory_order_release); }
}  // namespace detail

uint32_t NowMs() {
  if (gFake.load(std::memory_order_acquire)) return gFakeNow.load(std::memory_order_acquire);
  using namespace std::chrono;
  // The cast wraps about every 49.7 days, so measure spans by unsigned subtraction: 5 - 0xFFFFFFFB
  // gives 10.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) {
  if (gFake.load(std::memory_order_acquire)) {
    // Sleeping moves the fake time itself, so this returns without blocking for the duration.
    if (ms) AdvanceFakeClock(ms);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseFakeClock(bool on, uint32_t startMs) {
  {
    std::lock_guard<std::mutex> guard(detail::SyncMutex());
    // Stored before the flag: NowMs reads without the mutex, and seeing the flag on must imply
    // seeing this start.
    gFakeNow.store(startMs, std::memory_order_release);
    gFake.store(on, std::memory_order_release);
  }
  detail::SyncCondition().notify_all();
  detail::WakeAllLocks();
  TellListener(true);
}

bool FakeClockActive() { return gFake.load(std::memory_order_acquire); }

void AdvanceFakeClock(uint32_t ms) {
  {
    std::lock_guard<std::mutex> guard(detail::SyncMutex());
    gFakeNow.fetch_add(ms, std::memory_order_acq_rel);
  }
  detail::SyncCondition().notify_all();
  detail::WakeAllLocks();
  TellListener(false);
}

}  // namespace plat
