/*
 * Shared steps for command handlers: taking the gate through a guard, reading the argument list,
 * and turning single arguments into numbers, texts or object names.
 */
#include "script/command_kit.h"

#include <string>

#include "foundation/system_block.h"
#include "platform/event.h"
#include "script/command_gate.h"
#include "script/expression.h"

CommandGateGuard::~CommandGateGuard() { ReleaseCommandGate(this); }

int TryCommandGate(CommandGateGuard* guard) {
  // With no gate at all nothing can hold it: the handler runs ungated.
  if (!gSystem.CommandGate) return 1;
  if (!TryTakeCommandGate(0)) return 0;
  guard->held = 1;
  return 1;
}

void ReleaseCommandGate(CommandGateGuard* guard) {
  if (!guard || !guard->held) return;
  // Cleared before the release, so a second call or the guard's destructor does not set a gate
  // that someone else has taken since.
  guard->held = 0;
  ReleaseCommandGate();
}

char* ReadCommandArguments(ScriptFrame* frame, char* position, ArgumentList* list, int* ran) {
  ArgumentList own;
  ArgumentList* into = list ? list : &own;
  char* copy = position;
  const int ok = ExtractArgumentList(&copy, into, StatementLimit(frame, position));
  if (ran) *ran = ok;
  // On failure the position moves one byte past the keyword's first letter, so it never equals the
  // unchanged position that signals giving way.
  return ok ? copy + 1 : position + 1;
}

char* SkipCommand(ScriptFrame* frame, char* position, bool gated) {
  CommandGateGuard guard;
  // Returning the position unchanged, before any argument is read, leaves the statement to be
  // tried again.
  if (gated && !TryCommandGate(&guard)) return position;
  return ReadCommandArguments(frame, position, nullptr);
}

int32_t ArgumentNumber(ScriptFrame* frame, const char* value, int32_t fallback) {
  if (!value) return fallback;
  // Truth words are settled before the evaluator sees the text; the fallback serves only a missing
  // argument.
  if (const int truth = TruthWord(value); truth >= 0) return truth;
  std::string text(value);  // the evaluator may write into the text it reads
  return EvaluateArgument(nullptr, frame, text.data());
}

int32_t NextNumberArgument(ArgumentList* list, ScriptFrame* frame, int32_t fallback, int* present) {
  const char* value = NextArgument(list, frame, nullptr, 0, 0);
  if (present) *present = value ? 1 : 0;
  return ArgumentNumber(frame, value, fallback);
}

const char* NextTextArgument(ArgumentList* list, ScriptFrame* frame) {
  const char* value = NextArgument(list, frame, nullptr, 0, ArgumentText);
  return value ? value : "";
}

int CommandObjectName(const ScriptFrame* frame, const char* name, char* out) {
  return ScopedObjectName(frame ? frame->scope : "", name, out);
}
