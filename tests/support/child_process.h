// Runs a piece of a test in a forked child, so that a hang can be cut off and the memory the
// piece commits can be measured on its own: the child's peak resident size starts near zero
// (getrusage in the child sees only what the child touches), whatever the test program did
// before. The piece must not rely on other threads of the test program (they do not exist in
// the child).
#pragma once

#include <functional>

struct ChildRun {
  bool finished = false;  // the child exited on its own within the time
  bool passed = false;    // ... and the piece returned true
  long peakGrowthKb = 0;  // growth of the peak resident size while the piece ran
};

// Runs piece in a child; after timeoutSeconds the child is killed (finished stays false).
ChildRun RunInChild(const std::function<bool()>& piece, int timeoutSeconds = 20);
