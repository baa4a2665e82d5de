// The property commands: the statements that change objects after their creation (alias,
// pivot, shade and tone, image, render target, composed image, stream position, field of
// view, keyboard neighbours, scrollbar binding and speed) and SetBacklog, which writes one
// line into the backlog. SetChip and Disable read their arguments and change nothing.
//
// Every handler is gated: a held CommandGate gives the position back unchanged, so the
// statement is tried again at the next step. With the gate it reads the argument list, scopes
// the object name by the frame and hands the work to a property setter
// (scene/property_setters.h) with the context's namespace. A failed check, a name that does
// not scope, a missing argument or an image found nowhere skips the work; the statement still
// completes. Nothing is reported to the script.
//
// Threads and locks: the handlers run on the script thread of their context; CommandGate is
// held for the whole work and the setters take SceneLock inside it.
#pragma once

#include "script/script_context.h"

char* SetChipCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* DisableCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetAliasCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetVertexCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetShadeCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetToneCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetImageCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetSurfaceCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetCompositeCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetStreamCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetFovCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetNextFocusCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetScrollbarCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetScrollSpeedCommand(ScriptContext* context, ScriptFrame* frame, char* position);
char* SetBacklogCommand(ScriptContext* context, ScriptFrame* frame, char* position);

// Installs the handlers above with the command dispatcher.
void InstallPropertyCommands();
