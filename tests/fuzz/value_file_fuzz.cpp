// Reads arbitrary bytes as value-file content into both tables, with the system-variable
// applier installed as at a game start, so every restored "SYSTEM_" value is carried into the
// settings as it would be from a shared save. The tables and the posted messages are cleared
// after each input.
#include <cstddef>
#include <cstdint>

#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "platform/messages.h"
#include "script/value_files.h"
#include "script/variables.h"

namespace {

bool Prepare() {
  plat::SetMainThread();
  ResetSystemBlock();
  if (CreateEngineEvents() != 1 || InitThreadsAndLocks() != 1) return false;
  InstallValueFiles();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready || size > UINT32_MAX) return 0;
  ReadGlobalVals(data, static_cast<uint32_t>(size));
  ReadLocalVals(data, static_cast<uint32_t>(size));
  ClearGlobalVariables();
  ClearLocalVariables();
  plat::ResetMessageQueueForTests();
  return 0;
}
