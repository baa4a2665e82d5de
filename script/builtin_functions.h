// The built-in functions of expressions: a table of names, each of which must be followed
// directly by "(" in the expression text, tested in table order. The evaluator's primary step
// looks the text at its cursor up here and runs the function it finds.
#pragma once

struct ScriptFrame;

// Runs a built-in with *cursor on the "(" behind its name: reads its arguments (each one a
// group read by EvalGroup; a comma that ends a group has become "(") and moves *cursor behind
// them, writes its text result into result (kExpressionTextSize bytes) and returns its value.
// frame may be null.
using BuiltinCall = double (*)(ScriptFrame* frame, char** cursor, char* result);

struct BuiltinFunction {
  const char* name;  // ASCII letters, case-sensitive
  BuiltinCall call;
  bool notApplies;   // a "!" before the call turns a 0 value into 1 and any other into 0
};

// The built-in whose name, directly followed by "(", begins text; null when none.
const BuiltinFunction* FindBuiltinFunction(const char* text);
