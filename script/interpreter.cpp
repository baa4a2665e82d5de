/*
 * Runs script text one statement at a time, straight from the body of a ScriptFrame. Each read
 * tries keywords, then commands and script function calls, then comments, expressions and skip
 * regions, and otherwise steps over one byte. The step loop repeats this and keeps resumePoint
 * level with the cursor, so that a later step goes on where this one left off; the frame's state
 * decides whether it reads, waits or ends. A function call links two frames, the callee set
 * running and the caller set waiting. Arguments are taken in two stages: the list is first copied
 * out of the script, then read in order, one call per argument.
 */
#include "script/interpreter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/bounded_text.h"
#include "foundation/cursor.h"
#include "foundation/engine_state.h"
#include "foundation/engine_wait.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "platform/event.h"
#include "scene/object_deletion.h"
#include "scene/object_streams.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "script/block_scanner.h"
#include "script/command_gate.h"
#include "script/control_statements.h"
#include "script/expression.h"
#include "script/read_history.h"
#include "script/value_files.h"
#include "script/variables.h"

namespace {

// Null selects the built-in path in DispatchCommand. Once a dispatcher is set, that path (Exit,
// Reset and script function calls) runs only if the dispatcher itself calls into it.
std::atomic<CommandDispatcher> gDispatcher{nullptr};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsLead(char c) { return IsSjisLeadByte(static_cast<unsigned char>(c)); }

bool StillRunning() { return IsRunningState(gSystem.EngineState.load()) && !gSystem.QuitFlag.load(); }

// Gives null for a slot out of range or a file whose buffer is not loaded, so callers need only
// the one check.
const FileObject* FrameFile(ScriptContext* context, const ScriptFrame* frame) {
  if (!context || frame->fileSlot < 0 || frame->fileSlot >= kScriptFileSlots) return nullptr;
  const FileObject* file = &context->files[frame->fileSlot];
  return file->buffer ? file : nullptr;
}

// Marks by byte offset into the file's buffer. A position outside that buffer, as in a statement
// replayed from other text, is ignored.
void MarkRead(ScriptContext* context, const ScriptFrame* frame, const char* at) {
  const FileObject* file = FrameFile(context, frame);
  if (!file) return;
  const char* base = reinterpret_cast<const char*>(file->buffer);
  if (at >= base && at < base + file->size) MarkTextRead(file, static_cast<uint32_t>(at - base));
}

// An anonymous block is excluded even in named-routine mode, so it ends at the end of its body
// instead of parking to be started again.
bool IsNamedRoutine(const ScriptFrame* frame) {
  return frame->runMode == RunModeNamedRoutine && frame->kind != BlockAnonymous;
}
// A level beyond the arrays is read as level 0, which keeps the index in range.
bool SelectOpen(const ScriptFrame* frame) {
  const uint8_t level = frame->selectLevel < kLoopLevels ? frame->selectLevel : 0;
  return frame->selectStarts[level] && frame->selectEnds[level];
}
// Besides FrameRunning, every state with bit 16 set keeps the step loop going.
bool KeepsRunning(uint32_t state) { return state == FrameRunning || (state & 16) != 0; }

// Also drops the links to callee and caller, so a frame restarted from the top no longer counts as
// a called function.
void ClearLoops(ScriptFrame* frame) {
  for (int i = 0; i < kLoopLevels; ++i) {
    frame->whileStarts[i] = frame->whileEnds[i] = nullptr;
    frame->selectStarts[i] = frame->selectEnds[i] = nullptr;
    frame->caseTaken[i] = 0;
  }
  frame->whileLevel = frame->selectLevel = 0;
  frame->callee = frame->returnFrame = nullptr;
}

void WaitOnFrame(ScriptFrame* frame, uint32_t ms) {
  WaitEngineEvents(WaitQuit | WaitStateChanged, frame->event, ms);
}

// A keyword followed by something that cannot continue a name.
bool KeywordAt(const char* p, const char* word) {
  // The byte behind the word decides: "Exit(" and "Exit;" match "Exit", while "Exit2" and
  // "Exit_all" do not.
  const size_t n = std::strlen(word);
  if (std::strncmp(p, word, n) != 0) return false;
  const char c = p[n];
  return !(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_');
}

// Reads one statement at the frame's cursor. Returns true when the statement gave way to a
// held CommandGate (the cursor is unchanged).
bool ReadStatement(ScriptContext* context, ScriptFrame* frame) {
  char*& cursor = frame->cursor;
  if (DispatchKeyword(context, frame, &cursor)) return false;
  const int command = DispatchCommand(context, frame, &cursor);
  if (command == CommandRan) return false;
  if (command == CommandGaveWay) return true;
  // CommandNone does not mean that nothing happened: a script function call also ends here with
  // the cursor moved past its list. The bounds and the state are therefore checked again before
  // the cursor is read.
  if (cursor >= frame->bodyEnd || frame->state.load() == FrameEnded) return false;
  const bool normalState = gSystem.EngineState.load() == StateRunning;
  // Marks each byte of a run of line ends as read and stops on the last one, which the code below
  // then handles like any other byte. Text counts as read here only in StateRunning, not on a
  // system screen.
  if (IsLineEnd(*cursor) && normalState) {
    for (;;) {
      MarkRead(context, frame, cursor);
      if (cursor + 1 < frame->bodyEnd && IsLineEnd(cursor[1])) ++cursor; else break;
    }
  }
  if (SkipComment(&cursor)) return false;
  const char c = *cursor;
  if (c == '(' || c == '+' || c == '-' || c == '$' || c == '#' || IsAsciiLetter(c)) {
    EvalStatement(context, frame);
    return false;
  }
  // The regions are packed from index 0, and the first null start ends the list. A hit jumps to
  // the region's continuation and enters the pre section of the same index.
  for (int i = 0; i < kSkipRegionCount && frame->skipStarts[i]; ++i) {
    if (frame->skipStarts[i] == cursor) {
      cursor = frame->skipContinues[i];
      EnterPreSection(frame->markups, static_cast<uint32_t>(i));
      return false;
    }
  }
  if (IsLineEnd(c) && normalState) MarkRead(context, frame, cursor);
  // Whatever nothing above claimed, such as a ";" left behind a call, is passed one byte at a
  // time, so the reader keeps moving.
  ++cursor;
  return false;
}

void ClearHover(ScriptFrame* frame) {
  // A select records the pointer position, which is no longer valid once the step is left.
  frame->cursorX = frame->cursorY = -1;
}

// A frame that stops stepping inside a select gives up the hover and the pointer shape.
void LeaveSelectHover(ScriptFrame* frame) {
  ClearHover(frame);
  HoverButton = nullptr;
  ChooseCursor(plat::kCursorArrow);
}

}  // namespace

void SetCommandDispatcher(CommandDispatcher dispatcher) { gDispatcher = dispatcher; }

// Installs only when no dispatcher is set yet and returns 1 if it did. The compare-and-exchange
// keeps it from overwriting one that another thread sets at the same moment.
int SetDefaultCommandDispatcher(CommandDispatcher dispatcher) {
  CommandDispatcher none = nullptr;
  return gDispatcher.compare_exchange_strong(none, dispatcher) ? 1 : 0;
}

// A statement replayed from elsewhere than a frame's body is bounded only by its NUL.
const char* StatementLimit(const ScriptFrame* frame, const char* position) {
  // A position equal to bodyEnd still counts as inside the body; the limit then leaves nothing to
  // read.
  if (frame && frame->bodyStart && frame->bodyEnd && position >= frame->bodyStart && position <= frame->bodyEnd) {
    return frame->bodyEnd;
  }
  return nullptr;
}

int DispatchCommand(ScriptContext* context, ScriptFrame* frame, char** cursor) {
  if (CommandDispatcher dispatcher = gDispatcher.load()) return dispatcher(context, frame, cursor);
  const int result = DispatchSystemCommand(context, frame, cursor);
  if (result != CommandNone) return result;
  *cursor = CallScriptFunction(context, frame, *cursor);
  return CommandNone;
}

int DispatchSystemCommand(ScriptContext*, ScriptFrame* frame, char** cursor) {
  const bool exit = KeywordAt(*cursor, "Exit");
  if (!exit && !KeywordAt(*cursor, "Reset")) return CommandNone;
  char* position = *cursor;
  ArgumentList list;
  if (!ExtractArgumentList(&position, &list, StatementLimit(frame, position))) {
    ++*cursor;  // an over-long list: the command does nothing
    return CommandRan;
  }
  // Globals are saved before either command takes effect, since both leave the running script.
  SaveGlobalVals();
  if (exit) {
    RequestQuit();
  } else {
    // The gate is given back only if this call took it. The state changes under the scene lock,
    // and the gate is released only after that change.
    const int owned = TakeCommandGate();
    plat::SetEvent(gSystem.StateChangedEvent);
    plat::SetEvent(gSystem.VariableChangedEvent);
    {
      SceneLockGuard sceneLock(SceneLock);
      SetEngineState(StateStart);
      if (owned) ReleaseCommandGate();
    }
  }
  *cursor = position;
  return CommandRan;
}

// --- The step ------------------------------------------------------------------------

int BeginStep(ScriptFrame* frame) {
  if (!frame) return 0;
  // Relies on the numeric order of the states: those below FrameParked become running, while
  // FrameParked and higher ones are kept for the step loop to handle.
  if (frame->state.load() < FrameParked) frame->state = FrameRunning;
  if (frame->runMode != RunModeNamedRoutine && frame->kind != BlockAnonymous) {
    SetVariableText("$SYSTEM_present_process", frame->name);
  }
  return 1;
}

// Returns 1 once the run gate is open and the engine is in the very state the chain belongs to, so
// a StateRunning chain is held while a system screen is up and the reverse. Returns 0 when the
// engine leaves its running states or quits. Each wait lasts at most 100 ms before the conditions
// are read again.
int WaitScriptGate(uint32_t chainState) {
  for (;;) {
    const uint32_t state = gSystem.EngineState.load();
    if (!IsRunningState(state) || gSystem.QuitFlag.load()) return 0;
    if (plat::IsEventSet(gSystem.ScriptRunGate) && state == chainState &&
        (state == StateRunning || state == StateSystemScreen)) {
      return 1;
    }
    WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, 100);
  }
}

// Does nothing for a named routine. For other frames it resumes rendering, marks the frame ended
// and, if objectsFlag is set, deletes the objects of the frame's scope; an empty scope becomes
// "*".
int EndBlock(ScriptFrame* frame, ScriptContext* context) {
  if (frame->runMode == RunModeNamedRoutine) return 1;
  if (ObjectSystemRunning.load() && IsRenderRunning()) SetRenderPaused(0);
  frame->state = FrameEnded;
  if (frame->objectsFlag && context) DeleteObjects(context->namespaceId, frame->scope[0] ? frame->scope : "*");
  return 1;
}

// Returns 1 on every path, a null frame included, so the outcome has to be read from the frame's
// state.
int RunScriptStep(ScriptContext* context, ScriptFrame* frame) {
  if (!BeginStep(frame)) return 1;
  if (SelectOpen(frame)) ClearHover(frame);
  frame->cursor = frame->resumePoint;
  bool blockEnds = false;
  for (;;) {
    // Statement loop.
    const uint32_t state = frame->state.load();
    // The one place where the loop checks for a stop between statements: a state that no longer
    // runs, an engine shutting down, or a gate wait that gave up.
    if (!KeepsRunning(state) || !StillRunning() || !WaitScriptGate(context->chainState)) break;
    bool waiting = false;
    // A named routine that was not called as a function parks at its begin point. The cursor moves
    // on first, so the routine does not park again at once when it is set running. The event is
    // set and then reset, since leaving it set would cut short the wait on the same event below.
    if (IsNamedRoutine(frame) && !frame->returnFrame && frame->cursor == frame->beginPoint) {
      ++frame->cursor;
      frame->resumePoint = frame->cursor;
      frame->state = FrameParked;
      plat::SetEvent(frame->event);
      plat::ResetEvent(frame->event);
      WaitOnFrame(frame, 100);
      waiting = true;
    } else if (frame->cursor < frame->bodyEnd && state != FrameEnded) {
      if (ReadStatement(context, frame)) {
        // The gate is held by another command: give it a moment before the retry.
        WaitForCommandGate(1);
      }
      // Saved after every statement, because a step starts by copying resumePoint back into the
      // cursor.
      frame->resumePoint = frame->cursor;
      RunLoopBookkeeping(context, frame);
      continue;
    }
    // End of the body.
    if (!waiting) {
      const uint32_t now = frame->state.load();
      if (IsNamedRoutine(frame) && now == FrameRunning) {
        // A routine frame with a caller does not wait to be restarted: a function is marked ended
        // and the step is left.
        if (frame->returnFrame) {
          if (frame->kind == BlockFunction) frame->state = FrameEnded;
          break;
        }
        // A routine that reaches its end is not finished: it becomes FrameStopped and stays in the
        // wait loop below until another state is set.
        plat::SetEvent(frame->event);
        frame->state = FrameStopped;
      } else if (now != FrameWaitingForCallee && (!IsNamedRoutine(frame) || !(now & 16))) {
        blockEnds = true;
        break;
      }
    }
    if (!IsNamedRoutine(frame)) {
      if (!context->running.load()) break;
      continue;
    }
    if (frame->state.load() != FrameRunning && SelectOpen(frame)) LeaveSelectHover(frame);
    if (frame->state.load() == FrameWaitingForCallee) continue;
    // Holds the routine until its state becomes running, taken or ended. FrameStart begins behind
    // the begin point with loops cleared, FrameResume goes on from the current cursor, FrameOpen
    // rewinds to the body start and parks, and FrameStopped rewinds to the begin point and keeps
    // waiting.
    for (;;) {
      const uint32_t s = frame->state.load();
      if (s == FrameRunning || s == FrameTaken || s == FrameEnded || !StillRunning()) break;
      if (s == FrameStart) {
        ClearLoops(frame);
        frame->cursor = frame->resumePoint = frame->beginPoint + 1;
        frame->state = FrameRunning;
        WaitOnFrame(frame, 32);
      } else if (s == FrameResume) {
        frame->state = FrameRunning;
      } else if (s == FrameOpen) {
        ClearLoops(frame);
        frame->cursor = frame->resumePoint = frame->bodyStart;
        frame->state = FrameParked;
      } else if (s == FrameStopped) {
        ClearLoops(frame);
        frame->cursor = frame->resumePoint = frame->beginPoint;
        WaitOnFrame(frame, 100);
      } else {
        WaitOnFrame(frame, 50);
      }
    }
    if (frame->state.load() == FrameEnded || !StillRunning()) break;
  }
  if (blockEnds) {
    // Scene and anonymous blocks only change state here, so their objects stay and rendering is
    // not resumed. The others go through EndBlock, which leaves a named routine's state untouched;
    // hence the state is set again after it.
    if ((frame->kind == BlockScene || frame->kind == BlockAnonymous) && frame->state.load() != FrameEnded) {
      frame->state = FrameEnded;
    } else {
      EndBlock(frame, context);
      frame->state = FrameEnded;
    }
  }
  if (SelectOpen(frame)) LeaveSelectHover(frame);
  frame->reserved = 0;
  return 1;
}

// Builds the blank-free, NUL-terminated, writable copy that EvaluateArgument needs: "$a = 1 + 2;"
// becomes "$a=1+2". A ";" is consumed, but a "{" stays at the cursor for the reader of the block.
// Inside quotes blanks, ";" and "{" are ordinary text. A statement that would overflow the buffer
// is cut.
int32_t EvalStatement(ScriptContext* context, ScriptFrame* frame) {
  std::unique_ptr<char[]> buffer(new char[kStatementBufferSize]);
  size_t length = 0;
  char* p = frame->cursor;
  const char* end = frame->bodyEnd;
  bool quoted = false;
  bool afterBackslash = false;
  while (p < end && *p) {
    const char c = *p;
    if (!quoted) {
      if (c == ';') {
        ++p;
        break;
      }
      if (c == '{') break;
      if (IsLineEnd(c)) MarkRead(context, frame, p);
      if (const int blank = SjisBlankWidth(p)) {
        p += blank;
        continue;
      }
    }
    // Behind a backslash inside a quoted text, a quote does not close it; outside quotes a
    // backslash has no such effect.
    if (c == '"' && !(quoted && afterBackslash)) quoted = !quoted;
    // Two-byte characters are copied whole, because a Shift-JIS trail byte can equal "\" or "{"
    // and would be misread on its own.
    const size_t width = IsLead(c) && p + 1 < end && p[1] ? 2 : 1;
    if (length + width >= kStatementBufferSize) {
      ++p;
      break;
    }
    std::memcpy(buffer.get() + length, p, width);
    length += width;
    afterBackslash = width == 1 && c == '\\';
    p += width;
  }
  buffer[length] = 0;
  frame->cursor = p;
  return EvaluateArgument(nullptr, frame, buffer.get());
}

// Joins scope "a" and name "b" to "a/b". A name beginning with "@" or "<", or an empty scope, uses
// the name alone without a final ">", so "<b>" gives "<b". A scope marked with a leading 0x01
// replaces the name's own path: "\x01a" with "x/b" gives "a/b". A null or empty name returns 0 and
// leaves out untouched.
int ScopedObjectName(const char* scope, const char* name, char* out) {
  if (!name || !name[0]) return 0;
  if (!scope) scope = "";
  std::string joined;
  if (!scope[0] || name[0] == '@' || name[0] == '<') {
    joined = name;
    if (!joined.empty() && joined.back() == '>') joined.pop_back();
  } else if (scope[0] == '\x01') {
    const char* slash = std::strrchr(name, '/');
    const char* element = slash ? slash + 1 : name;
    joined = scope[1] ? std::string(scope + 1) + "/" + element : std::string(element);
  } else {
    joined = std::string(scope) + "/" + name;
  }
  CopyTextBounded(out, kScopedNameSize, joined.c_str());
  return 1;
}

// Runs one command from a NUL-terminated text on a temporary frame that gets just a scope and an
// end. The cursor advances as in DispatchCommand, whose result is returned.
int RunStatementInScope(const char* scope, ScriptContext* context, char** cursor) {
  std::unique_ptr<ScriptFrame> frame(new ScriptFrame());
  CopyTextField(frame->scope, scope ? scope : "");
  frame->bodyEnd = *cursor + std::strlen(*cursor);
  return DispatchCommand(context, frame.get(), cursor);
}

// Returns 1 only when it called SetRenderPaused, so a caller can tell whether the pause state was
// touched. A nonzero flag asks for a pause, zero for a resume.
int RenderHandshake(ScriptFrame* frame, int flag) {
  const bool routine = frame && frame->runMode == RunModeNamedRoutine;
  if (flag) {
    // A named routine never pauses or resumes; while rendering runs, objects made since the
    // last wait are only activated.
    if (routine || IsRenderRunning()) {
      SceneLockScope scene;
      if (scene.held()) SetAllObjectsActive(1);
      return 0;
    }
    SetRenderPaused(1);
    return 1;
  }
  if (routine || !IsRenderRunning()) return 0;
  SetRenderPaused(0);
  return 1;
}

// --- Arguments -----------------------------------------------------------------------

namespace {

// The first of the stop bytes outside double quotes from p on, or the limit (a NUL or end).
// A double quote behind a backslash character does not toggle; two-byte characters are
// stepped whole and never past the limit.
char* FindOutsideQuotes(char* p, const char* end, const char* stops) {
  bool quoted = false;
  bool afterBackslash = false;
  while ((!end || p < end) && *p) {
    const char c = *p;
    // The loop condition has already ruled out NUL, which matters because strchr would find the
    // terminator of stops and report a match.
    if (!quoted && std::strchr(stops, c)) return p;
    if (c == '"' && !afterBackslash) quoted = !quoted;
    afterBackslash = c == '\\';
    const bool two = IsLead(c) && p[1] && (!end || p + 1 < end);
    p += two ? 2 : 1;
  }
  return p;
}

}  // namespace

// Copies the text between the "(" and the last ")" ahead of the ending ";", so "Foo(a,(1+2));"
// gives "a,(1+2)" and leaves the cursor on the ";". Without a ")" the list is empty and the result
// is still 1. Returns 0, with the cursor unmoved, only when the text does not fit in
// kArgumentListSize.
int ExtractArgumentList(char** cursor, ArgumentList* list, const char* end) {
  char* open = FindOutsideQuotes(*cursor, end, "(;");
  const bool found = (!end || open < end) && *open;
  char* limit = found ? FindOutsideQuotes(open + 1, end, ";") : open;
  char* close = nullptr;
  if (found) {
    // Searching backwards finds the outermost ")", so nested groups stay inside the list.
    for (char* q = limit - 1; q > open; --q) {
      if (*q == ')') {
        close = q;
        break;
      }
    }
  }
  if (!close) {
    list->text[0] = 0;
    list->cursor = list->text;
    *cursor = found ? open + 1 : open;
    return 1;
  }
  const size_t length = static_cast<size_t>(close - (open + 1));
  if (length >= kArgumentListSize) return 0;
  std::memcpy(list->text, open + 1, length);
  list->text[length] = 0;
  list->cursor = list->text;
  list->values.clear();
  *cursor = close + 1;
  return 1;
}

// Cuts the next argument out of the list by writing NULs into its text. The result points into the
// list's text or its values, so it must be copied if it has to outlive the list or its next
// extraction. Null means that the list is used up or that a quoted text was empty; an unquoted
// gap, as in "a,,b", gives an empty string instead.
const char* NextArgument(ArgumentList* list, ScriptFrame* frame, RebuiltStatement* writer, char separator,
                         int mode) {
  char*& p = list->cursor;
  list->lastQuoted = false;
  if (!*p) {
    // A missing argument still writes its separator, so the rebuilt statement keeps its argument
    // positions and its closing ");".
    if (writer) {
      if (separator) writer->text += separator;
      if (separator == ')') writer->text += ';';
    }
    return nullptr;
  }
  while (const int blank = SjisBlankWidth(p)) p += blank;
  const char* value = p;
  bool null = false;
  // Text may be enclosed in double quotes or in a pair of backslashes. Only the quoted form lets a
  // backslash protect a quote; the other ends at the next backslash. In other modes the delimiters
  // remain part of the argument.
  if (mode == ArgumentText && (*p == '"' || *p == '\\')) {
    const char opener = *p;
    list->lastQuoted = opener == '"';
    char* q = ++p;
    value = q;
    bool afterBackslash = false;
    while (*q) {
      if (opener == '"' && *q == '"' && !afterBackslash) break;
      if (opener == '\\' && *q == '\\') break;
      afterBackslash = *q == '\\';
      q += IsLead(*q) && q[1] ? 2 : 1;
    }
    null = q == value;
    if (*q) {
      *q = 0;
      p = q + 1;
    } else {
      p = q;
    }
    // Anything between the closing delimiter and the next separator is dropped.
    p = FindOutsideQuotes(p, nullptr, ",;");
    if (*p) ++p;
  } else {
    char* q = FindOutsideQuotes(p, nullptr, ",;");
    if (*q) {
      *q = 0;
      p = q + 1;
    } else {
      p = q;
    }
  }
  if (null) value = nullptr;
  // Inside a function body, an argument that is exactly a parameter's name is replaced by its
  // value. For "#" and "$" parameters that value is the variable's name, which the next block then
  // resolves to its contents.
  if (value && value[0] && frame && frame->kind == BlockFunction) {
    // parameterCount serves as an inclusive index, capped to the array: a count of 2 visits slots
    // 0, 1 and 2.
    const uint32_t last = frame->parameterCount < kFrameParameterCount ? frame->parameterCount : kFrameParameterCount - 1;
    for (uint32_t i = 0; i <= last; ++i) {
      if (frame->parameters[i].name[0] && std::strcmp(value, frame->parameters[i].name) == 0) {
        list->values.emplace_back(frame->parameters[i].value);
        value = list->values.back().c_str();
        break;
      }
    }
  }
  // An output argument keeps its variable name so that the command can store into it. Otherwise a
  // known variable gives its text, while an unknown one passes on as its own name. The text is
  // copied while the guard is held, since the entry may change afterwards.
  if (value && mode != ArgumentOutputVariable && (value[0] == '#' || value[0] == '$')) {
    VariableTableGuard hold;
    if (VariableEntry* entry = FindVariable(value)) {
      // A number's text is brought up to date first, truncated to an integer: 3.7 reads as "3".
      if (entry->kind == VariableNumber) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(entry->number));
        if (!entry->text[0] || std::strcmp(entry->text, digits) != 0) CopyTextField(entry->text, digits);
      }
      list->values.emplace_back(entry->text);
      value = list->values.back().c_str();
    }
  }
  // The rebuilt statement receives the resolved value, not the source text, with text arguments
  // quoted again. For example, a text x followed by a plain 5 writes "x",5); in all.
  if (writer && separator) {
    const char* text = value ? value : "";
    if (mode == ArgumentText) {
      writer->text += '"';
      writer->text += text;
      writer->text += '"';
    } else {
      writer->text += text;
    }
    writer->text += separator;
    if (separator == ')') writer->text += ';';
  }
  return value;
}

namespace {

// The byte pair 0x81 0x40 is the full-width blank of Shift-JIS. Neither ";" nor the end of the
// text ends a name here, so a function name without a list or a blank behind it is not a call.
bool NameEndsAt(const char* p) {
  return *p == '(' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' ||
         (static_cast<unsigned char>(p[0]) == 0x81 && p[1] == 0x40);
}

// Decides between number and text for a bound argument. Empty text fails, and so does "1.5"
// because of its point, so both are stored as text.
bool OnlySignedDigits(const char* text) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || *p == '+' || *p == '-')) return false;
  }
  return true;
}

// Folds ASCII letters only. The final comparison holds only if both strings end together, so
// "TRUE" does not match "TRUE1".
bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return *a == *b;
}

// Stores the argument in the variable the parameter names. An unquoted 12 becomes a number, a
// quoted "12" stays text, and TRUE and FALSE become 1 and 0, quoted or not. A null argument
// empties the variable.
void BindVariableParameter(FrameParameter* parameter, const char* argument, bool quoted) {
  VariableTableGuard hold;
  VariableEntry* entry = FindOrCreateVariable(parameter->name);
  if (!entry) return;
  if (!argument) {
    entry->text[0] = 0;
    entry->kind = VariableText;
    return;
  }
  // The parameter's value becomes its own name, which lets NextArgument reach the variable's
  // current contents through it.
  CopyTextField(parameter->value, parameter->name);
  if (OnlySignedDigits(argument) && !quoted) {
    const int value = std::atoi(argument);
    entry->kind = VariableNumber;
    entry->number = value;
    std::snprintf(entry->text, sizeof entry->text, "%d", value);
  } else if (EqualsIgnoringCase(argument, "TRUE") || EqualsIgnoringCase(argument, "FALSE")) {
    entry->kind = VariableNumber;
    entry->number = EqualsIgnoringCase(argument, "TRUE") ? 1 : 0;
  } else {
    entry->kind = VariableText;
    CopyTextField(entry->text, argument);
  }
}

}  // namespace

// Starts a script function if its name stands at position, and returns the place to read on from;
// without a match that is position itself. Nothing of the body runs here: the callee is only
// prepared and set running.
char* CallScriptFunction(ScriptContext* context, ScriptFrame* caller, char* position) {
  if (!context || !caller || !position) return position;
  ScriptFrame* idle = nullptr;
  ScriptFrame* running = nullptr;
  for (ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (!f->inUse || f->kind != BlockFunction || !f->name[0]) continue;
    const size_t n = std::strlen(f->name);
    if (std::strncmp(position, f->name, n) != 0 || !NameEndsAt(position + n)) continue;
    const uint32_t state = f->state.load();
    // A frame counts as free when it has ended, is parked or stopped, or its cursor has reached
    // the end of its body. The first free frame of that name is taken, even if another of the same
    // name is still running.
    if (state == FrameEnded || state == FrameParked || state == FrameStopped || f->cursor >= f->bodyEnd) {
      idle = f;
      break;
    }
    if (!running) running = f;
  }
  if (!idle) {
    // A function already running is not called again: its name is consumed and the list
    // behind it reads as an expression.
    return running ? position + std::strlen(running->name) : position;
  }
  char* p = position;
  ArgumentList list;
  if (!ExtractArgumentList(&p, &list, StatementLimit(caller, p))) return p;
  const uint32_t last = idle->parameterCount < kFrameParameterCount ? idle->parameterCount : kFrameParameterCount - 1;
  for (uint32_t i = 0; i <= last; ++i) {
    FrameParameter* parameter = &idle->parameters[i];
    const bool variable = parameter->name[0] == '#' || parameter->name[0] == '$';
    const int mode = variable || parameter->kind == ParameterText ? ArgumentText : 0;
    // Arguments are read with the caller's frame, so the caller's own parameter names resolve
    // before the callee's values are set. Missing arguments leave a plain parameter empty.
    const char* argument = NextArgument(&list, caller, nullptr, 0, mode);
    if (variable) {
      BindVariableParameter(parameter, argument, list.lastQuoted);
    } else {
      parameter->value[0] = 0;
      if (argument) CopyTextField(parameter->value, argument);
    }
  }
  caller->callee = idle;
  idle->returnFrame = caller;
  idle->cursor = idle->resumePoint = idle->bodyStart;
  idle->state = FrameRunning;
  caller->state = FrameWaitingForCallee;
  // The callee takes on the caller's run mode and scope, so it ends by the same rules and names
  // objects alike. objectsFlag is cleared because EndBlock would otherwise delete the objects in
  // the scope the two share.
  idle->runMode = caller->runMode;
  idle->objectsFlag = 0;
  CopyTextField(idle->scope, caller->scope);
  return p;
}
