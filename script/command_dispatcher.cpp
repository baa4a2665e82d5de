/*
 * Matches the statement at a frame's cursor against a fixed keyword table and runs the handler
 * installed for that row, or a fallback when none is installed; a statement that matches no row
 * goes to the script-function call. The row index ties the parts together: it picks the keyword,
 * the gate kind, the replay flag and, through handlerRow, the slot in gHandlers. A handler reports
 * back only through the position it returns. ReplayStatement checks a saved statement first, then
 * sends it down the same DispatchStatement path.
 */
#include "script/command_dispatcher.h"

#include <atomic>
#include <cstring>

#include "foundation/system_block.h"
#include "platform/event.h"
#include "script/command_kit.h"
#include "script/interpreter.h"
#include "text/text_services.h"

namespace {

// Only Try changes anything in this code: the fallback then tries the gate, and an unchanged
// position counts as giving way. Waits marks Reset, whose unchanged position would still be
// reported as CommandRan.
enum class Gate { None, Try, Waits };

struct CommandRow {
  const char* keyword;
  Gate gate;
  bool replay;  // the load replay may run it
  int handlerRow;  // the row whose handler it runs (MoveCube runs MoveCamera's)
};

// These must equal the places of their rows in kRows, because RunRow compares them with the
// matched index. A row inserted further up means renumbering them together with the handlerRow
// values behind it.
constexpr int kMoveCameraRow = 34;
constexpr int kClearBacklogRow = 76;
constexpr int kResetRow = 89;
constexpr int kExitRow = 90;

// In test order. Rows that begin another's keyword (Wait and WaitKey) cannot take its
// statements, because a keyword matches only with a terminator behind it.
const CommandRow kRows[kCommandCount] = {
    {"CreateName", Gate::Try, true, 0},
    {"CreateAnimation", Gate::Try, true, 1},
    {"CreateProcess", Gate::Try, true, 2},
    {"CreateColor", Gate::Try, true, 3},
    {"CreateEffect", Gate::Try, true, 4},
    {"CreateFrame", Gate::Try, true, 5},
    {"CreateTexture", Gate::Try, true, 6},
    {"CreateClipTexture", Gate::Try, true, 7},
    {"CreateDifferenceTexture", Gate::Try, true, 8},
    {"CreateMask", Gate::Try, true, 9},
    {"CreateStencil", Gate::Try, true, 10},
    {"CreateSurface", Gate::Try, true, 11},
    {"CreateMovie", Gate::Try, true, 12},
    {"CreateCube", Gate::Try, true, 13},
    {"CreateSound", Gate::Try, true, 14},
    {"CreateText", Gate::Try, true, 15},
    {"CreateWindow", Gate::Try, true, 16},
    {"CreateCamera", Gate::Try, true, 17},
    {"CreateChoice", Gate::Try, true, 18},
    {"CreateBacklog", Gate::Try, true, 19},
    {"CreateScrollbar", Gate::Try, true, 20},
    {"LoadImage", Gate::Try, true, 21},
    {"LoadClipImage", Gate::Try, true, 22},
    {"LoadColor", Gate::Try, true, 23},
    {"LoadFont", Gate::Try, true, 24},
    {"LoadText", Gate::Try, true, 25},
    {"LoadFile", Gate::Try, false, 26},
    {"UnloadFile", Gate::Try, false, 27},
    {"LoadTVT", Gate::Try, false, 28},
    {"Move", Gate::None, false, 29},
    {"BezierMove", Gate::None, false, 30},
    {"Request", Gate::None, false, 31},
    {"Rotate", Gate::None, false, 32},
    {"Shake", Gate::None, false, 33},
    {"MoveCamera", Gate::None, false, kMoveCameraRow},
    {"MoveCube", Gate::None, false, kMoveCameraRow},
    {"Delete", Gate::None, false, 36},
    {"Disable", Gate::Try, false, 37},
    {"Fade", Gate::None, false, 38},
    {"SetChip", Gate::Try, false, 39},
    {"SetAlias", Gate::Try, false, 40},
    {"SetVertex", Gate::Try, false, 41},
    {"SetShade", Gate::Try, false, 42},
    {"SetTone", Gate::Try, false, 43},
    {"SetImage", Gate::Try, false, 44},
    {"SetSurface", Gate::Try, false, 45},
    {"SetComposite", Gate::Try, false, 46},
    {"SetBlur", Gate::Try, false, 47},
    {"SetStream", Gate::Try, false, 48},
    {"SetFov", Gate::Try, false, 49},
    {"SetNextFocus", Gate::Try, false, 50},
    {"SetScrollbar", Gate::Try, false, 51},
    {"SetScrollSpeed", Gate::Try, false, 52},
    {"SetBacklog", Gate::Try, false, 53},
    {"Zoom", Gate::None, false, 54},
    {"Draw", Gate::None, false, 55},
    {"DrawEffect", Gate::Try, false, 56},
    {"DrawTransition", Gate::None, false, 57},
    {"Wait", Gate::None, false, 58},
    {"WaitKey", Gate::None, false, 59},
    {"WaitMove", Gate::None, false, 60},
    {"WaitFade", Gate::None, false, 61},
    {"WaitZoom", Gate::None, false, 62},
    {"WaitRotate", Gate::None, false, 63},
    {"WaitShake", Gate::None, false, 64},
    {"WaitPlay", Gate::None, false, 65},
    {"WaitText", Gate::None, false, 66},
    {"WaitAction", Gate::None, false, 67},
    {"SetVolume", Gate::Try, false, 68},
    {"SetPan", Gate::Try, false, 69},
    {"SetFrequency", Gate::Try, false, 70},
    {"SetLoop", Gate::Try, false, 71},
    {"SetLoopPoint", Gate::Try, false, 72},
    {"SoundEffect", Gate::Try, false, 73},
    {"MoviePlay", Gate::None, false, 74},
    {"ClearScore", Gate::None, false, 75},
    {"ClearBacklog", Gate::None, false, kClearBacklogRow},
    {"SetBaseTextInterval", Gate::None, false, 77},
    {"SetFont", Gate::None, false, 78},
    {"Save", Gate::Try, false, 79},
    {"Load", Gate::Try, false, 80},
    {"DeleteSaveFile", Gate::Try, false, 81},
    {"Position", Gate::None, false, 82},
    {"CursorPosition", Gate::None, false, 83},
    {"MoveCursor", Gate::None, false, 84},
    {"DateTime", Gate::None, false, 85},
    {"WriteFile", Gate::None, false, 86},
    {"SetShortcut", Gate::Try, false, 87},
    {"Escape", Gate::None, false, 88},
    {"Reset", Gate::Waits, false, kResetRow},
    {"Exit", Gate::None, false, kExitRow},
    {"System", Gate::None, false, 91},
};

// Indexed by handlerRow, not by the matched row: MoveCube is row 35 but uses slot 34, so slot 35
// stays null. A null slot means the fallback runs.
std::atomic<CommandHandler> gHandlers[kCommandCount] = {};

// Exit and Reset until their own handlers come: the interpreter's system commands.
char* SystemCommandStandIn(ScriptContext* context, ScriptFrame* frame, char* position) {
  int readable = 0;
  char* next = ReadCommandArguments(frame, position, nullptr, &readable);
  if (!readable) return next;  // an over-long list: the command does nothing
  // The system command reads the statement again from its keyword through a cursor of its own.
  // Where it leaves that cursor is ignored; the position found by the argument read above is
  // returned.
  char* cursor = position;
  DispatchSystemCommand(context, frame, &cursor);
  return next;
}

// The byte count of the terminator at p (0: none). Nothing at or behind end is read.
size_t TerminatorAt(const char* p, const char* end) {
  if (end && p >= end) return 0;
  const char c = *p;
  if (c == '(' || c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
  // The full-width space is the byte pair 81 40. Its second byte is read only when it lies before
  // end; without an end it is at worst the text's NUL.
  if (c == '\x81' && (!end || p + 1 < end) && p[1] == '\x40') return 2;
  return 0;
}

bool IsBlank(const char* p) { return *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'; }

// ClearBacklog's own work: the list is read (not used); the backlog is emptied when it could
// be read.
char* ClearBacklogCommand(ScriptFrame* frame, char* position) {
  int ran = 0;
  char* next = ReadCommandArguments(frame, position, nullptr, &ran);
  if (ran) ClearBacklogStore();
  return next;
}

// Runs row's handler for the statement at position.
char* RunRow(int row, ScriptContext* context, ScriptFrame* frame, char* position) {
  // Tested before the handler table, so no installed handler could take ClearBacklog over.
  if (row == kClearBacklogRow) return ClearBacklogCommand(frame, position);
  const int handlerRow = kRows[row].handlerRow;
  if (CommandHandler handler = gHandlers[handlerRow].load()) return handler(context, frame, position);
  if (row == kExitRow || row == kResetRow) return SystemCommandStandIn(context, frame, position);
  return SkipCommand(frame, position, kRows[row].gate == Gate::Try);
}

// A missing ScriptRunGate holds nothing; an existing one holds the scripts for as long as it is
// not set.
bool ScriptsHeld() { return gSystem.ScriptRunGate && !plat::IsEventSet(gSystem.ScriptRunGate); }

}  // namespace

const char* CommandKeyword(int index) { return index >= 0 && index < kCommandCount ? kRows[index].keyword : nullptr; }

bool CommandIsGated(int index) { return index >= 0 && index < kCommandCount && kRows[index].gate == Gate::Try; }

// The range test also covers the -1 of a failed match, which ReplayStatement passes in unchecked.
bool ReplayAccepts(int index) { return index >= 0 && index < kCommandCount && kRows[index].replay; }

int MatchCommandKeyword(const char* position, const char* end) {
  if (!position) return -1;
  for (int i = 0; i < kCommandCount; ++i) {
    const char* k = kRows[i].keyword;
    const char* p = position;
    while (*k && (!end || p < end) && *p == *k) ++p, ++k;
    // The whole keyword must be used up and a terminator must follow. For "WaitKey(" the row Wait
    // uses four letters, finds "K" and fails; the row WaitKey then reaches "(" and matches.
    if (!*k && TerminatorAt(p, end)) return i;
  }
  return -1;
}

int SetCommandHandler(const char* keyword, CommandHandler handler) {
  if (!keyword) return 0;
  for (int i = 0; i < kCommandCount; ++i) {
    if (std::strcmp(kRows[i].keyword, keyword) != 0) continue;
    if (i == kClearBacklogRow) return 0;
    // Storing under handlerRow is what makes MoveCamera and MoveCube share a handler.
    gHandlers[kRows[i].handlerRow] = handler;
    return 1;
  }
  return 0;
}

int DispatchStatement(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  // The frame's text slots are zeroed when the frame is made and nothing in the command
  // layer writes them, so they need no clearing here.
  if (ScriptsHeld()) return CommandGaveWay;
  char* position = *cursor;
  const int row = MatchCommandKeyword(position, StatementLimit(frame, position));
  if (row < 0) {
    *cursor = CallScriptFunction(context, frame, position);
    return CommandNone;
  }
  char* next = RunRow(row, context, frame, position);
  *cursor = next;
  // An unchanged position means giving way only on a Try row; on other rows it still counts as
  // CommandRan. An unreadable argument list is not mistaken for it, since ReadCommandArguments
  // then returns position + 1.
  return next == position && kRows[row].gate == Gate::Try ? CommandGaveWay : CommandRan;
}

int ReplayStatement(ScriptContext* context, ScriptFrame* frame, char* statement) {
  if (!statement) return 0;
  const int row = MatchCommandKeyword(statement, nullptr);
  if (!ReplayAccepts(row)) return 0;
  // One statement only: its argument list, its ";", then nothing but blanks.
  char* after = statement;
  ArgumentList list;
  // The list is extracted on a separate cursor before anything runs, so a refusal has no effect on
  // the game. A line break after the ";" passes, while a second statement there is refused.
  if (!ExtractArgumentList(&after, &list, nullptr) || *after != ';') return 0;
  for (const char* p = after + 1; *p; ++p) {
    if (!IsBlank(p)) return 0;
  }
  char* cursor = statement;
  const int result = DispatchStatement(context, frame, &cursor);
  // The -1 also covers scripts held by ScriptRunGate, because DispatchStatement returns the same
  // result for both.
  return result == CommandGaveWay ? -1 : 1;
}

void InstallCommandDispatcher() { SetDefaultCommandDispatcher(DispatchStatement); }
