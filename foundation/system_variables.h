// The system-variable applier: scripts steer the engine by assigning "$SYSTEM_" (kept with
// each save slot) and "#SYSTEM_" (global) variables. After the expression code, a built-in or
// the value-file reader has stored a new value in such a variable, it calls
// ApplySystemVariable, which carries the value into the SystemBlock, the SettingsBlock, the
// text and sound settings or the window mode, and then pulses VariableChangedEvent so that
// waits on variable changes wake.
//
// Threads: runs on the thread that assigned the variable (a script or routine thread, or the
// main thread for window procedures and the load screen). It takes SceneLock only around
// redraws and the wait-icon frames; window-mode changes go to the main thread as messages
// (posted for the full-screen switch, sent for the scaling mode). So call it without
// SceneLock or a VariableTableGuard held: the main thread's handlers of those sends take both.
#pragma once

#include <cstddef>

// The words of the table, in table order, each standing for the "$" and the "#" variable.
constexpr int kSystemVariableWordCount = 68;
// The word of a row ("SYSTEM_play_speed", ...), null outside 0..67.
const char* SystemVariableWord(int index);

// Applies the assigned variable name (full name with sigil). 1 when a word of the table was
// applied; 0 when characters 2 to 7 are not "SYSTEM", the variable does not exist (no event
// either way), the word is not in the table (VariableChangedEvent is then left signalled), a
// path or script name is refused by the safe path rule (the event is pulsed as for any store),
// or a wrong product code ended the game (no event).
int ApplySystemVariable(const char* name);

// 1 when text is exactly (bytes, letter case included) the product code of the settings, or
// when no product code is set; else 0.
int MatchProductCode(const char* text);

// The safe path rule for names that scripts and saved values give the engine: a relative path
// without a leading separator ('/' or '\'), a drive ("C:"), or a ".." component (separators
// found by Shift-JIS characters, so a trail byte 0x5C is no separator). The empty text passes;
// null does not.
int IsSafeResourcePath(const char* path);
// A system script name: empty (switches the script off) or a safe path, also after "file:"
// (which bypasses the resource prefix).
int IsSafeScriptName(const char* name);
