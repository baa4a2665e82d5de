// Evaluates arbitrary bytes as a script argument, as an expression from its first byte whatever
// that is, and as a variable name whose subscripts the store rewrites. Stores into system
// variables reach the engine, so the engine's events and locks exist and the platform is the
// headless one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/engine_state.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "platform/backend.h"
#include "platform/messages.h"
#include "script/expression.h"
#include "script/variables.h"

namespace {

bool SetUpEngine() {
  plat::ForceBackend(plat::BackendKind::Headless);
  plat::SetMainThread();
  ResetSystemBlock();
  CreateEngineEvents();
  InitThreadsAndLocks();
  CreateInputEvents();
  InstallExpressionEvaluator();
  // The game counts as quitting, so that a built-in that waits for an engine event (a silent
  // SoundAmplitude) returns at once instead of holding every input for seconds.
  gSystem.QuitFlag = 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpEngine();
  (void)ready;
  if (size > 8192) return 0;
  // A NUL inside the input ends the text there, as it would in a script's copy.
  const std::string input(reinterpret_cast<const char*>(data), size);
  char out[kExpressionTextSize];

  std::string text = input;
  EvaluateArgument(out, nullptr, text.data());

  text = input;
  char* cursor = text.data();
  EvalExpression(nullptr, &cursor, out);
  if (cursor < text.data() || cursor > text.data() + text.size()) __builtin_trap();

  char name[kVariableNameSize];
  CopyTextField(name, input.c_str());
  ResolveArrayName(name, sizeof name);
  FindOrCreateVariable(input.c_str());

  // Key presses that KickShortcut posted.
  plat::WindowMessage posted;
  while (plat::PeekMessage(&posted, true)) {
  }

  // Every input starts from empty tables, so that one input cannot make the next slow; only
  // the used run of each table needs clearing.
  for (const char sigil : {'#', '$'}) {
    VariableTableGuard guard;
    const size_t used = WalkVariables(sigil, [](VariableEntry*, void*) { return 1; }, nullptr);
    size_t count = 0;
    ClearVariableEntries(GetVariableTable(sigil, &count), used);
  }
  return 0;
}
