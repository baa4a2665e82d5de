// The script engine's start and stop as the per-game start and teardown call them. Until the
// script engine exists, the game start only checks that the start script can be loaded and
// has its "main" block, and switches the window procedures to game mode.
#pragma once

// Every game start: 1, or 0 when the start script cannot be loaded (the game start fails).
int StartScriptVM();
// Teardown, restart and load: 1.
int StopScriptVM();
// The main loop's step for StateLoadRequested: loads the requested slot.
void RunLoadScreen();

// True when text (a whole script file) has a "chapter" or "scene" block named "main".
bool ScriptHasMainBlock(const char* text, unsigned size);
