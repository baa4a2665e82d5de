// Manual-reset events with a set counter, and waits on several of them.
//
// An event stays set until reset. Besides its state it counts every set: a waiter that asks
// for "a set after my wait began" (WaitMode::NewSet) wakes for any set that happens after it
// started, even if a reset follows at once, and no waiter can take a set away from another.
// Thread ends are events too (see thread.h), so one wait covers both.
#pragma once

#include <cstdint>

namespace plat {

struct Event;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Any thread. Never fails (memory exhaustion ends the process).
Event* CreateEvent(bool initiallySet);
// Any thread. Never fails. An auto-reset event: a set stays until one wait takes it (that wait
// returns its index and resets it, in either wait mode); sets before then collapse into one.
// IsEventSet looks without taking. Nothing else differs from the events above.
Event* CreateAutoResetEvent(bool initiallySet);
// The event must have no waiters left; null is allowed.
void DestroyEvent(Event* event);

// Any thread, never block. Null events are ignored.
void SetEvent(Event* event);
void ResetEvent(Event* event);
bool IsEventSet(const Event* event);

enum class WaitMode {
  Signalled,  // returns for an event that is set (already, or later)
  NewSet,     // returns only for a set that happens after the wait began
};

// Result of a wait: the index of an event that fired (0..count-1), or one of these.
constexpr int kWaitTimeout = -1;
constexpr int kWaitQuit = -2;

// Blocks until one of the events fires, the time-out (ms, kInfinite for none) passes, or -
// when endOnQuit - the game quits. When several fired, returns the lowest index among them.
// An empty list simply waits out the time-out. Null entries are never signalled.
int WaitForEvents(Event* const* events, int count, uint32_t timeoutMs, WaitMode mode,
                  bool endOnQuit = true);

// The same with a mode per event, so that a thread's end (Signalled: it may have ended
// already) can be waited for beside events that count only new sets.
int WaitForEventsModes(Event* const* events, const WaitMode* modes, int count, uint32_t timeoutMs,
                       bool endOnQuit = true);

// The same with the time-out counted from sinceMs, a NowMs() that the caller read when it
// worked out how long to wait: the wait ends once NowMs() - sinceMs reaches timeoutMs. Time
// that passed between that reading and the wait is not waited again, and a fake-clock step
// that falls in between still ends the wait (a time-out counted from the wait's own start
// would miss that step and wait for the next one). Blocks as the waits above do.
int WaitForEventsModesSince(Event* const* events, const WaitMode* modes, int count, uint32_t sinceMs,
                            uint32_t timeoutMs, bool endOnQuit = true);

inline int WaitForEventSince(Event* event, uint32_t sinceMs, uint32_t timeoutMs, bool endOnQuit = true) {
  const WaitMode mode = WaitMode::Signalled;
  return WaitForEventsModesSince(&event, &mode, 1, sinceMs, timeoutMs, endOnQuit);
}

// Tests: how many waits with a time-out are blocked on the fake clock with their time not yet
// come. A test that moves the clock only while this is above 0 moves it only for a wait, never
// for a thread that is between two waits or late to wake. Any thread, never blocks.
int PendingFakeClockWaits();

inline int WaitForEvent(Event* event, uint32_t timeoutMs, bool endOnQuit = true) {
  return WaitForEvents(&event, 1, timeoutMs, WaitMode::Signalled, endOnQuit);
}

// Who waits on an event: the waits blocked on it now, and every wait that ever began on it
// (one per wait, however many of its entries name the event). The end-to-end runner reads
// them to see when a game waits for input.
struct EventWaiters {
  int now = 0;
  uint64_t begun = 0;
};
// Any thread, never blocks for long. Zeros for null.
EventWaiters GetEventWaiters(const Event* event);

}  // namespace plat
