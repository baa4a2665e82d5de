// The main thread's one-message step, kept apart from the waits so that only the main loop
// pulls in the message queue.
#include "foundation/engine_wait.h"
#include "foundation/locks.h"
#include "platform/messages.h"

void ProcessOneMessage() {
  plat::WindowMessage message;
  const int got = plat::GetMessage(&message);
  if (got == 0 || got == -1) return;
  LockGuard uiLock(UiLock);
  if (!uiLock.owns()) return;  // quitting with the lock held elsewhere: the message is dropped
  plat::TranslateMessage(message);
  plat::DispatchMessage(message);
}
