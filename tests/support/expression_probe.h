// Evaluating script expressions in tests and looking at the variables they leave: an
// expression is evaluated from a writable copy, as a statement's condition is, and a
// variable's state is read under the tables' mutex without creating it.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "script/expression.h"
#include "script/variables.h"

struct Outcome {
  double value;
  std::string text;
};

// Evaluates a copy of expression from its first byte; frame may be null.
inline Outcome Evaluate(const char* expression, ScriptFrame* frame = nullptr) {
  std::string copy = expression;
  char text[kExpressionTextSize];
  text[0] = '\0';
  char* cursor = copy.data();
  const double value = EvalExpression(frame, &cursor, text);
  return {value, text};
}

// Runs statements one after another, each a whole argument.
inline void RunStatements(std::initializer_list<const char*> statements) {
  for (const char* statement : statements) {
    std::string copy = statement;
    EvaluateArgument(nullptr, nullptr, copy.data());
  }
}

struct VariableState {
  bool exists;
  uint8_t kind;
  double number;
  std::string text;
  std::string tag;
};

inline VariableState StateOf(const char* name) {
  VariableTableGuard guard;
  const VariableEntry* e = FindVariable(name);
  if (!e) return {false, 0, 0, "", ""};
  return {true, e->kind, e->number, e->text, e->tag};
}

// Whether a variable of that name is in its table, without the lookup creating it.
inline bool InTable(const char* name) {
  struct Search {
    const char* name;
    bool found;
  } search{name, false};
  WalkVariables(name[0], [](VariableEntry* e, void* context) {
    auto* s = static_cast<Search*>(context);
    s->found = s->found || std::strcmp(e->name, s->name) == 0;
    return 1;
  }, &search);
  return search.found;
}
