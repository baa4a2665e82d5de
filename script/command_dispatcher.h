// The command dispatcher: decides whether the statement at a frame's cursor is one of the
// built-in commands and runs that command's handler; any other statement goes on to the
// script-function call. The keyword must start exactly at the cursor and be followed by "(",
// space, TAB, CR, LF or the full-width space; keywords are compared byte for byte.
//
// Handlers are installed per keyword by the subsystems that carry the commands out; until one
// is installed a keyword runs a stand-in that reads the argument list and does nothing else
// (Exit and Reset run the interpreter's system commands).
//
// Threads: DispatchStatement runs on every thread that executes statements and takes no lock;
// handlers are installed at start-up, before any script thread runs.
#pragma once

#include "script/script_context.h"

// A handler receives the position of the keyword's first letter and returns the position
// from which the interpreter goes on: one byte past where the argument extraction stopped
// when it ran, the position unchanged when it gave way to a held CommandGate.
using CommandHandler = char* (*)(ScriptContext* context, ScriptFrame* frame, char* position);

constexpr int kCommandCount = 92;

// The keyword of table row index (0 .. kCommandCount-1), or null.
const char* CommandKeyword(int index);
// Whether the row's handler takes the CommandGate by the try-lock.
bool CommandIsGated(int index);
// The row whose keyword stands at position with a terminator behind it, or -1. Nothing is
// read at or behind end (null: only the text's NUL ends it).
int MatchCommandKeyword(const char* position, const char* end);

// Installs the handler of a keyword (null: the stand-in again). MoveCamera and MoveCube share
// one handler, so installing either sets both. 0 for a word that is no command keyword or
// for ClearBacklog, which the dispatcher carries out itself.
int SetCommandHandler(const char* keyword, CommandHandler handler);

// Examines the statement at *cursor: CommandRan when a command ran (*cursor where its handler
// left it), CommandGaveWay when the handler gave way to a held CommandGate or scripts are held
// by ScriptRunGate (*cursor unchanged), CommandNone when it is no command (*cursor where the
// script-function call left it).
int DispatchStatement(ScriptContext* context, ScriptFrame* frame, char** cursor);

// Runs one saved creation statement while a slot is loaded. Only the creation commands and
// LoadImage, LoadClipImage, LoadColor, LoadFont and LoadText are accepted, and only as a
// single statement (blanks may follow its ";"). 1 when it ran, 0 when it was refused (nothing
// ran), -1 when it gave way to a held CommandGate.
int ReplayStatement(ScriptContext* context, ScriptFrame* frame, char* statement);
// Whether the replay accepts the keyword of table row index.
bool ReplayAccepts(int index);

// Makes DispatchStatement the interpreter's dispatcher unless another one is installed.
void InstallCommandDispatcher();
