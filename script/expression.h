// The expression evaluator: computes script expressions (expression statements, the conditions
// of "while" and "if", "case" labels, the subscripts inside variable names) straight from their
// text by recursive descent, with no tokeniser and no error reporting. Every step yields two
// results at once, a number (a 64-bit real) and a text of at most 1,023 bytes, and the
// language decides from both whether an operand is a number or a text.
//
// The text is a writable, NUL-terminated Shift-JIS copy owned by the caller: the evaluator
// skips no blanks (the statement reader has dropped them) and writes into the copy (a comma
// that ends a group becomes "(", so that the next argument of a built-in reads as a group).
// An unreadable byte ends the current level and the value computed so far stands; nesting
// deeper than kMaxExpressionDepth makes the deep part unreadable, so it counts as 0.
//
// Threads: runs on the thread that evaluates the statement (script, routine or main thread).
// It keeps no state between calls and takes no lock of its own: it holds a VariableTableGuard
// only while it reads or writes one variable's fields, never across ApplySystemVariable, a
// built-in or a lookup.
#pragma once

#include <cstddef>
#include <cstdint>

// The script frame of the statement being evaluated, only handed on to the built-ins; null for
// subscripts resolved by the variable store.
struct ScriptFrame;

// Every text result buffer holds this many bytes: 1,023 bytes of text and the NUL.
constexpr size_t kExpressionTextSize = 1024;

// Nesting limit of the evaluator (groups, subscripts, the right sides of comparisons and
// compound assignments), shared by the evaluations nested on one thread. Each level keeps a
// few 1,024-byte buffers on the stack.
constexpr int kMaxExpressionDepth = 200;

// Decides whether text is an expression: its first byte is a digit, '$', '#', '(', '+' or '-',
// or it begins with one of the effect built-ins followed by "(" (Message, Dizavode, Array,
// AssocArray, VariableValue, LockVideo, KickShortcut, WriteImage), "Twitter_" or "QLMB_".
// An expression is evaluated with its text result in out and its value truncated to 32 bits
// returned (whatever follows where evaluation stopped is ignored); any other text is copied
// into out, cut at 1,023 bytes, and 0 is returned. out (kExpressionTextSize bytes) may be
// null; a null text gives 0 and an empty out.
int32_t EvaluateArgument(char* out, ScriptFrame* frame, char* text);

// The steps, each advancing *cursor over what it read and writing its text result into result
// (kExpressionTextSize bytes):
// the lowest level ("&&", "||" and the store "=", left to right);
double EvalExpression(ScriptFrame* frame, char** cursor, char* result);
// one arithmetic level ("*", "/", "%", "+", "-" strictly left to right, the comparisons taking
// the rest of the level as their right side);
double EvalBinary(ScriptFrame* frame, char** cursor, char* result);
// a group in "(" ")" or "[" "]" (0 when its closer is missing or wrong), or else one primary;
double EvalGroup(ScriptFrame* frame, char** cursor, char* result);
// one primary: a number, a quoted text, a word or variable with its prefix, increments and
// compound assignments, a built-in function. A null result gives 0 for all but numbers.
double EvalPrimary(ScriptFrame* frame, char** cursor, char* result);

// Rewrites "name[e1][e2]" in place (capacity bytes, cut there) to "name/i/j", the values of
// the subscripts truncated; a subscript whose text picks a tag replaces the name built so far
// with the tagged element's name. Whatever follows the last "]" is dropped. 1 when rewritten;
// 0, with the name unchanged, when it holds no "[" or a subscript is negative or selects no
// element. Subscripts are evaluated without a frame.
int ResolveArrayName(char* name, size_t capacity);

// Installs ResolveArrayName as the variable store's resolver of subscripted names. Called at
// the start of the script engine.
void InstallExpressionEvaluator();
