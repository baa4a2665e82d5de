// Waiting in real time for a condition that other threads bring about. The limit only guards
// against a hang; it is far above what the condition takes on a loaded machine.
#pragma once

#include <chrono>
#include <thread>

template <typename Pred>
bool Eventually(Pred pred, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
