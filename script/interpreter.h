// The interpreter step and the reading of statements: RunScriptStep moves a frame's cursor
// through its block body statement by statement; argument lists are read for every command
// (ExtractArgumentList, NextArgument) together with the rebuilt statement that creation
// commands keep; a statement naming a function block calls it (CallScriptFunction).
//
// Threads: steps run on chain threads and routine threads; several frames of one context may
// be stepped at once. Every wait inside a step ends when the game quits or the engine state
// changes. The statement hooks are installed once at start-up, before any script thread runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "script/script_context.h"

// --- Statement hooks ----------------------------------------------------------------

// Results of a command dispatcher.
constexpr int CommandNone = 0;     // no command: *cursor may have moved (a function call)
constexpr int CommandRan = 1;      // a command ran: *cursor is behind its statement
constexpr int CommandGaveWay = 2;  // the CommandGate was held: *cursor unchanged, retry

// Matches the statement at *cursor against the commands and runs the one it names. The
// installed dispatcher replaces the built-in one, which knows only Exit and Reset and hands
// every other statement to CallScriptFunction.
using CommandDispatcher = int (*)(ScriptContext* context, ScriptFrame* frame, char** cursor);
void SetCommandDispatcher(CommandDispatcher dispatcher);  // null: the built-in one
// Installs dispatcher only while none is installed: 1 when it did.
int SetDefaultCommandDispatcher(CommandDispatcher dispatcher);
int DispatchCommand(ScriptContext* context, ScriptFrame* frame, char** cursor);
int DispatchSystemCommand(ScriptContext* context, ScriptFrame* frame, char** cursor);

// --- The step ------------------------------------------------------------------------

// Frame states.
constexpr uint32_t FrameEnded = 0;
constexpr uint32_t FrameRunning = 1;
constexpr uint32_t FrameWaitingForCallee = 2;
constexpr uint32_t FrameTaken = 16;
constexpr uint32_t FrameParked = 17;
constexpr uint32_t FrameOpen = 18;
constexpr uint32_t FrameStart = 19;
constexpr uint32_t FramePaused = 20;
constexpr uint32_t FrameResume = 21;
constexpr uint32_t FrameStopped = 22;

int RunScriptStep(ScriptContext* context, ScriptFrame* frame);  // 1
int BeginStep(ScriptFrame* frame);                                // 1, 0 for null
// 1 when a statement of a chain with that chain state may run; waits (100 ms engine waits)
// while the gate is reset or the state does not match; 0 once the state leaves the running
// range or the game quits.
int WaitScriptGate(uint32_t chainState);
int EndBlock(ScriptFrame* frame, ScriptContext* context);  // 1

// The value of the expression statement at the frame's cursor; the cursor moves behind it.
constexpr size_t kStatementBufferSize = 32768;
int32_t EvalStatement(ScriptContext* context, ScriptFrame* frame);

// The object name a command means: scope and name joined (see the .cpp), cut at 255 bytes.
constexpr size_t kScopedNameSize = 256;
int ScopedObjectName(const char* scope, const char* name, char* out);

// Runs the statement at *cursor through the command dispatcher in a temporary frame whose
// scope is scope; the dispatcher's result.
int RunStatementInScope(const char* scope, ScriptContext* context, char** cursor);

// Before (flag 1) and after (flag 0) a wait: 1 when it changed the render pause, else 0.
int RenderHandshake(ScriptFrame* frame, int flag);

// The end that bounds reading a statement at position: the frame's body end when the
// statement lies in its body, else null (only the text's NUL ends it).
const char* StatementLimit(const ScriptFrame* frame, const char* position);

// --- Arguments -----------------------------------------------------------------------

constexpr size_t kArgumentListSize = 2048;
constexpr int ArgumentText = 1;
constexpr int ArgumentOutputVariable = 0x90;

// The copied argument list of one statement and the reading position in it. Values that
// replace a parameter or variable are kept here, so the returned texts live as long as it.
struct ArgumentList {
  char text[kArgumentListSize] = {};
  char* cursor = text;
  bool lastQuoted = false;  // the last argument read was written in double quotes
  std::list<std::string> values;
};

// The statement rebuilt from the substituted arguments; the handler writes the keyword and
// "(" first. Grows as needed.
struct RebuiltStatement {
  std::string text;
};

// Copies the text between the statement's parentheses into list and moves *cursor behind
// the ")": 1, or 0 (cursor unchanged) for a list of kArgumentListSize bytes or more. Nothing
// is read at or behind end (null: only the text's NUL ends it).
int ExtractArgumentList(char** cursor, ArgumentList* list, const char* end);
// The next argument's value, or null when the list is exhausted (an empty quoted text is null
// as well). separator (0: none) and the value go to writer when it is given.
const char* NextArgument(ArgumentList* list, ScriptFrame* frame, RebuiltStatement* writer, char separator,
                         int mode);

// A statement naming a function block of the context calls it: the new statement position
// (behind the argument list when it called, the position unchanged when nothing matched).
char* CallScriptFunction(ScriptContext* context, ScriptFrame* caller, char* position);
