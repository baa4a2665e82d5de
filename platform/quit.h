// The platform's view of quitting. Once the game quits, every wait for other threads' work
// (sends to the main thread, the message queue, event waits that ask for it) returns. Lock
// waits keep excluding: they give up only on an owner that keeps the lock past a grace time
// (lock.h). Quitting is sticky: there is no way back.
#pragma once

namespace plat {

// Any thread. Sets the sticky flag, notes the time and wakes every blocked waiter of the layer.
void SignalQuit();
bool QuitSignalled();
// Tests only: clears the flag between test cases.
void ResetQuitForTests();

}  // namespace plat
