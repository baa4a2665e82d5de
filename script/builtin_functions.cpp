#include "script/builtin_functions.h"

#include <cstring>

#include "foundation/numbers.h"
#include "script/expression.h"

namespace {

// Integer(x): x truncated toward zero; the text result is emptied.
double BuiltinInteger(ScriptFrame* frame, char** cursor, char* result) {
  const double x = EvalGroup(frame, cursor, result);
  result[0] = '\0';
  return TruncToInt32(x);
}

const BuiltinFunction kBuiltinFunctions[] = {
    {"Integer", BuiltinInteger, true},
};

}  // namespace

const BuiltinFunction* FindBuiltinFunction(const char* text) {
  if (!text) return nullptr;
  for (const BuiltinFunction& f : kBuiltinFunctions) {
    const size_t length = std::strlen(f.name);
    if (std::strncmp(text, f.name, length) == 0 && text[length] == '(') return &f;
  }
  return nullptr;
}
