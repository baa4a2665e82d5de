// What the built-in functions share: reading their arguments and the rules by which an
// argument's text stands for a variable, and the procedures of every table row (defined in
// builtin_text.cpp, builtin_variables.cpp, builtin_system.cpp and builtin_scene.cpp).
// Private to the built-ins.
#pragma once

#include <cstdint>

#include "script/builtin_functions.h"
#include "script/expression.h"

// One argument as its group gives it.
struct BuiltinArgument {
  double value = 0;
  char text[kExpressionTextSize] = {};
};

// True when another argument follows: the cursor is at "(" (the first one, or a comma that
// ended the previous group).
bool HasArgument(const BuiltinCall& call);

// Reads the next argument into arg; true when one was read. A missing one (the cursor not at
// "(") reads as an empty word, value 0 and an empty text, and nothing is read; so does a group
// nested too deeply to be read, which leaves the cursor where it was. Loops over further
// arguments end when this is false, so an unreadable group cannot hold them.
bool ReadArgument(BuiltinCall& call, BuiltinArgument* arg);

// The text argument rule: when arg's text names a text variable, the variable's text takes
// its place. Returns arg's text.
const char* AsTextArgument(BuiltinArgument* arg);

// Empties the text result and returns value: the ending of most built-ins.
double EmptiedResult(BuiltinCall& call, double value);

// The table rows.
double BuiltinRandom(BuiltinCall& call);
double BuiltinRemainTime(BuiltinCall& call);
double BuiltinDurationTime(BuiltinCall& call);
double BuiltinPassageTime(BuiltinCall& call);
double BuiltinImageHorizon(BuiltinCall& call);
double BuiltinImageVertical(BuiltinCall& call);
double BuiltinStrlen(BuiltinCall& call);
double BuiltinStrstr(BuiltinCall& call);
double BuiltinString(BuiltinCall& call);
double BuiltinSubstr(BuiltinCall& call);
double BuiltinEnableBacklog(BuiltinCall& call);
double BuiltinExistSave(BuiltinCall& call);
double BuiltinReadFile(BuiltinCall& call);
double BuiltinModuleFileName(BuiltinCall& call);
double BuiltinBacklogRow(BuiltinCall& call);
double BuiltinBacklogLine(BuiltinCall& call);
double BuiltinScrollbarValue(BuiltinCall& call);
double BuiltinTime(BuiltinCall& call);
double BuiltinMilliTime(BuiltinCall& call);
double BuiltinInteger(BuiltinCall& call);
double BuiltinSoundAmplitude(BuiltinCall& call);
double BuiltinDizavode(BuiltinCall& call);
double BuiltinMessage(BuiltinCall& call);
double BuiltinArray(BuiltinCall& call);
double BuiltinAssocArray(BuiltinCall& call);
double BuiltinCount(BuiltinCall& call);
double BuiltinVariableValue(BuiltinCall& call);
double BuiltinEnableDirect3DHAL(BuiltinCall& call);
double BuiltinPlatform(BuiltinCall& call);
double BuiltinAvailableFile(BuiltinCall& call);
double BuiltinMountSavedata(BuiltinCall& call);
double BuiltinKickShortcut(BuiltinCall& call);
double BuiltinWriteImage(BuiltinCall& call);
double BuiltinIsInterrupt(BuiltinCall& call);
double BuiltinLockVideo(BuiltinCall& call);
