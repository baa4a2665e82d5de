// The text built-ins: Strlen, Strstr, String and Substr. Texts are counted and cut by
// Shift-JIS characters, a two-byte character counting once.
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/text_format.h"
#include "script/builtin_kit.h"
#include "script/variables.h"

namespace {

int CharacterCount(const char* text) {
  int n = 0;
  for (const char* p = text; *p; p = SjisNextChar(p)) ++n;
  return n;
}

// A text that neither is empty nor reads as a number ("12", "-3").
bool IsPlainText(const char* text) { return text[0] != '\0' && !IsNumberString(text); }

// What String passes for one argument: a text variable's text, a number variable's number;
// an unset variable's text when it is plain text, else its number; an argument that names no
// variable likewise its own text or its value.
FormatValue StringArgument(const BuiltinArgument& arg, char* textStore) {
  FormatValue value;
  double number = arg.value;
  const char* text = arg.text;
  uint8_t kind = VariableUnassigned;
  if (VariableEntry* e = FindVariable(arg.text)) {
    VariableTableGuard guard;
    kind = e->kind;
    number = e->number;
    CopyTextBounded(textStore, kExpressionTextSize, e->text);
    text = textStore;
  }
  if (kind == VariableText || (kind == VariableUnassigned && IsPlainText(text))) {
    value.isText = true;
    value.text = text;
  } else {
    value.number = TruncToInt32(number);
  }
  return value;
}

}  // namespace

// Strlen(text): its characters; a number or unset variable counts as empty.
double BuiltinStrlen(BuiltinCall& call) {
  BuiltinArgument arg;
  ReadArgument(call, &arg);
  if (VariableEntry* e = FindVariable(arg.text)) {
    VariableTableGuard guard;
    CopyTextField(arg.text, e->kind == VariableText ? e->text : "");
  }
  return EmptiedResult(call, CharacterCount(arg.text));
}

// Strstr(text, key): the 1-based character position of key's first occurrence; 0 when it
// does not occur or either text is empty.
double BuiltinStrstr(BuiltinCall& call) {
  BuiltinArgument text;
  BuiltinArgument key;
  ReadArgument(call, &text);
  ReadArgument(call, &key);
  AsTextArgument(&text);
  AsTextArgument(&key);
  int position = 0;
  if (text.text[0] != '\0' && key.text[0] != '\0') {
    const size_t keyLength = std::strlen(key.text);
    int index = 1;
    for (const char* p = text.text; *p; p = SjisNextChar(p), ++index) {
      if (std::strncmp(p, key.text, keyLength) == 0) {
        position = index;
        break;
      }
    }
  }
  return EmptiedResult(call, position);
}

// String(format, a1, a2, ...): each argument fills the first conversion left in the text so
// far, through the engine's own formatter; the text is the result, the value 0.
double BuiltinString(BuiltinCall& call) {
  BuiltinArgument format;
  ReadArgument(call, &format);
  CopyTextBounded(call.result, kExpressionTextSize, AsTextArgument(&format));
  BuiltinArgument arg;
  while (ReadArgument(call, &arg)) {
    char variableText[kExpressionTextSize];
    const FormatValue value = StringArgument(arg, variableText);
    char sofar[kExpressionTextSize];
    CopyTextBounded(sofar, sizeof sofar, call.result);
    FormatFirstConversion(call.result, kExpressionTextSize, sofar, value);
  }
  return 0;
}

// Substr(text, start, count): the first count characters of text. start is read but places
// nothing: the copy always begins at the first character, which scripts rely on.
double BuiltinSubstr(BuiltinCall& call) {
  BuiltinArgument text;
  BuiltinArgument start;
  BuiltinArgument count;
  ReadArgument(call, &text);
  ReadArgument(call, &start);
  ReadArgument(call, &count);
  AsTextArgument(&text);
  const int32_t wanted = TruncToInt32(count.value);
  const char* end = text.text;
  for (int32_t i = 0; i < wanted && *end; ++i) end = SjisNextChar(end);
  CopyTextBoundedN(call.result, kExpressionTextSize, text.text, static_cast<size_t>(end - text.text));
  return 0;
}
