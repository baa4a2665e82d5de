// Private to the platform layer: the one mutex and condition variable behind events,
// thread ends and the fake clock. A set, a fake-clock step or quitting wakes every waiter,
// which then re-checks what it waits for; the engine has a few dozen threads at most, so one
// shared wake-up is cheap and keeps the rules simple.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat::detail {

std::mutex& SyncMutex();
std::condition_variable& SyncCondition();
// Wakes the waiters of every lock (quit, fake-clock steps, a send to the main thread).
void WakeAllLocks();
// NowMs() at the moment the game quit (meaningful once QuitSignalled()).
uint32_t QuitTimeMs();

}  // namespace plat::detail
