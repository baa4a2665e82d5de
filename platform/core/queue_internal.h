// Private to the platform layer: how a window backend plugs its event source into the main
// thread's message queue. Without a backend (headless, or before the SDL window exists) the
// queue waits on its own condition variable.
#pragma once

#include <cstdint>

namespace plat::detail {

struct QueueBackend {
  // Main thread: turns the platform events that are waiting into posted messages.
  void (*poll)();
  // Main thread: blocks until a platform event or a wake arrives, at most timeoutMs.
  void (*wait)(uint32_t timeoutMs);
  // Any thread: makes a wait in progress (or the next one) return at once.
  void (*wake)();
};

// Main thread. Null goes back to the condition variable.
void SetQueueBackend(const QueueBackend* backend);
// Any thread: wakes the main thread and every blocked sender (quit, close).
void WakeMessageQueue();
// Main thread: whether another thread's send waits for an answer, and answering every one
// that waits (a lock wait of the main thread does both, see lock.h).
bool HasPendingSends();
void AnswerPendingSends();
// Main thread, from a backend's poll: queues a message without waking anyone.
void PostFromBackend(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace plat::detail
