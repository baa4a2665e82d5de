// The built-in functions of expressions: a table of names, each of which must be followed
// directly by "(" in the expression text, tested in table order. The evaluator's primary step
// looks the text at its cursor up here and runs the function it finds.
//
// Threads: a built-in runs on the thread that evaluates the expression. The built-ins keep no
// state of their own beyond each thread's random generator; Message blocks until the main
// window has answered, SoundAmplitude may wait up to 3,000 ms.
#pragma once

struct ScriptFrame;

// One call of a built-in.
struct BuiltinCall {
  ScriptFrame* frame;  // may be null (subscripts resolved by the variable store)
  char** cursor;       // on the "(" behind the name; moved behind the arguments read
  char* result;        // the text result, kExpressionTextSize bytes
  // Whether a "!" before the call applies to its value; starts as the table says, and a
  // built-in may clear it for one call.
  bool notApplies;
};

// Reads the arguments (each one a group read by EvalGroup; a comma that ends a group has
// become "("), writes the text result and returns the value.
using BuiltinProcedure = double (*)(BuiltinCall& call);

struct BuiltinFunction {
  const char* name;  // ASCII letters, case-sensitive
  BuiltinProcedure run;
  bool notApplies;   // a "!" before the call turns a 0 value into 1 and any other into 0
};

// The built-in whose name, directly followed by "(", begins text; null when none.
const BuiltinFunction* FindBuiltinFunction(const char* text);

// Runs f with *cursor on the "(" behind its name. prefix is the byte before the name in the
// expression ("!", "-", "+" or 0): only "!" has an effect, and only where it applies.
double RunBuiltinFunction(const BuiltinFunction& f, ScriptFrame* frame, char** cursor, char* result,
                          char prefix);
