// The built-ins that read the engine and the host or act on them: numbers and clocks, the
// platform, the script's own file, file tests, the message box, simulated key presses, the
// picture lock and the read-text history.
#include <cstring>
#include <memory>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/window_messages.h"
#include "foundation/window_procs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/message_box.h"
#include "platform/random.h"
#include "scene/scene_services.h"
#include "script/builtin_kit.h"
#include "script/interpreter.h"
#include "script/read_history.h"
#include "script/script_context.h"
#include "script/variables.h"

namespace {

// Each thread's generator is seeded once, at its first Random, and then only advanced, so
// that calls within one millisecond still differ.
thread_local bool tRandomSeeded = false;

// Scripts open files only where they may write them: relative paths without "..", or paths
// inside the save folder. Anything else reads as missing.
bool ScriptMayOpen(const char* name) { return !plat::WritableHostPath(name).empty(); }

// A key word of Message (upper-cased) and its style bits; words not listed add nothing.
struct StyleWord {
  const char* word;
  uint32_t style;
};
constexpr StyleWord kButtonWords[] = {{"OK", 0},          {"OKCANCEL", 1}, {"ABORTRETRYIGNORE", 2},
                                      {"YESNOCANCEL", 3}, {"YESNO", 4},    {"RETRYCANCEL", 5}};
constexpr StyleWord kIconWords[] = {{"STOP", 0x10}, {"QUESTION", 0x20}, {"EXCLAMATION", 0x30},
                                    {"INFORMATION", 0x40}};

template <size_t N>
uint32_t StyleOf(const StyleWord (&words)[N], char* text) {
  SjisToUpper(text);
  for (const StyleWord& w : words) {
    if (std::strcmp(text, w.word) == 0) return w.style;
  }
  return 0;
}

// The button a message box answered, as scripts number them.
int ButtonNumber(intptr_t answer) {
  switch (answer) {
    case plat::kBoxOk: return 1;
    case plat::kBoxYes: return 2;
    case plat::kBoxNo: return 3;
    case plat::kBoxAbort: return 4;
    case plat::kBoxRetry: return 5;
    case plat::kBoxIgnore: return 6;
    case 10: return 7;  // try again
    case 11: return 8;  // continue
    default: return 0;  // cancel, or no answer
  }
}

}  // namespace

// Random(n): 0 to |n| - 1 from the thread's generator. A bound whose integer part is 0 gives
// 0 at once, keeps the argument's text and ignores a "!".
double BuiltinRandom(BuiltinCall& call) {
  BuiltinArgument bound;
  ReadArgument(call, &bound);
  const int32_t n = TruncToInt32(bound.value);
  if (n == 0) {
    CopyTextBounded(call.result, kExpressionTextSize, bound.text);
    call.notApplies = false;
    return 0;
  }
  if (!tRandomSeeded) {
    const uint32_t frameId = call.frame ? call.frame->serialId : 0;
    plat::SeedRandom(static_cast<uint32_t>(plat::TimeSeconds()) + plat::NowMs() + frameId);
    tRandomSeeded = true;
  }
  // The generator gives 0..32767, so the remainder is never negative.
  return EmptiedResult(call, plat::Random() % n);
}

double BuiltinTime(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  return EmptiedResult(call, static_cast<double>(plat::TimeSeconds()));
}

double BuiltinMilliTime(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  return EmptiedResult(call, plat::NowMs());
}

// Integer(x): x truncated toward zero.
double BuiltinInteger(BuiltinCall& call) {
  BuiltinArgument x;
  ReadArgument(call, &x);
  return EmptiedResult(call, TruncToInt32(x.value));
}

// Platform(): the number scripts know for each system the engine recognises; 0 for any other
// (this platform's code included).
double BuiltinPlatform(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  struct Known {
    uint32_t code;
    int number;
  };
  static constexpr Known kKnown[] = {{0, 1},     {0x10, 2},  {0x20, 3},  {0x30, 4}, {0x140, 5},
                                     {0x150, 6}, {0x160, 7}, {0x170, 8}, {0x180, 9}};
  int number = 0;
  for (const Known& k : kKnown) {
    if (k.code == gSystem.OsVersionCode) number = k.number;
  }
  return EmptiedResult(call, number);
}

double BuiltinEnableDirect3DHAL(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  return EmptiedResult(call, gSystem.HardwareInterpolation.load() != 0 ? 1 : 0);
}

// IsInterrupt(): 1 on the frame of an intruding script while that chain runs.
double BuiltinIsInterrupt(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  const bool intruding = call.frame && call.frame->intrudeMarker != 0 &&
                         gSystem.EngineState.load() == StateSystemScreen;
  return EmptiedResult(call, intruding ? 1 : 0);
}

// ModuleFileName(): the file name of the script that holds the frame's block; empty without
// a frame.
double BuiltinModuleFileName(BuiltinCall& call) {
  BuiltinArgument none;
  ReadArgument(call, &none);
  call.result[0] = '\0';
  ScriptContext* context = call.frame ? GetFrameContext(call.frame) : nullptr;
  const int32_t slot = call.frame ? call.frame->fileSlot : -1;
  if (context && slot >= 0 && slot < kScriptFileSlots) {
    if (!GetFileNamePart(context->files[slot].path, call.result, kExpressionTextSize)) call.result[0] = '\0';
  }
  return none.value;
}

// ReadFile(name): the first bytes of the file as the text (at most 1,023); the value is the
// argument's own.
double BuiltinReadFile(BuiltinCall& call) {
  BuiltinArgument name;
  ReadArgument(call, &name);
  AsTextArgument(&name);
  call.result[0] = '\0';
  uint8_t head[1024];
  if (ScriptMayOpen(name.text) && ReadFileHead(name.text, head)) {
    CopyTextBoundedN(call.result, kExpressionTextSize, reinterpret_cast<const char*>(head), sizeof head);
  }
  return name.value;
}

// AvailableFile(name): 1 when the file loads (cache, archive or disk), 0 when it is on the
// disk but does not load, -1 when it is nowhere or the name is one scripts may not open.
double BuiltinAvailableFile(BuiltinCall& call) {
  BuiltinArgument name;
  ReadArgument(call, &name);
  AsTextArgument(&name);
  int available = -1;
  if (ScriptMayOpen(name.text)) {
    FileObject file;
    const bool loads = OpenFile(&file, name.text) && file.load && file.load(&file);
    ReleaseFile(&file);
    if (loads) {
      available = 1;
    } else if (FileExists(name.text)) {
      available = 0;
    }
  }
  return EmptiedResult(call, available);
}

// Message(caption [, text [, buttons [, icon]]]): shows a box on the main thread and waits
// for the answer. Rendering is kept running behind the box.
double BuiltinMessage(BuiltinCall& call) {
  BuiltinArgument caption, text, buttons, icon;
  ReadArgument(call, &caption);
  AsTextArgument(&caption);
  // Each later argument only when the one before ended at a comma.
  if (HasArgument(call)) {
    ReadArgument(call, &text);
    AsTextArgument(&text);
  }
  if (HasArgument(call)) {
    ReadArgument(call, &buttons);
    AsTextArgument(&buttons);
  }
  if (HasArgument(call)) {
    ReadArgument(call, &icon);
    AsTextArgument(&icon);
  }
  auto request = std::make_unique<MessageBoxRequest>();
  request->style = StyleOf(kButtonWords, buttons.text) + StyleOf(kIconWords, icon.text);
  // The box takes 511 bytes of each text.
  CopyTextBounded(request->caption, 512, caption.text);
  CopyTextBounded(request->text, 512, text.text);

  const bool resumed = call.frame && !IsRenderRunning() && RenderHandshake(call.frame, 1) != 0;
  const intptr_t answer = plat::SendMessage(plat::kMainWindow, MsgScriptMessageBox,
                                            reinterpret_cast<uintptr_t>(request.get()), 0);
  if (resumed) RenderHandshake(call.frame, 0);
  return EmptiedResult(call, ButtonNumber(answer));
}

// KickShortcut(key): posts a key press to the main window, as if the player pressed it, so
// that a shortcut script can start. ASCII lower case counts as upper case.
double BuiltinKickShortcut(BuiltinCall& call) {
  BuiltinArgument key;
  ReadArgument(call, &key);
  AsTextArgument(&key);
  for (char* p = key.text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x5B && c <= 0x7F) *p = static_cast<char>(c - 0x20);
  }
  uintptr_t code = static_cast<unsigned char>(key.text[0]);
  if (std::strcmp(key.text, "ESCAPE") == 0) {
    code = plat::kVkEscape;
  } else if (std::strcmp(key.text, "SPACE") == 0) {
    code = plat::kVkSpace;
  }
  if (!IsRenderRunning()) SetRenderPaused(1);
  plat::PostMessage(plat::kMainWindow, plat::kMsgKeyDown, code, 1);
  return EmptiedResult(call, 0);
}

// LockVideo(flag): TRUE holds the picture still and pauses rendering; anything else lets go
// and resumes it. The value is the argument's own.
double BuiltinLockVideo(BuiltinCall& call) {
  BuiltinArgument flag;
  ReadArgument(call, &flag);
  if (TruthWord(flag.text) == 1) {
    VideoLocked = 1;
    SetRenderPaused(0);
  } else {
    VideoLocked = 0;
    SetRenderPaused(1);
  }
  return EmptiedResult(call, flag.value);
}

// Dizavode(file [, block [, flag]]): the read state of a script file or one of its blocks,
// and with a flag marks it read ("TRUE") or unread ("FALSE"); a number variable as the flag
// counts as TRUE when it is not 0. Any other flag only asks.
double BuiltinDizavode(BuiltinCall& call) {
  BuiltinArgument file, block, flag;
  ReadArgument(call, &file);
  ReadArgument(call, &block);
  AsTextArgument(&file);
  AsTextArgument(&block);
  const char* value = nullptr;
  if (HasArgument(call)) {
    ReadArgument(call, &flag);
    VariableEntry* e = FindVariable(flag.text);
    bool numberVariable = false;
    double number = 0;
    if (e) {
      VariableTableGuard guard;
      numberVariable = e->kind == VariableNumber;
      number = e->number;
      if (e->kind == VariableText) CopyTextField(flag.text, e->text);
    }
    if (numberVariable) {
      value = number != 0 ? "TRUE" : "FALSE";
    } else if (TruthWord(flag.text) >= 0) {
      value = flag.text;
    }
  }
  return EmptiedResult(call, SetReadFlags(file.text, block.text, value) != 0 ? 1 : 0);
}
