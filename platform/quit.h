// The platform's view of quitting. Once the game quits, every blocking call of the layer
// (lock waits, sends to the main thread, waits that ask for it) returns. Quitting is sticky:
// there is no way back.
#pragma once

namespace plat {

// Any thread. Sets the sticky flag and wakes every blocked waiter of the layer.
void SignalQuit();
bool QuitSignalled();
// Tests only: clears the flag between test cases.
void ResetQuitForTests();

}  // namespace plat
