// The pieces every command handler shares: the CommandGate try-lock and its guard, the
// reading of a statement's arguments as numbers, truth words or texts, and the scoping of
// object names by the frame.
//
// Threads: any script thread; the gate makes the gated handlers of all threads exclusive.
#pragma once

#include <cstdint>

#include "foundation/numbers.h"
#include "script/interpreter.h"
#include "script/script_context.h"

// Kept by a gated handler while it runs: held is 1 once it took the CommandGate. Leaving the
// guard's scope (an exception included) releases a gate it holds.
struct CommandGateGuard {
  int32_t held = 0;
  CommandGateGuard() = default;
  CommandGateGuard(const CommandGateGuard&) = delete;
  CommandGateGuard& operator=(const CommandGateGuard&) = delete;
  ~CommandGateGuard();
};

// Tests the CommandGate without waiting and takes it when free: 1 (guard->held set), or 0
// when another holder has it; the handler then returns its position unchanged. A missing
// gate counts as free and is not taken.
int TryCommandGate(CommandGateGuard* guard);
// Signals the gate and clears held when the guard holds it; otherwise does nothing.
void ReleaseCommandGate(CommandGateGuard* guard);

// The position after a statement whose argument list was read from position: one byte past
// where the extraction left its copy of the cursor, or one byte past position when the list
// was refused (*ran 0). list receives the arguments when given.
char* ReadCommandArguments(ScriptFrame* frame, char* position, ArgumentList* list, int* ran = nullptr);

// A handler for a command that does nothing yet: reads the argument list (taking the gate
// when gated) and returns the position the handler contract asks for.
char* SkipCommand(ScriptFrame* frame, char* position, bool gated);

// An argument's value as a number: "TRUE" and "FALSE" in any case are 1 and 0, any other text
// is evaluated as an expression; a missing argument (null) gives fallback.
int32_t ArgumentNumber(ScriptFrame* frame, const char* value, int32_t fallback);
// The next argument as a number (fallback when the list is exhausted): *present 1 when read.
int32_t NextNumberArgument(ArgumentList* list, ScriptFrame* frame, int32_t fallback, int* present = nullptr);
// The next argument as a text, "" when the list is exhausted.
const char* NextTextArgument(ArgumentList* list, ScriptFrame* frame);

// The name a command of frame means by name: the frame's scope joined to it (cut at
// kScopedNameSize - 1 bytes).
int CommandObjectName(const ScriptFrame* frame, const char* name, char* out);
