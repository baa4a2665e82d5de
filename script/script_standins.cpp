// Stand-ins for the intruding-script start: they record the request and answer as told.
#include "script/script_standins.h"

ScriptStandinLog gScriptStandinLog;

int BeginIntrudeScript(const char* scriptName, const char* flagVariable) {
  ++gScriptStandinLog.beginIntrudeCalls;
  gScriptStandinLog.lastScriptName = scriptName ? scriptName : "";
  gScriptStandinLog.lastFlagVariable = flagVariable ? flagVariable : "";
  if (!scriptName || !*scriptName) return 0;
  return gScriptStandinLog.beginIntrudeResult;
}

void ResetScriptStandins() { gScriptStandinLog = ScriptStandinLog{}; }
