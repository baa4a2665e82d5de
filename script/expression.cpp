#include "script/expression.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_variables.h"
#include "script/builtin_functions.h"
#include "script/variables.h"

namespace {

using Text = char[kExpressionTextSize];

// Bytes that end a variable name read at the start of a level, and a word read as a primary
// ("(" does not end a word).
constexpr char kLevelNameStops[] = "+-*/%=<>[]!()&|,.";
constexpr char kWordStops[] = "+-*/%=<>!)&|,.[]";

// Nesting of the recursive steps on this thread, across the evaluations that the variable
// store's subscript rewriting starts inside an evaluation.
thread_local int tDepth = 0;

class DepthGuard {
 public:
  DepthGuard() : within_(tDepth < kMaxExpressionDepth) { ++tDepth; }
  ~DepthGuard() { --tDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool within() const { return within_; }

 private:
  bool within_;
};

// Runs a step one nesting level deeper. Beyond kMaxExpressionDepth the text there counts as
// unreadable: 0, and nothing is read.
using Step = double (*)(ScriptFrame* frame, char** cursor, char* result);
double Nested(Step step, ScriptFrame* frame, char** cursor, char* result) {
  DepthGuard depth;
  if (!depth.within()) return 0;
  return step(frame, cursor, result);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first byte at or after p that is one of stops or the NUL, stepping over whole characters.
char* ScanUntil(char* p, const char* stops) {
  while (*p != '\0' && !std::strchr(stops, *p)) p = SjisNextChar(p);
  return p;
}

// --- Text results -------------------------------------------------------------------------

void SetText(char* result, const char* text) { CopyTextBounded(result, kExpressionTextSize, text); }

void SetTextN(char* result, const char* text, size_t length) {
  CopyTextBoundedN(result, kExpressionTextSize, text, length);
}

void AppendText(char* result, const char* text) {
  const size_t length = std::strlen(result);
  CopyTextBounded(result + length, kExpressionTextSize - length, text);
}

// A value as the decimal integer the texts show: truncated toward zero.
void AppendInteger(char* result, double value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", TruncToInt32(value));
  AppendText(result, digits);
}

void SetInteger(char* result, double value) {
  result[0] = '\0';
  AppendInteger(result, value);
}

double ApplyPrefix(char prefix, double value) {
  if (prefix == '-') return -value;
  if (prefix == '!') return value == 0 ? 1 : 0;
  return value;
}

// --- Variables: each access holds the tables' mutex only for itself --------------------------

uint8_t KindOf(VariableEntry* e) {
  VariableTableGuard guard;
  return e->kind;
}

double NumberOf(VariableEntry* e) {
  VariableTableGuard guard;
  return e->number;
}

void CopyTextOf(VariableEntry* e, char* dest) {
  VariableTableGuard guard;
  SetText(dest, e->text);
}

void AppendTextOf(VariableEntry* e, char* dest) {
  VariableTableGuard guard;
  AppendText(dest, e->text);
}

void CopyNameOf(VariableEntry* e, char* dest) {
  VariableTableGuard guard;
  SetText(dest, e->name);
}

// After a store by "=", an increment or a compound assignment: a "SYSTEM_" variable (from the
// name's second byte on) is carried into the engine. Called without the tables' mutex: the
// applier reaches other subsystems and the main thread.
void AfterStore(VariableEntry* e) {
  char name[kVariableNameSize];
  {
    VariableTableGuard guard;
    CopyTextField(name, e->name);
  }
  if (std::strncmp(name + (name[0] ? 1 : 0), "SYSTEM_", 7) == 0) ApplySystemVariable(name);
}

// Adds delta to a number (an unset variable becomes one) and stores it; the new number.
double AddToNumber(VariableEntry* e, double delta) {
  double number = 0;
  {
    VariableTableGuard guard;
    e->number += delta;
    e->kind = VariableNumber;
    number = e->number;
  }
  AfterStore(e);
  return number;
}

// The remainder of two truncated integers, taking the sign of the dividend. The one overflow
// of the division, INT32_MIN by -1, has the remainder 0.
double Remainder(double dividend, int32_t divisor) {
  if (divisor == -1) return 0;
  return TruncToInt32(dividend) % divisor;
}

// --- The steps ------------------------------------------------------------------------------

double ExpressionStep(ScriptFrame* frame, char** cursor, char* result);
double BinaryStep(ScriptFrame* frame, char** cursor, char* result);
double GroupStep(ScriptFrame* frame, char** cursor, char* result);
double PrimaryStep(ScriptFrame* frame, char** cursor, char* result);

// Subscripts from *cursor (at "[") onto the name built so far in name: "/" and the truncated
// value of each, or the full name of the element that a text subscript selects by tag. False
// when a subscript is negative, selects no element, or cannot be read; the cursor is then
// left where reading stopped.
bool ReadSubscripts(ScriptFrame* frame, char** cursor, char* name) {
  while (**cursor == '[') {
    Text subscript;
    subscript[0] = '\0';
    char* before = *cursor;
    const double value = GroupStep(frame, cursor, subscript);
    if (*cursor == before || value < 0) return false;

    // A text subscript selects by tag, unless it stands for a number: it names a number or
    // an unset variable, or it is a variable name that names nothing.
    Text tagText;
    const char* tag = nullptr;
    if (subscript[0] != '\0') {
      if (VariableEntry* s = FindVariable(subscript)) {
        if (KindOf(s) == VariableText) {
          CopyTextOf(s, tagText);
          tag = tagText[0] != '\0' ? tagText : subscript;
        }
      } else if (subscript[0] != '#' && subscript[0] != '$') {
        tag = subscript;
      }
    }
    if (!tag) {
      AppendText(name, "/");
      AppendInteger(name, value);
      continue;
    }
    VariableEntry* element = FindVariableByTag(name, tag);
    if (!element) return false;
    CopyNameOf(element, name);
  }
  return true;
}

// Step 8 of "=": stores the right side (value r, text rightText) into the variable named
// target.
void StoreAssignment(const char* target, double r, const char* rightText) {
  VariableEntry* t = FindOrCreateVariable(target);
  if (!t) return;
  VariableEntry* s = FindVariable(rightText);
  {
    VariableTableGuard guard;
    const bool truthWord = TruthWord(rightText) >= 0;
    if (s) {
      if (s->kind == VariableText) {
        t->kind = VariableText;
        if (s != t) CopyTextField(t->text, s->text);
      } else {
        t->kind = VariableNumber;
        t->number = r;
      }
    } else if (rightText[0] == '\0' || truthWord) {
      if (t->kind == VariableText) {
        CopyTextField(t->text, rightText);
        if (r != 0) {
          t->number = r;
          t->kind = VariableNumber;
        }
      } else {
        t->kind = VariableNumber;
        t->number = r;
      }
    } else if (t->kind == VariableText) {
      CopyTextField(t->text, rightText);
    } else if (rightText[0] == '#' || rightText[0] == '$') {
      t->kind = VariableNumber;
      t->number = r;
    } else if (!IsNumberString(rightText)) {
      t->kind = VariableText;
      CopyTextField(t->text, rightText);
    } else if (t->kind == VariableNumber || r != 0) {
      t->kind = VariableNumber;
      t->number = r;
      t->text[0] = '\0';
    } else {
      // A number text of value 0 (a quoted "12" has the value 0) into an unset variable.
      t->kind = VariableText;
      CopyTextField(t->text, rightText);
    }
  }
  AfterStore(t);
}

// "+": the level's text (text) and value v with the right operand's value r and text right.
// Rewrites text and returns the new value.
double Concatenate(double v, char* text, double r, const char* right) {
  if (right[0] == '\0') {
    VariableEntry* named = FindVariable(text);
    if (named && KindOf(named) == VariableText) {
      CopyTextOf(named, text);
      AppendInteger(text, r);
    } else {
      text[0] = '\0';
    }
    return v + r;
  }

  VariableEntry* leftNamed = FindOrCreateVariable(text);
  VariableEntry* rightNamed = FindVariable(right);
  const uint8_t rightKind = rightNamed ? KindOf(rightNamed) : VariableUnassigned;
  if (!leftNamed) {
    if (!rightNamed) {
      if (text[0] == '\0') SetInteger(text, v);
      AppendText(text, right);
      return v + r;
    }
    if (rightKind == VariableNumber) {
      const double number = NumberOf(rightNamed);
      AppendInteger(text, number);
      return v + number;
    }
    AppendTextOf(rightNamed, text);
    return v + r;
  }

  if (KindOf(leftNamed) == VariableNumber) {
    if (!rightNamed) {
      Text joined;
      SetInteger(joined, v);
      AppendText(joined, right);
      SetText(text, joined);
      return v + r;
    }
    const double number = NumberOf(rightNamed);
    SetInteger(text, v);
    AppendInteger(text, number);
    if (rightKind == VariableNumber) return v + number;
    Text rightValue;
    CopyTextOf(rightNamed, rightValue);
    return v + ParseDecimal(rightValue);
  }

  // The left names a text or unset variable: its text, then the right side.
  Text joined;
  CopyTextOf(leftNamed, joined);
  if (!rightNamed) {
    AppendText(joined, right);
  } else if (rightKind == VariableNumber) {
    AppendInteger(joined, NumberOf(rightNamed));
  } else {
    AppendTextOf(rightNamed, joined);
  }
  SetText(text, joined);
  return v + r;
}

// "==" (equality true) or "!=": the level's value v and text, its left variable (may be null),
// and the right side's r and text right. Returns whether the two sides are equal by the
// equality table; only "==" turns an unset left variable into a text one after a text row.
bool SidesEqual(double v, const char* levelText, VariableEntry* left, double r, char* right, bool equality) {
  if (std::strlen(right) >= 2) {
    if (const int truth = TruthWord(right); truth >= 0) {
      right[0] = '\0';
      r = truth;
    }
  }
  Text text;
  uint8_t leftKind = VariableUnassigned;
  double leftNumber = 0;
  if (left) {
    VariableTableGuard guard;
    SetText(text, left->text);
    leftKind = left->kind;
    leftNumber = left->number;
  } else {
    SetText(text, levelText);
  }
  const bool textEmpty = text[0] == '\0';
  const bool rightEmpty = right[0] == '\0';

  if ((!textEmpty && !rightEmpty) || (!rightEmpty && left && leftKind != VariableNumber)) {
    bool equal = false;
    if (VariableEntry* s = FindVariable(right)) {
      Text sText;
      uint8_t sKind = VariableUnassigned;
      double sNumber = 0;
      {
        VariableTableGuard guard;
        SetText(sText, s->text);
        sKind = s->kind;
        sNumber = s->number;
      }
      if (sKind == VariableNumber) {
        equal = sNumber == (left ? leftNumber : v);
      } else if (sKind == VariableUnassigned && sText[0] == '\0') {
        equal = sNumber == v;
      } else {
        equal = std::strcmp(text, sText) == 0;
      }
    } else {
      equal = std::strcmp(text, right) == 0;
    }
    if (equality && left && leftKind == VariableUnassigned) {
      VariableTableGuard guard;
      left->kind = VariableText;
    }
    return equal;
  }
  if (left && leftKind == VariableText && rightEmpty) return textEmpty;
  if (!textEmpty && !left) return ParseDecimal(text) == TruncToInt32(r);
  const bool numberText = !rightEmpty && IsNumberString(right);
  if (left && leftKind == VariableNumber && !rightEmpty && !numberText) {
    VariableEntry* s = FindVariable(right);
    return s && TruncToInt32(NumberOf(s)) == TruncToInt32(leftNumber);
  }
  if (left && (leftKind == VariableNumber || rightEmpty) && (rightEmpty || numberText)) {
    return TruncToInt32(r) == TruncToInt32(leftNumber);
  }
  if (!left && !rightEmpty && !numberText) return false;
  if (!left) return TruncToInt32(v) == TruncToInt32(r);
  return false;
}

double ExpressionStep(ScriptFrame* frame, char** cursor, char* result) {
  double v = BinaryStep(frame, cursor, result);
  for (;;) {
    char* p = *cursor;
    if ((p[0] == '&' && p[1] == '&') || (p[0] == '|' && p[1] == '|')) {
      *cursor = p + 2;
      result[0] = '\0';
      // Both sides are always evaluated.
      const double r = BinaryStep(frame, cursor, result);
      const bool leftTrue = TruncToInt32(v) != 0;
      v = (p[0] == '&' ? leftTrue && r != 0 : leftTrue || r != 0) ? 1 : 0;
    } else if (p[0] == '=' && p[1] != '\0' && p[1] != '=') {
      *cursor = p + 1;
      // The text so far names the target; the right side's text then takes its place, so
      // that in $a=$b=5 the second "=" stores into $b.
      Text target;
      SetText(target, result);
      v = BinaryStep(frame, cursor, result);
      StoreAssignment(target, v, result);
    } else {
      return v;
    }
  }
}

double BinaryStep(ScriptFrame* frame, char** cursor, char* result) {
  result[0] = '\0';

  // The left operand. One that begins with a sigil is a variable name read here, so that the
  // level knows its left variable; with subscripts the level reads the element itself, and an
  // increment or assignment written behind it ends the level instead of applying.
  VariableEntry* left = nullptr;
  double v = 0;
  char* p = *cursor;
  if (*p == '#' || *p == '$') {
    char* end = ScanUntil(p, kLevelNameStops);
    if (*end == '[') {
      SetTextN(result, p, static_cast<size_t>(end - p));
      *cursor = end;
      if (ReadSubscripts(frame, cursor, result)) {
        left = FindOrCreateVariable(result);
        if (left) v = NumberOf(left);
      } else {
        result[0] = '\0';
      }
    } else {
      // Looked up before the operand runs: a variable that the operand creates is not the
      // left variable.
      Text name;
      SetTextN(name, p, static_cast<size_t>(end - p));
      left = FindVariable(name);
      v = GroupStep(frame, cursor, result);
    }
    if (left) CopyNameOf(left, result);
  } else {
    v = GroupStep(frame, cursor, result);
  }

  Text right;
  for (;;) {
    p = *cursor;
    const char c = p[0];
    const char next = c ? p[1] : '\0';
    right[0] = '\0';
    if (c == '*' && next != '=') {
      *cursor = p + 1;
      v *= GroupStep(frame, cursor, right);
      result[0] = '\0';
    } else if (c == '/' && next != '=') {
      *cursor = p + 1;
      const double r = GroupStep(frame, cursor, right);
      result[0] = '\0';
      if (r == 0) return 0;  // the rest of the level stays unread
      v /= r;
    } else if (c == '%' && next != '=') {
      *cursor = p + 1;
      const int32_t divisor = TruncToInt32(GroupStep(frame, cursor, right));
      result[0] = '\0';
      if (divisor == 0) return 0;
      v = Remainder(v, divisor);
    } else if (c == '-' && next != '-' && next != '=') {
      *cursor = p + 1;
      v -= GroupStep(frame, cursor, right);
      result[0] = '\0';
    } else if (c == '+' && next != '+' && next != '=') {
      *cursor = p + 1;
      const double r = GroupStep(frame, cursor, right);
      v = Concatenate(v, result, r, right);
    } else if ((c == '=' || c == '!') && next == '=') {
      // The right side is the rest of the level.
      *cursor = p + 2;
      const double r = Nested(BinaryStep, frame, cursor, right);
      const bool equal = SidesEqual(v, result, left, r, right, c == '=');
      v = equal == (c == '=') ? 1 : 0;
      if (left) {
        CopyNameOf(left, result);
      } else {
        result[0] = '\0';
      }
    } else if (c == '<' || c == '>') {
      const bool orEqual = next == '=';
      *cursor = p + (orEqual ? 2 : 1);
      const double r = Nested(BinaryStep, frame, cursor, right);
      // Comparisons with NaN are false, as they should be.
      const bool holds = c == '<' ? (orEqual ? v <= r : v < r) : (orEqual ? v >= r : v > r);
      v = holds ? 1 : 0;
      result[0] = '\0';
    } else {
      return v;
    }
  }
}

double GroupStep(ScriptFrame* frame, char** cursor, char* result) {
  char* p = *cursor;
  if (*p != '(' && *p != '[') return PrimaryStep(frame, cursor, result);
  DepthGuard depth;
  if (!depth.within()) return 0;
  const char closer = *p == '(' ? ')' : ']';
  *cursor = p + 1;
  const double v = ExpressionStep(frame, cursor, result);
  p = *cursor;
  if (*p == ',') {
    // The next argument of a built-in then reads as a group of its own.
    *p = '(';
    return v;
  }
  if (*p != closer) return 0;
  *cursor = p + 1;
  return v;
}

double NumberLiteral(const char* begin, const char* end) {
  double value = 0;
  const std::from_chars_result parsed = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large, or too small to be told from 0.
    for (const char* p = begin; p < end && *p != '.'; ++p) {
      if (*p != '0') return HUGE_VAL;
    }
    return 0;
  }
  return value;
}

// A number variable, or an unset one reached through a word, with what follows it. prefix is
// the remembered "-" or "!", step +1 or -1 for a pre-increment or pre-decrement.
double NumberOperand(ScriptFrame* frame, char** cursor, char* result, VariableEntry* e,
                     char prefix, int step) {
  double v = ApplyPrefix(prefix, NumberOf(e));
  if (step != 0) v = AddToNumber(e, step);
  bool keepName = true;
  char* p = *cursor;
  if ((p[0] == '+' && p[1] == '+') || (p[0] == '-' && p[1] == '-')) {
    // Post-increment: the value stays the old one.
    AddToNumber(e, p[0] == '+' ? 1 : -1);
    *cursor = p + 2;
    keepName = false;
  } else if (p[0] != '\0' && std::strchr("+-*/%", p[0]) && p[1] == '=') {
    const char op = p[0];
    *cursor = p + 2;
    // "+=" adds one operand, so in $n+=1+2 the level adds the 2 to the result; the others
    // take the rest of the level.
    Text right;
    right[0] = '\0';
    const double r = Nested(op == '+' ? GroupStep : BinaryStep, frame, cursor, right);
    double number = 0;
    {
      VariableTableGuard guard;
      number = e->number;
      if (op == '+') {
        number += r;
      } else if (op == '-') {
        number -= r;
      } else if (op == '*') {
        number *= r;
      } else {
        // A divisor whose integer part is 0 divides by 1 here.
        const int32_t divisor = TruncToInt32(r);
        if (op == '/') {
          number /= divisor == 0 ? 1 : r;
        } else {
          number = Remainder(number, divisor == 0 ? 1 : divisor);
        }
      }
      e->number = number;
      e->kind = VariableNumber;
    }
    AfterStore(e);
    v = ApplyPrefix(prefix, number);
  }
  if (keepName) {
    CopyNameOf(e, result);
  } else {
    result[0] = '\0';
  }
  return v;
}

// A text variable, or an unset one reached through a quoted text: value 0, its text as the
// text result; prefixes have no effect.
double TextOperand(ScriptFrame* frame, char** cursor, char* result, VariableEntry* e) {
  char* p = *cursor;
  if ((p[0] == '+' && p[1] == '+') || (p[0] == '-' && p[1] == '-')) {
    *cursor = p + 2;
  } else if ((p[0] == '-' || p[0] == '*' || p[0] == '/') && p[1] == '=') {
    *cursor = p + 2;  // the right side is left for the caller
  } else if ((p[0] == '+' || p[0] == '.') && p[1] == '=') {
    *cursor = p + 2;
    Text right;
    right[0] = '\0';
    Nested(BinaryStep, frame, cursor, right);
    VariableTableGuard guard;
    const size_t length = std::strlen(e->text);
    CopyTextBounded(e->text + length, sizeof e->text - length, right);
  }
  CopyTextOf(e, result);
  return 0;
}

double PrimaryStep(ScriptFrame* frame, char** cursor, char* result) {
  char* p = *cursor;
  char prefix = '\0';
  if (*p == '+' || *p == '-' || *p == '!') {
    prefix = *p++;
    if (*p == '(') {
      *cursor = p;
      const double v = GroupStep(frame, cursor, result);
      result[0] = '\0';
      return ApplyPrefix(prefix, v);
    }
  }

  if (IsDigit(*p)) {
    // Digits, optionally "." and more digits: no sign, no exponent.
    char* begin = p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    *cursor = p;
    return ApplyPrefix(prefix, NumberLiteral(begin, p));
  }

  if (const BuiltinFunction* builtin = FindBuiltinFunction(p)) {
    *cursor = p + std::strlen(builtin->name);
    return RunBuiltinFunction(*builtin, frame, cursor, result, prefix);
  }

  // TRUE and FALSE are truth values only where the expression text ends.
  if (const int truth = TruthWord(p); truth >= 0) {
    *cursor = p + std::strlen(p);
    result[0] = '\0';
    const double v = truth;
    return prefix == '!' ? (v == 0 ? 1 : 0) : v;
  }

  int step = 0;
  if ((prefix == '+' || prefix == '-') && *p == prefix) {
    step = prefix == '+' ? 1 : -1;
    prefix = '\0';
    ++p;
  }

  const bool quoted = *p == '"';
  if (quoted) {
    // Up to the next double quote or the end; there are no escapes.
    char* begin = ++p;
    while (*p != '\0' && *p != '"') p = SjisNextChar(p);
    SetTextN(result, begin, static_cast<size_t>(p - begin));
    if (*p == '"') ++p;
    *cursor = p;
  } else {
    char* begin = p;
    p = ScanUntil(p, kWordStops);
    SetTextN(result, begin, static_cast<size_t>(p - begin));
    *cursor = p;
    if (*p == '[' && !ReadSubscripts(frame, cursor, result)) {
      result[0] = '\0';
      return 0;
    }
  }

  VariableEntry* e = FindOrCreateVariable(result);
  if (!e) return 0;  // a word: value 0, the text stays
  const uint8_t kind = KindOf(e);
  if (kind == VariableNumber || (kind == VariableUnassigned && !quoted)) {
    return NumberOperand(frame, cursor, result, e, prefix, step);
  }
  return TextOperand(frame, cursor, result, e);
}

// The first byte of an expression, or the effect built-ins that may begin a statement.
bool StartsExpression(const char* text) {
  const char c = text[0];
  if (IsDigit(c) || c == '$' || c == '#' || c == '(' || c == '+' || c == '-') return true;
  static const char* const kStatementCalls[] = {"Message",       "Dizavode",  "Array",
                                                "AssocArray",    "VariableValue", "LockVideo",
                                                "KickShortcut",  "WriteImage"};
  for (const char* name : kStatementCalls) {
    const size_t length = std::strlen(name);
    if (std::strncmp(text, name, length) == 0 && text[length] == '(') return true;
  }
  return std::strncmp(text, "Twitter_", 8) == 0 || std::strncmp(text, "QLMB_", 5) == 0;
}

}  // namespace

int32_t EvaluateArgument(char* out, ScriptFrame* frame, char* text) {
  Text own;
  char* result = out ? out : own;
  result[0] = '\0';
  if (!text) return 0;
  if (!StartsExpression(text)) {
    SetText(result, text);
    return 0;
  }
  char* cursor = text;
  return TruncToInt32(ExpressionStep(frame, &cursor, result));
}

double EvalExpression(ScriptFrame* frame, char** cursor, char* result) {
  if (!cursor || !*cursor) return 0;
  Text own;
  return ExpressionStep(frame, cursor, result ? result : own);
}

double EvalBinary(ScriptFrame* frame, char** cursor, char* result) {
  if (!cursor || !*cursor) return 0;
  Text own;
  return BinaryStep(frame, cursor, result ? result : own);
}

double EvalGroup(ScriptFrame* frame, char** cursor, char* result) {
  if (!cursor || !*cursor) return 0;
  Text own;
  own[0] = '\0';
  return GroupStep(frame, cursor, result ? result : own);
}

double EvalPrimary(ScriptFrame* frame, char** cursor, char* result) {
  if (!cursor || !*cursor) return 0;
  if (result) return PrimaryStep(frame, cursor, result);
  // Without a text result only a group or a number literal has a value.
  const char* p = *cursor;
  if (*p == '+' || *p == '-' || *p == '!') ++p;
  if (*p != '(' && !IsDigit(*p)) return 0;
  Text own;
  own[0] = '\0';
  return PrimaryStep(frame, cursor, own);
}

int ResolveArrayName(char* name, size_t capacity) {
  if (!name || capacity == 0) return 0;
  // A nested evaluation: the store calls this from lookups that an evaluation makes, and a
  // subscript may read a text that names this very element again.
  DepthGuard depth;
  if (!depth.within()) return 0;
  char* open = name;
  while (*open != '\0' && *open != '[') open = SjisNextChar(open);
  if (*open != '[') return 0;
  Text built;
  SetTextN(built, name, static_cast<size_t>(open - name));
  // The subscripts run on a copy: groups write into the text they read.
  Text subscripts;
  SetText(subscripts, open);
  char* cursor = subscripts;
  if (!ReadSubscripts(nullptr, &cursor, built)) return 0;
  CopyTextBounded(name, capacity, built);
  return 1;
}

void InstallExpressionEvaluator() { SetArrayNameResolver(ResolveArrayName); }
