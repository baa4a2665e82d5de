// The game program: plays the game in the working directory. It takes no options.
#include <cstdio>
#include <cstdlib>

#include "foundation/locks.h"
#include "foundation/startup.h"
#include "platform/messages.h"

int main() {
  plat::SetMainThread();
  const int exitCode = WinMain();
  // A thread that would not stop was left running: end the process without running static
  // destructors under it.
  if (CountAbandonedThreads() > 0) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
