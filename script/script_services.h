// What the foundation needs of the script engine before its threads exist.
#pragma once

// Starts the named script as an intruding script; flagVariable (or null) is the variable that
// must allow it. 1 when it started. Any thread.
int BeginIntrudeScript(const char* scriptName, const char* flagVariable);
