#include "script/control_statements.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/cursor.h"
#include "foundation/engine_state.h"
#include "foundation/game_input.h"
#include "foundation/input_events.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/object_deletion.h"
#include "scene/scene_services.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

// --- Reading ------------------------------------------------------------------------------

// p still lies in the text being read: before its NUL and before limit (null: no limit).
bool Within(const char* p, const char* limit) { return *p && (!limit || p < limit); }

char* SkipBlanks(char* p, const char* limit) {
  while (Within(p, limit)) {
    const int width = SjisBlankWidth(p);
    if (!width) break;
    p += width;
  }
  return p;
}

// Where a search that found nothing leaves the cursor: at the limit, or at the text's NUL.
char* EndOfText(char* p, const char* limit) {
  while (Within(p, limit)) ++p;
  return p;
}

char* NextChar(char* p, const char* limit) {
  const char* next = SjisNextChar(p);
  return limit && next > limit ? const_cast<char*>(limit) : const_cast<char*>(next);
}

// A keyword stands at p when it is followed by "(", "{", ";" or a blank.
bool KeywordAt(const char* p, const char* word, size_t length) {
  if (std::strncmp(p, word, length) != 0) return false;
  const char* q = p + length;
  return *q == '(' || *q == '{' || *q == ';' || SjisBlankWidth(q) != 0;
}

// The start of the last character of the first length bytes of text (length > 0).
size_t LastCharStart(const char* text, size_t length) {
  size_t i = 0, last = 0;
  while (i < length) {
    last = i;
    i += IsSjisLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
  }
  return last;
}

// Removes trailing single-byte characters of the set (only the last one when once is set);
// the trail byte of a two-byte character is never taken for one of them.
void StripTrailing(char* text, const char* set, bool once) {
  size_t n = std::strlen(text);
  while (n > 0 && LastCharStart(text, n) == n - 1 && std::strchr(set, text[n - 1])) {
    text[--n] = 0;
    if (once) break;
  }
}

// --- Frames -------------------------------------------------------------------------------

uint8_t Level(uint8_t level) { return level < kLoopLevels ? level : kLoopLevels - 1; }

bool IsNamedRoutine(const ScriptFrame* frame) {
  return frame->runMode == RunModeNamedRoutine && frame->kind != BlockAnonymous;
}

bool ChainStateHolds(const ScriptContext* context) {
  return context && gSystem.EngineState.load() == context->chainState;
}

void SetArrowCursor() { ChooseCursor(plat::kCursorArrow); }

// The first block of the kind with that name, in frame-list order; slot -1 takes any file.
ScriptFrame* FindBlock(ScriptContext* context, int32_t slot, uint32_t kind, const char* name) {
  if (!context || !name[0]) return nullptr;
  for (ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (f->inUse && f->kind == kind && (slot < 0 || f->fileSlot == slot) && std::strcmp(f->name, name) == 0) {
      return f;
    }
  }
  return nullptr;
}

// The callee runs next from its body start; the caller waits for it.
void LinkCallee(ScriptFrame* caller, ScriptFrame* callee, uint32_t objectsFlag) {
  callee->objectsFlag = objectsFlag;
  caller->callee = callee;
  callee->returnFrame = caller;
  callee->cursor = callee->resumePoint = callee->bodyStart;
  callee->state = FrameRunning;
  caller->state = FrameWaitingForCallee;
}

// The block's scope is its name under its return frame's scope, and a name object of that
// name holds the objects the block makes. A block without a return frame (the first block of
// a chain, shifted away from) is scoped by its name alone. Without its name object the game
// cannot go on: it ends.
void MakeScopeObject(ScriptContext* context, ScriptFrame* block) {
  const char* parentScope = block->returnFrame ? block->returnFrame->scope : "";
  char scope[kScopedNameSize] = {};
  ScopedObjectName(parentScope, block->name, scope);
  CopyTextField(block->scope, scope);
  const std::string statement = std::string("CreateName(\"") + block->name + "\");";
  if (!CreateNameObject(context->namespaceId, parentScope, statement.c_str(), block->scope)) RequestQuit();
}

// The file slot a scene target names: the caller's own file for "@", else the file loaded
// into the context (-1 when it cannot be loaded).
int SceneFileSlot(ScriptContext* context, ScriptFrame* frame, const ControlTarget& target) {
  if (target.file[0] == '@') return frame->fileSlot;
  return LoadIncludeFile(target.file, context);
}

ScriptFrame* FindTargetScene(ScriptContext* context, ScriptFrame* frame, const ControlTarget& target) {
  const int slot = SceneFileSlot(context, frame, target);
  if (slot < 0) return nullptr;
  return FindBlock(context, slot, BlockScene, target.label[0] ? target.label : "Main");
}

// The current frame ends and the block takes its place: it returns where the current frame
// would have returned, and the current frame's objects go.
void ShiftTo(ScriptContext* context, ScriptFrame* frame, ScriptFrame* block) {
  frame->callee = block;
  block->returnFrame = frame->returnFrame;
  frame->state = FrameEnded;
  block->cursor = block->resumePoint = block->bodyStart;
  block->state = FrameRunning;
  DeleteObjects(context->namespaceId, frame->scope);
  MakeScopeObject(context, block);
}

void ClearSelectLevel(ScriptFrame* frame, uint8_t level) {
  frame->selectStarts[level] = frame->selectEnds[level] = nullptr;
  frame->caseTaken[level] = 0;
}

// --- The select's events ------------------------------------------------------------------

// Reset when a select starts.
constexpr uint32_t kSelectStartCodes[] = {InputEnter,   InputLeftDown, InputLeftUp, InputEnterUp, InputWheelUp,
                                          InputWheelDown, InputUp,     InputDown,   InputLeft,    InputRight,
                                          InputPageUp,  InputPageDown, InputHome,   InputEnd};
// Waited for, in this order behind the five engine and frame events: when several fired, the
// earliest in the list wins.
constexpr uint32_t kSelectWaitCodes[] = {InputAny,       InputEnter, InputLeftDown, InputLeftUp,  InputEnterUp,
                                         InputWheelUp,   InputWheelDown, InputLeft, InputRight,   InputUp,
                                         InputDown,      InputPageUp, InputPageDown, InputEnd,    InputHome};
constexpr int kSelectEngineEvents = 5;
constexpr int kSelectWaitCount = kSelectEngineEvents + static_cast<int>(std::size(kSelectWaitCodes));
static_assert(kSelectWaitCount == 20);

// Quitting is sticky: once QuitFlag is set QuitEvent stays set for every later wait.
void ResetQuitEvent() {
  if (!gSystem.QuitFlag.load()) plat::ResetEvent(gSystem.QuitEvent);
  if (gSystem.QuitFlag.load()) plat::SetEvent(gSystem.QuitEvent);
}

void ResetWaitedEvents() {
  ResetQuitEvent();
  plat::ResetEvent(gSystem.StateChangedEvent);
  plat::ResetEvent(gSystem.VariableChangedEvent);
  for (const uint32_t code : kSelectWaitCodes) plat::ResetEvent(GetInputEvent(code));
}

void RecordPointer(ScriptFrame* frame) {
  frame->buttonHeld = ConfirmButtonHeld.load();
  GetGameCursorPos(plat::kMainWindow, &frame->cursorX, &frame->cursorY);
}

// The re-entry of a select: waits for the player (or anything else that may change the
// choice) and records what woke it.
void WaitForChoice(ScriptContext* context, ScriptFrame* frame) {
  ResetQuitEvent();
  plat::ResetEvent(gSystem.StateChangedEvent);
  plat::ResetEvent(gSystem.VariableChangedEvent);
  plat::ResetEvent(frame->event);
  plat::ResetEvent(gScriptEngineArea.ScriptWakeEvent);
  // A quit or a state change that came before the resets above would never fire again: look
  // at both once more before waiting (a chain that may not run neither waits nor touches the
  // rendering), and at the quit after.
  int hit = 0;
  if (gSystem.QuitFlag.load()) {
    hit = 0;
  } else if (!ChainStateHolds(context)) {
    hit = 1;
  } else {
    int32_t x = 0, y = 0;
    GetGameCursorPos(plat::kMainWindow, &x, &y);
    if (x != frame->cursorX || y != frame->cursorY) plat::SetEvent(GetInputEvent(InputAny));
    frame->cursorX = frame->cursorY = 0;
    frame->reserved3 = 0;
    RenderHandshake(frame, 1);
    plat::Event* events[kSelectWaitCount] = {gSystem.QuitEvent, gSystem.StateChangedEvent,
                                             gSystem.VariableChangedEvent, frame->event,
                                             gScriptEngineArea.ScriptWakeEvent};
    for (size_t i = 0; i < std::size(kSelectWaitCodes); ++i) {
      events[kSelectEngineEvents + i] = GetInputEvent(kSelectWaitCodes[i]);
    }
    hit = plat::WaitForEvents(events, kSelectWaitCount, plat::kInfinite, plat::WaitMode::Signalled, true);
  }
  if (hit < 0 || gSystem.QuitFlag.load()) hit = 0;

  if (ChainStateHolds(context)) {
    RecordPointer(frame);
    if (hit <= 1) {
      SetArrowCursor();
    } else if (hit == 2) {
      if (gSystem.EngineState.load() == StateSystemScreen && !IsNamedRoutine(frame) && IsRenderRunning()) {
        SetRenderPaused(0);
      }
    } else if (hit == kSelectEngineEvents) {
      plat::ResetEvent(GetInputEvent(InputAny));
    } else if (hit > kSelectEngineEvents) {
      const uint32_t code = kSelectWaitCodes[hit - kSelectEngineEvents];
      if (code == InputEnter || code == InputLeftDown) {
        // Give the buttons the frame in which they show the press.
        const int32_t ms = IsRenderRunning() ? static_cast<int32_t>(CurrentFrameInterval() / GetPlaySpeedFactor()) : 4;
        if (ms > 0) plat::SleepMs(static_cast<uint32_t>(ms));
      }
      frame->inputCode = code;
    }
    const uint32_t code = frame->inputCode;
    if (IsNamedRoutine(frame) && (code == InputEnter || code == InputLeftDown || code == InputWheelDown)) {
      plat::SleepMs(16);
    }
  }
  const uint32_t state = gSystem.EngineState.load();
  if ((state == StateRunning || state == StateSystemScreen) && !IsNamedRoutine(frame)) ResetWaitedEvents();
}

// --- Keywords -----------------------------------------------------------------------------

using Handler = char* (*)(ScriptContext*, ScriptFrame*, char*);

char* StmtWait(ScriptContext*, ScriptFrame*, char* position) { return position + 1; }
char* StmtBegin(ScriptContext*, ScriptFrame*, char* position) { return position + 6; }

struct Keyword {
  const char* word;
  size_t length;
  Handler handler;
};

// Tried in this order: "call" comes behind the longer words it begins.
const Keyword kKeywords[] = {
    {"call_chapter", 12, StmtCallChapter}, {"call_scene", 10, StmtCallScene}, {"call_cut", 8, StmtCallCut},
    {"call", 4, StmtCall},                 {"shift_scene", 11, StmtShiftScene}, {"shift_cut", 9, StmtShiftCut},
    {"break", 5, StmtBreak},               {"return", 6, StmtReturn},       {"wait", 4, StmtWait},
    {"while", 5, StmtWhile},               {"select", 6, StmtSelect},       {"case", 4, StmtCase},
    {"if", 2, StmtIf},                     {"else", 4, StmtElse},           {"begin:", 6, StmtBegin},
    {"debugmessage", 12, StmtWait},
};

}  // namespace

void ReadControlTarget(ScriptFrame* frame, char* position, TargetForm form, ControlTarget* out) {
  const char* limit = StatementLimit(frame, position);
  char* p = SkipBlanks(position, limit);
  if (form == TargetForm::Block && Within(p, limit) && *p == '"') ++p;
  char* end = p;
  while (Within(end, limit) && !SjisBlankWidth(end)) end = NextChar(end, limit);
  out->next = SkipBlanks(end, limit);

  char target[kControlTargetSize] = {};
  CopyTextBoundedN(target, sizeof target, p, static_cast<size_t>(end - p));
  switch (form) {
    case TargetForm::Block:
      StripTrailing(target, ";}/\"", false);
      if (target[0] && VariableExists(target)) {
        char text[kControlTargetSize] = {};
        GetVariableText(target, text, sizeof text);
        CopyTextField(target, text);
      }
      break;
    case TargetForm::Call:
      StripTrailing(target, ";}/", false);
      break;
    case TargetForm::Shift:
      StripTrailing(target, ";", true);
      break;
  }
  CopyTextField(out->text, target);
  if (const char* arrow = std::strstr(target, "->")) {
    CopyTextBoundedN(out->file, sizeof out->file, target, static_cast<size_t>(arrow - target));
    CopyTextField(out->label, arrow + 2);
  } else {
    CopyTextField(out->file, target);
    out->label[0] = 0;
  }
}

int DispatchKeyword(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  char* position = *cursor;
  if (!position) return 0;
  for (const Keyword& keyword : kKeywords) {
    if (*position != keyword.word[0] || !KeywordAt(position, keyword.word, keyword.length)) continue;
    *cursor = keyword.handler(context, frame, position);
    return 1;
  }
  return 0;
}

char* StmtCallChapter(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 12, TargetForm::Block, &target);
  if (target.file[0] == '@' && target.label[0]) {
    if (ScriptFrame* chapter = FindBlock(context, -1, BlockChapter, target.label)) LinkCallee(frame, chapter, 1);
    return target.next;
  }
  ScriptContext* next = LoadScript(target.file, target.label[0] ? target.label : "main", context);
  if (next) {
    // The chain's thread moves to the new context and comes back here when it ends.
    context->handOver = next;
    if (next->currentFrame) next->currentFrame->objectsFlag = 1;
    next->returnContext = context;
    context->running = 0;
    next->running = 1;
    frame->state = FrameWaitingForCallee;
  }
  return target.next;
}

char* StmtCallScene(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 10, TargetForm::Block, &target);
  if (ScriptFrame* scene = FindTargetScene(context, frame, target)) {
    LinkCallee(frame, scene, 1);
    MakeScopeObject(context, scene);
  }
  return target.next;
}

char* StmtCallCut(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 8, TargetForm::Block, &target);
  if (ScriptFrame* cut = FindBlock(context, frame->fileSlot, BlockCut, target.text)) {
    LinkCallee(frame, cut, 1);
    MakeScopeObject(context, cut);
  }
  return target.next;
}

char* StmtCall(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 4, TargetForm::Call, &target);
  if (ScriptFrame* cut = FindBlock(context, frame->fileSlot, BlockCut, target.text)) {
    // The cut works in its caller's scope and leaves its objects to it.
    LinkCallee(frame, cut, 0);
    CopyTextField(cut->scope, frame->scope);
  }
  return target.next;
}

char* StmtShiftScene(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 11, TargetForm::Shift, &target);
  if (ScriptFrame* scene = FindTargetScene(context, frame, target)) ShiftTo(context, frame, scene);
  return target.next;
}

char* StmtShiftCut(ScriptContext* context, ScriptFrame* frame, char* position) {
  ControlTarget target;
  ReadControlTarget(frame, position + 9, TargetForm::Shift, &target);
  if (ScriptFrame* cut = FindBlock(context, frame->fileSlot, BlockCut, target.text)) ShiftTo(context, frame, cut);
  return target.next;
}

char* StmtBreak(ScriptContext*, ScriptFrame* frame, char* position) {
  const uint8_t wl = Level(frame->whileLevel);
  const uint8_t sl = Level(frame->selectLevel);
  char* w = frame->whileEnds[wl] ? frame->whileStarts[wl] : nullptr;
  char* s = frame->selectEnds[sl] ? frame->selectStarts[sl] : nullptr;
  if (!w && !s) return position + 5;
  if (w && (!s || w > s)) {
    char* end = frame->whileEnds[wl];
    frame->whileStarts[wl] = frame->whileEnds[wl] = nullptr;
    if (frame->whileLevel > 0) --frame->whileLevel;
    return end;
  }
  char* end = frame->selectEnds[sl];
  ClearSelectLevel(frame, sl);
  if (frame->selectLevel > 0) --frame->selectLevel;
  SetArrowCursor();
  return end;
}

char* StmtReturn(ScriptContext*, ScriptFrame* frame, char*) {
  for (int i = 0; i < kLoopLevels; ++i) {
    frame->whileStarts[i] = frame->whileEnds[i] = nullptr;
    ClearSelectLevel(frame, static_cast<uint8_t>(i));
  }
  frame->whileLevel = frame->selectLevel = 0;
  SetArrowCursor();
  return frame->bodyEnd;
}

// The condition is read once here and, because the cursor goes back to it, once more by the
// step as an expression statement: on entry a condition runs twice, on later passes once.
char* StmtWhile(ScriptContext* context, ScriptFrame* frame, char* position) {
  char* condition = SkipBlanks(position + 5, StatementLimit(frame, position));
  char* end = FindClosingBrace(condition);
  if (!end) return condition;
  frame->cursor = condition;
  if (!EvalStatement(context, frame)) return end;
  if (frame->whileStarts[Level(frame->whileLevel)] && frame->whileLevel < kLoopLevels - 1) ++frame->whileLevel;
  const uint8_t level = Level(frame->whileLevel);
  frame->whileStarts[level] = condition;
  frame->whileEnds[level] = end;
  return condition;
}

char* StmtIf(ScriptContext* context, ScriptFrame* frame, char* position) {
  const char* limit = StatementLimit(frame, position);
  char* condition = SkipBlanks(position + 2, limit);
  if (!Within(condition, limit) || *condition != '(') return condition;
  frame->cursor = condition;
  if (EvalStatement(context, frame)) return frame->cursor;  // the then-part runs

  // Skip the then-part and find what follows it: an else-part runs, an "else if" is read as
  // the next if, and anything else goes on as the next statement.
  char* thenEnd = FindClosingBrace(condition);
  if (!thenEnd) {
    thenEnd = condition;
    while (Within(thenEnd, limit) && *thenEnd != '\n') ++thenEnd;
  }
  char* q = thenEnd;
  bool closerPassed = false;
  while (Within(q, limit)) {
    if (const int blank = SjisBlankWidth(q)) {
      q += blank;
    } else if (*q == '{') {
      ++q;
    } else if (*q == '}' && !closerPassed) {
      closerPassed = true;
      ++q;
    } else if (KeywordAt(q, "else", 4)) {
      q += 4;
      while (Within(q, limit)) {
        const int blank = SjisBlankWidth(q);
        if (!blank && *q != '{' && *q != '}') break;
        q += blank ? blank : 1;
      }
      // Stop before an "if", or before the first byte of the else-part's first statement.
      while (Within(q, limit)) {
        const bool isI = *q == 'i';
        const bool fNext = q[1] == 'f';
        if (isI == fNext) break;
        ++q;
      }
      break;
    } else {
      break;
    }
  }
  return q > thenEnd && Within(q, limit) ? q - 1 : q;
}

char* StmtElse(ScriptContext*, ScriptFrame* frame, char* position) {
  const char* limit = StatementLimit(frame, position);
  if (char* end = FindClosingBrace(position + 4)) return end;
  char* p = position + 4;
  for (int lineEnds = 0; Within(p, limit); ++p) {
    if (*p == '\n' && ++lineEnds == 2) return p;
  }
  return p;
}

char* StmtSelect(ScriptContext* context, ScriptFrame* frame, char* position) {
  const char* limit = StatementLimit(frame, position);
  bool known = false;
  for (int i = 0; i < kLoopLevels; ++i) known |= frame->selectStarts[i] == position;
  if (!known) {
    for (int i = 0; i < kLoopLevels; ++i) {
      if (!frame->selectStarts[i]) {
        frame->selectStarts[i] = position;
        frame->selectLevel = static_cast<uint8_t>(i);
        break;
      }
    }
  }
  const uint8_t level = Level(frame->selectLevel);
  char* body = SkipBlanks(position + 6, limit);
  while (Within(body, limit) && *body != '{') body = NextChar(body, limit);
  frame->caseTaken[level] = 0;

  if (!frame->selectEnds[level]) {
    // First entry: the cases are polled at once with the pointer as it stands.
    char* end = Within(body, limit) ? FindClosingBrace(body) : nullptr;
    if (!end) {
      frame->selectStarts[level] = nullptr;
      return body;
    }
    frame->selectEnds[level] = end;
    frame->buttonHeld = ConfirmButtonHeld.load();
    HoverButton = nullptr;
    ClearButtonHoverFlags();
    for (const uint32_t code : kSelectStartCodes) plat::ResetEvent(GetInputEvent(code));
    GetGameCursorPos(plat::kMainWindow, &frame->cursorX, &frame->cursorY);
  } else {
    WaitForChoice(context, frame);
  }
  // After a state change the select runs again once the chain may go on.
  return ChainStateHolds(context) ? body : position;
}

char* StmtCase(ScriptContext* context, ScriptFrame* frame, char* position) {
  const char* limit = StatementLimit(frame, position);
  char* p = SkipBlanks(position + 4, limit);
  char label[kControlTargetSize] = {};
  bool skip = false;
  if (Within(p, limit) && *p == '"') {
    char* q = p + 1;
    while (Within(q, limit) && *q != '"') q = NextChar(q, limit);
    CopyTextBoundedN(label, sizeof label, p + 1, static_cast<size_t>(q - (p + 1)));
    skip = q == p + 1;
    p = Within(q, limit) ? q + 1 : q;
  } else {
    char* q = p;
    while (Within(q, limit) && !std::strchr(":;{", *q) && !SjisBlankWidth(q)) q = NextChar(q, limit);
    std::string expression(p, q);
    char value[kExpressionTextSize] = {};
    EvaluateArgument(value, frame, expression.data());
    if (value[0] && VariableExists(value)) {
      GetVariableText(value, label, sizeof label);
    } else {
      CopyTextField(label, value);
    }
    p = q;
  }
  if (Within(p, limit) && *p == ':') ++p;
  while (Within(p, limit) && *p != '{') p = NextChar(p, limit);

  const uint8_t level = Level(frame->selectLevel);
  if (!skip && !frame->caseTaken[level] && frame->selectStarts[level] && frame->selectEnds[level]) {
    char button[kScopedNameSize] = {};
    if (frame->scope[0]) {
      CopyTextField(button, (std::string(frame->scope) + "/" + label).c_str());
    } else {
      CopyTextField(button, label);
    }
    if (PollButton(context ? context->namespaceId : -1, frame, button, frame->buttonHeld)) {
      if (!IsNamedRoutine(frame) && IsRenderRunning()) SetRenderPaused(0);
      frame->buttonHeld = 0;
      frame->caseTaken[level] = 1;
      HoverButton = nullptr;
      return p;  // the case's body runs
    }
  }
  if (char* end = Within(p, limit) ? FindClosingBrace(p) : nullptr) return end;
  return EndOfText(p, limit);
}

void RunLoopBookkeeping(ScriptContext* context, ScriptFrame* frame) {
  const uint8_t wl = Level(frame->whileLevel);
  const uint8_t sl = Level(frame->selectLevel);
  char* w = frame->whileEnds[wl] ? frame->whileStarts[wl] : nullptr;
  char* s = frame->selectEnds[sl] ? frame->selectStarts[sl] : nullptr;
  if (!w && !s) return;
  if (w && (!s || w > s)) {
    char* end = frame->whileEnds[wl];
    if (frame->cursor < end) return;
    frame->cursor = w;
    if (EvalStatement(context, frame)) return;  // the next pass begins behind the condition
    frame->cursor = end;
    if (s && s > w && s < end) {
      ClearSelectLevel(frame, sl);
      HoverButton = nullptr;
      SetArrowCursor();
    }
    frame->whileStarts[wl] = frame->whileEnds[wl] = nullptr;
    if (frame->whileLevel > 0) --frame->whileLevel;
    return;
  }
  char* end = frame->selectEnds[sl];
  if (frame->cursor < end) return;
  if (frame->caseTaken[sl]) {
    frame->cursor = end;
    ClearSelectLevel(frame, sl);
    if (frame->selectLevel > 0) --frame->selectLevel;
  } else {
    frame->cursor = s;  // no case was taken: the select waits for the next input
  }
}
