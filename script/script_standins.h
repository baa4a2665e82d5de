// Stand-ins for the script starts that the window procedures ask for (intruding scripts over
// the frozen game) until the script engine provides them, with a call record for tests.
//
// Threads: BeginIntrudeScript runs on the main thread inside a window procedure.
#pragma once

#include <string>

// Starts the named system script as an intruding script; flagVariable (may be null) names the
// system variable the caller set for the request. 1 when started, 0 when refused (a null or
// empty name is always refused).
int BeginIntrudeScript(const char* scriptName, const char* flagVariable);

struct ScriptStandinLog {
  int beginIntrudeCalls = 0;
  std::string lastScriptName;    // "" for a null name
  std::string lastFlagVariable;  // "" for none
  int beginIntrudeResult = 1;    // answered for a non-empty name (tests set it)
};
extern ScriptStandinLog gScriptStandinLog;
void ResetScriptStandins();
