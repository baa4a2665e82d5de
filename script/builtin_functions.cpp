/*
 * Finds the built-in named at a place in an expression's text, runs it, and supplies the argument
 * reading that the procedures share. A lookup yields a table row, and running that row wraps the
 * caller's cursor and result buffer in a BuiltinCall. The procedure takes its arguments through
 * that one cursor, so they can only be read from left to right.
 */
#include "script/builtin_functions.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "script/builtin_kit.h"
#include "script/variables.h"

namespace {

// In test order: a name that begins with another one ("Strlen" and "Strstr" do not) would
// have to come first.
const BuiltinFunction kBuiltinFunctions[] = {
    {"Random", BuiltinRandom, true},
    {"RemainTime", BuiltinRemainTime, true},
    {"DurationTime", BuiltinDurationTime, true},
    {"PassageTime", BuiltinPassageTime, true},
    {"ImageHorizon", BuiltinImageHorizon, true},
    {"ImageVertical", BuiltinImageVertical, true},
    {"Strlen", BuiltinStrlen, true},
    {"Strstr", BuiltinStrstr, true},
    {"String", BuiltinString, false},
    {"Substr", BuiltinSubstr, true},
    {"EnableBacklog", BuiltinEnableBacklog, true},
    {"ExistSave", BuiltinExistSave, true},
    {"ReadFile", BuiltinReadFile, false},
    {"ModuleFileName", BuiltinModuleFileName, false},
    {"BacklogRow", BuiltinBacklogRow, true},
    {"BacklogLine", BuiltinBacklogLine, true},
    {"ScrollbarValue", BuiltinScrollbarValue, true},
    {"Time", BuiltinTime, true},
    {"MilliTime", BuiltinMilliTime, true},
    {"Integer", BuiltinInteger, true},
    {"SoundAmplitude", BuiltinSoundAmplitude, true},
    {"Dizavode", BuiltinDizavode, true},
    {"Message", BuiltinMessage, true},
    {"Array", BuiltinArray, false},
    {"AssocArray", BuiltinAssocArray, false},
    {"Count", BuiltinCount, true},
    {"VariableValue", BuiltinVariableValue, true},
    {"EnableDirect3DHAL", BuiltinEnableDirect3DHAL, true},
    {"Platform", BuiltinPlatform, false},
    {"AvailableFile", BuiltinAvailableFile, true},
    {"MountSavedata", BuiltinMountSavedata, true},
    {"KickShortcut", BuiltinKickShortcut, true},
    {"WriteImage", BuiltinWriteImage, true},
    {"IsInterrupt", BuiltinIsInterrupt, true},
    {"LockVideo", BuiltinLockVideo, true},
};

}  // namespace

const BuiltinFunction* FindBuiltinFunction(const char* text) {
  if (!text) return nullptr;
  for (const BuiltinFunction& f : kBuiltinFunctions) {
    const size_t length = std::strlen(f.name);
    // The comparison stops at the end of a shorter text, so text[length] is looked at only after
    // the whole name matched. "Timer(" does not find Time, because "r" stands where "(" must.
    if (std::strncmp(text, f.name, length) == 0 && text[length] == '(') return &f;
  }
  return nullptr;
}

double RunBuiltinFunction(const BuiltinFunction& f, ScriptFrame* frame, char** cursor, char* result,
                          char prefix) {
  BuiltinCall call{frame, cursor, result, f.notApplies};
  const double v = f.run(call);
  // Tested after the run, since the procedure may have cleared call.notApplies: "!Integer(0)"
  // gives 1 and "!Integer(5)" gives 0, but "!Random(0)" stays 0.
  if (prefix == '!' && call.notApplies) return v == 0 ? 1 : 0;
  return v;
}

bool HasArgument(const BuiltinCall& call) { return **call.cursor == '('; }

bool ReadArgument(BuiltinCall& call, BuiltinArgument* arg) {
  // Reset before the test, so a missing argument cannot show what arg held earlier.
  arg->text[0] = '\0';
  arg->value = 0;
  if (!HasArgument(call)) return false;
  const char* before = *call.cursor;
  arg->value = EvalGroup(call.frame, call.cursor, arg->text);
  // Movement of the cursor is the test, not the value: a group that yields 0 and an empty text
  // still counts as read.
  return *call.cursor != before;
}

const char* AsTextArgument(BuiltinArgument* arg) {
  if (VariableEntry* e = FindVariable(arg->text)) {
    // The guard covers both the kind test and the copy. A variable of another kind leaves the
    // argument's text unchanged.
    VariableTableGuard guard;
    if (e->kind == VariableText) CopyTextField(arg->text, e->text);
  }
  return arg->text;
}

double EmptiedResult(BuiltinCall& call, double value) {
  // One NUL empties the text; the bytes behind it stay as they were.
  call.result[0] = '\0';
  return value;
}
