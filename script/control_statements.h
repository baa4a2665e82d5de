// The control statements: calls and shifts between chapters, scenes and cuts, return and
// break, while loops, if and else, and select with its cases, which waits for the player's
// choice among buttons. DispatchKeyword is tried first for every statement of a step; after
// every statement the step runs RunLoopBookkeeping, which repeats or closes while loops and
// select blocks.
//
// Each frame keeps its own loop stacks (eight while levels and eight select levels, with a
// case-taken flag per select level), so the statements touch only the frame they run in, on
// the thread that steps it. A select's wait ends on quit, on any engine state change, on a
// variable change, on the frame's event, on ScriptWakeEvent and on the input events of the
// current bank; it never outlasts the game.
#pragma once

#include <cstddef>

#include "script/script_context.h"

// Targets, file names and labels of calls and shifts are cut at 255 bytes.
constexpr size_t kControlTargetSize = 256;

// How a statement reads its target.
enum class TargetForm {
  Block,  // call_chapter, call_scene, call_cut: an opening quote is skipped, trailing ";",
          // "}", "/" and quotes are stripped, a variable's name stands for its text
  Call,   // call: trailing ";", "}" and "/" are stripped
  Shift,  // shift_scene, shift_cut: one trailing ";" is stripped
};

struct ControlTarget {
  char text[kControlTargetSize] = {};   // the whole target
  char file[kControlTargetSize] = {};   // the text before the first "->" (all of it without one)
  char label[kControlTargetSize] = {};  // the text behind the first "->"; empty without one
  char* next = nullptr;                 // behind the target and the blanks behind it
};

// Reads the target that follows a keyword (position: the byte behind the keyword). The target
// runs to the next blank; the frame's body end bounds the reading.
void ReadControlTarget(ScriptFrame* frame, char* position, TargetForm form, ControlTarget* out);

// A control keyword at *cursor: 1 when one matched (its handler's result is now the cursor),
// else 0 with the cursor unchanged.
int DispatchKeyword(ScriptContext* context, ScriptFrame* frame, char** cursor);

// Run after every statement: repeats or closes the innermost while loop or select block once
// the cursor has reached its end.
void RunLoopBookkeeping(ScriptContext* context, ScriptFrame* frame);

// The handlers: each takes the keyword's position and returns the new cursor.
char* StmtCallChapter(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtCallScene(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtCallCut(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtCall(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtShiftScene(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtShiftCut(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtBreak(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtReturn(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtWhile(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtIf(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtElse(ScriptContext* context, ScriptFrame* frame, char* position);
// Blocks (re-entry) until one of its twenty events fires, without a time limit.
char* StmtSelect(ScriptContext* context, ScriptFrame* frame, char* position);
char* StmtCase(ScriptContext* context, ScriptFrame* frame, char* position);
