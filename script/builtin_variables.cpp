// The variable built-ins: Array and AssocArray fill the elements name/0, name/1, ... of an
// array, Count counts them, VariableValue reads or stores a variable whose name is built at
// run time. None of them calls the system-variable hook. Lookups run before the tables'
// mutex is taken (they may evaluate subscripts); the fields are written under it.
#include <cstdio>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "script/builtin_kit.h"
#include "script/variables.h"

namespace {

// Reads the array's name (the first argument's text cut to a variable name, its subscripts
// resolved), then each further argument with its element name/0, name/1, ... found or
// created; fill(element, argument) runs for every element that could be had.
template <typename Fill>
void ForEachElement(BuiltinCall& call, Fill fill) {
  char name[kVariableNameSize];
  {
    BuiltinArgument arg;
    ReadArgument(call, &arg);
    CopyTextField(name, arg.text);
  }
  ResolveArrayName(name, sizeof name);
  BuiltinArgument arg;
  for (int index = 0; ReadArgument(call, &arg); ++index) {
    char element[kVariableNameSize];
    const int n = std::snprintf(element, sizeof element, "%s/%d", name, index);
    // A name too long for a variable is refused whole, never cut to another element's name.
    if (n < 0 || static_cast<size_t>(n) >= sizeof element) continue;
    if (VariableEntry* e = FindOrCreateVariable(element)) fill(e, arg);
  }
}

// A number stored into a variable that keeps its text kind: the text is emptied; an unset
// variable becomes a number unless the number is 0. Under the tables' mutex.
void StoreNumberKeepingText(VariableEntry* e, double number) {
  e->number = number;
  e->text[0] = '\0';
  if (e->kind == VariableUnassigned && number != 0) e->kind = VariableNumber;
}

}  // namespace

// Array(name, v0, v1, ...): fills name/0, name/1, ... in order; value 0, text emptied.
double BuiltinArray(BuiltinCall& call) {
  ForEachElement(call, [](VariableEntry* element, BuiltinArgument& arg) {
    const int truth = TruthWord(arg.text);
    VariableEntry* source = truth < 0 ? FindVariable(arg.text) : nullptr;
    VariableTableGuard guard;
    if (truth >= 0) {
      StoreNumberKeepingText(element, truth);
    } else if (source) {
      if (source->kind == VariableText) {
        element->kind = VariableText;
        if (source != element) CopyTextField(element->text, source->text);
      } else {
        element->kind = source->kind;
        element->number = source->number;
      }
    } else if (arg.text[0] != '\0') {
      element->kind = VariableText;
      CopyTextField(element->text, arg.text);
    } else {
      StoreNumberKeepingText(element, arg.value);
    }
  });
  return EmptiedResult(call, 0);
}

// AssocArray(name, key0, key1, ...): gives name/0, name/1, ... their tags, by which text
// subscripts select them; values stay as they are. An empty or truth-word key leaves its
// element alone.
double BuiltinAssocArray(BuiltinCall& call) {
  ForEachElement(call, [](VariableEntry* element, BuiltinArgument& arg) {
    if (arg.text[0] == '\0' || TruthWord(arg.text) >= 0) return;
    VariableTableGuard guard;
    CopyTextField(element->tag, arg.text);
    element->tagHash = StringByteSum(element->tag);
  });
  return EmptiedResult(call, 0);
}

// Count(name): the direct elements of the array that hold a value.
double BuiltinCount(BuiltinCall& call) {
  BuiltinArgument arg;
  ReadArgument(call, &arg);
  return EmptiedResult(call, CountArrayElements(arg.text));
}

// VariableValue(sign, name [, new value]): the variable named by "$" or "#" and the name's
// text (or the text of the variable the name names). Without a new value it reads: a text
// variable gives its text and 0, another its number; a missing one 0 and is not created.
// With one it stores, creating the variable when missing.
double BuiltinVariableValue(BuiltinCall& call) {
  BuiltinArgument sign;
  ReadArgument(call, &sign);
  if (sign.text[0] != '$' && sign.text[0] != '#') return EmptiedResult(call, 0);

  BuiltinArgument nameArg;
  ReadArgument(call, &nameArg);
  if (VariableEntry* named = FindVariable(nameArg.text)) {
    VariableTableGuard guard;
    if (named->kind == VariableText || named->text[0] != '\0') CopyTextField(nameArg.text, named->text);
  }
  char name[kExpressionTextSize];
  name[0] = sign.text[0];
  CopyTextBounded(name + 1, sizeof name - 1, nameArg.text);
  ResolveArrayName(name, sizeof name);

  if (!HasArgument(call)) {
    VariableEntry* e = FindVariable(name);
    call.result[0] = '\0';
    if (!e) return 0;
    VariableTableGuard guard;
    if (e->kind == VariableText) {
      CopyTextBounded(call.result, kExpressionTextSize, e->text);
      return 0;
    }
    return e->number;
  }

  // The new value: a truth word is its number; a text naming a variable S stands for S's
  // text when S is text, else for S's number; any other text for itself.
  BuiltinArgument newValue;
  ReadArgument(call, &newValue);
  double number = newValue.value;
  const int truth = TruthWord(newValue.text);
  if (truth >= 0) {
    number = truth;
    newValue.text[0] = '\0';
  } else if (VariableEntry* s = FindVariable(newValue.text)) {
    VariableTableGuard guard;
    if (s->kind == VariableText) {
      CopyTextField(newValue.text, s->text);
    } else {
      number = s->number;
      newValue.text[0] = '\0';
    }
  }

  const bool existed = FindVariable(name) != nullptr;
  VariableEntry* e = FindOrCreateVariable(name);
  call.result[0] = '\0';
  if (!e) return 0;
  VariableTableGuard guard;
  if (newValue.text[0] != '\0') {
    CopyTextField(e->text, newValue.text);
    if (!existed) e->kind = VariableText;
    CopyTextBounded(call.result, kExpressionTextSize, e->text);
    return 0;
  }
  e->number = number;
  if (e->kind == VariableUnassigned) e->kind = VariableNumber;
  return number;
}
