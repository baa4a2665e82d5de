// Reads arbitrary bytes as a script state block, as a shared save would bring it. A block that
// is refused must leave no context behind; a block that is accepted must save again into a
// block that is accepted too.
#include <cstddef>
#include <cstdint>

#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "platform/messages.h"
#include "script/read_history.h"
#include "script/script_context.h"
#include "script/script_state_file.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Prepare() {
  plat::SetMainThread();
  ResetSystemBlock();
  if (CreateEngineEvents() != 1 || InitThreadsAndLocks() != 1) return false;
  gSystem.SaveEnabled = 0;  // no read-text history file is written
  gSystem.EngineState = StateLoading;
  return true;
}

bool ChainIsEmpty() {
  const ScriptContext& head = gScriptEngineArea.MainScriptContext;
  return !head.inUse && !head.next;
}

// Ends the restored chain's thread at its start gate and frees its contexts.
void DropChain() {
  StopAllThreads();
  ScriptContext* head = &gScriptEngineArea.MainScriptContext;
  while (head->next) FreeContext(head->next);
  if (head->inUse) FreeContext(head);
  InitThreadsAndLocks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready || size > UINT32_MAX) return 0;
  if (RestoreScriptState(data, static_cast<uint32_t>(size))) {
    uint32_t again = 0;
    uint8_t* block = SaveScriptState(&again);
    Check(block != nullptr);
    DropChain();
    Check(RestoreScriptState(block, again) == 1);
    FreeBlock(block);
    DropChain();
  }
  Check(ChainIsEmpty());
  FreeReadHistory();
  plat::ResetMessageQueueForTests();
  return 0;
}
