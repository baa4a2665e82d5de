// The load screen until it exists.
#include "foundation/engine_state.h"
#include "foundation/system_block.h"
#include "script/script_vm.h"

void RunLoadScreen() {
  // Without the load screen there is no slot to restore: the game goes on running.
  SetEngineState(StateRunning);
}
