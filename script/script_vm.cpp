#include "script/script_vm.h"

#include <cstring>
#include <mutex>

#include "foundation/engine_state.h"
#include "foundation/engine_wait.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "foundation/window_procs.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/object_streams.h"
#include "scene/scene_services.h"
#include "scene/scene_system.h"
#include "script/command_dispatcher.h"
#include "script/command_gate.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/property_commands.h"
#include "script/read_history.h"
#include "script/script_context.h"
#include "script/value_files.h"
#include "script/variables.h"
#include "text/text_services.h"

std::atomic<uint32_t> LastIntrudeTime{0};

namespace {

constexpr uint32_t kIntrudeRepeatMs = 300;

std::mutex gRequestLogMutex;
IntrudeRequestLog gRequestLog;

// The chain thread running on this thread: the intruding chain frees its own contexts as it
// ends and must not wait for itself.
thread_local ThreadHandle tOwnThread = kNoThread;

// Set while StopScriptVM waits for the chains: a thread still waiting for the running range
// to begin gives up instead.
std::atomic<int> gStopping{0};

bool StillRunning() { return IsRunningState(gSystem.EngineState.load()) && !gSystem.QuitFlag.load(); }

ThreadHandle StartGated(ThreadProcedure procedure, void* argument, ThreadHandle* store) {
  // Behind the start gate until the handle is stored, so the thread always finds it.
  const ThreadHandle handle = StartThread(procedure, argument, 0);
  if (!handle) return kNoThread;
  *store = handle;
  ResumeRegisteredThread(handle);
  return handle;
}

// Returns the engine to the running state after an intruding script (or its start) ended:
// the game scene's clocks are restamped and its suspended sounds play again; its suspended
// movies stay paused with keepMovies, else they resume too.
void LeaveSystemScreen(int keepMovies) {
  HoverButton.store(nullptr);
  SetIntrudeFlag(0);
  PumpMessages(PumpModeGame);
  SetEngineState(StateRunning);
  ResumeObjectTimers(keepMovies);
}

// Waits for a thread to end: without limit while the game runs (every wait of a script thread
// ends on a state change), at most the grace once it quits. True when it has ended.
bool WaitForThreadEnd(ThreadHandle handle) {
  if (!handle || handle == tOwnThread) return true;
  const std::shared_ptr<plat::Event> ended = ThreadEndEvent(handle);
  if (!ended) return true;
  const uint32_t start = plat::NowMs();
  for (;;) {
    if (plat::IsEventSet(ended.get())) return true;
    if (gSystem.QuitFlag.load() && plat::NowMs() - start >= kScriptStopGraceMs) return false;
    plat::WaitForEvent(ended.get(), 100, false);
  }
}

// Stops one chain: every context loses its running flag, the chain's threads and the
// routine threads of its frames are waited for, then the contexts are freed. A chain with a
// thread that did not end keeps its contexts, which that thread may still be using.
void StopChain(ScriptContext* head) {
  for (ScriptContext* c = head; c; c = c->next) c->running = 0;
  bool allEnded = true;
  for (ScriptContext* c = head; c; c = c->next) {
    if (c->inUse && IsThreadRunning(c->thread, ScriptThread)) allEnded &= WaitForThreadEnd(c->thread);
    for (ScriptFrame* f = &c->rootFrame; f; f = f->next) {
      if (f->thread && IsThreadRunning(f->thread, RoutineThread)) allEnded &= WaitForThreadEnd(f->thread);
    }
  }
  if (!allEnded) return;
  while (head->next) FreeContext(head->next);
  if (head->inUse) FreeContext(head);
}

void MoveMarker(ScriptFrame* from, ScriptFrame* to) {
  to->intrudeMarker = from->intrudeMarker;
  from->intrudeMarker = 0;
}

}  // namespace

void SetIntrudeFlag(int value) { SetVariableNumber("$SYSTEM_intrude", value); }

int StartScriptVM() {
  ScriptEngineArea& area = gScriptEngineArea;
  // Names with subscripts reach the variable store from scripts from here on.
  InstallExpressionEvaluator();
  InstallCommandDispatcher();
  InstallPropertyCommands();
  if (!area.ScriptEngineReady.load()) {
    area.ScriptWakeEvent = plat::CreateEvent(true);
    if (!area.ScriptWakeEvent) return 0;
    LoadReadHistory();
    SetReadHistorySaver(SaveReadHistory);
  }
  area.MainScriptContext.next = area.MainScriptContext.previous = nullptr;
  area.IntrudeScriptContext.next = area.IntrudeScriptContext.previous = nullptr;
  ClearBacklogStore();
  char startScript[ScriptNameSize];
  GetScriptName(ScriptNameStart, startScript, sizeof startScript);
  ScriptContext* first = LoadScript(startScript, "main", nullptr);
  if (!first) return 0;
  PumpMessages(PumpModeGame);
  first->running = 1;
  if (!StartGated(ScriptThread, first, &first->thread)) {
    FreeContext(first);
    return 0;
  }
  area.ScriptEngineReady = 1;
  return 1;
}

uint32_t ScriptThread(void* argument) {
  ScriptContext* context = static_cast<ScriptContext*>(argument);
  const bool intruding = context == &gScriptEngineArea.IntrudeScriptContext;
  tOwnThread = context->thread;
  while (!IsRunningState(gSystem.EngineState.load()) && !gSystem.QuitFlag.load() && !gStopping.load()) {
    WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, 100);
  }
  context->running = 1;
  context->chainState = gSystem.EngineState.load();
  while (StillRunning() && !gStopping.load()) {
    ScriptFrame* frame = context->currentFrame;
    if (frame) RunScriptStep(context, frame);
    if (!StillRunning()) break;
    if (frame && context->running.load()) {
      if (ScriptFrame* callee = frame->callee) {
        context->currentFrame = callee;
        MoveMarker(frame, callee);
        frame->callee = nullptr;
        continue;
      }
      if (ScriptFrame* back = frame->returnFrame) {
        context->currentFrame = back;
        MoveMarker(frame, back);
        frame->returnFrame = nullptr;
        UnloadReturnedFile(frame, context);
        continue;
      }
    }
    if (ScriptContext* next = context->handOver) {
      next->chainState = context->chainState;
      next->running = 1;
      context->running = 0;
      context = next;
      continue;
    }
    if (ScriptContext* back = context->returnContext) {
      back->handOver = nullptr;
      context->returnContext = nullptr;
      back->chainState = context->chainState;
      back->running = 1;
      FreeContext(context);
      context = back;
      continue;
    }
    break;  // the chain has ended
  }
  if (context->currentFrame) context->currentFrame->intrudeMarker = 0;
  const int gate = TakeCommandGate();
  if (intruding && gSystem.EngineState.load() == StateSystemScreen) {
    if (!gSystem.QuitFlag.load()) {
      SetRenderPaused(0);
      PumpMessages(PumpModeBusy);
      StopChain(&gScriptEngineArea.IntrudeScriptContext);
    }
    LeaveSystemScreen(1);
    InvalidateScreenRect(0, 0, 800, 600);
  }
  if (gate) ReleaseCommandGate();
  return 0;
}

int StartIntrudeScript(const char* scriptName) {
  SetIntrudeFlag(1);
  ScriptContext* first = LoadScript(scriptName, "main", nullptr);
  if (first && first == &gScriptEngineArea.IntrudeScriptContext && first->currentFrame) {
    first->flagWord = 1;
    ScriptFrame* frame = first->currentFrame;
    frame->resumePoint = frame->cursor = frame->bodyStart;
    frame->intrudeMarker = 1;
    first->running = 1;
    if (StartGated(ScriptThread, first, &first->thread)) return 1;
  }
  // Nothing runs the intruding chain: free what was loaded and unfreeze the game.
  if (first) StopChain(&gScriptEngineArea.IntrudeScriptContext);
  LeaveSystemScreen(0);
  return 0;
}

IntrudeRequestLog GetIntrudeRequestLog() {
  std::lock_guard<std::mutex> hold(gRequestLogMutex);
  return gRequestLog;
}

void ResetIntrudeRequestLog() {
  std::lock_guard<std::mutex> hold(gRequestLogMutex);
  gRequestLog = IntrudeRequestLog{};
  LastIntrudeTime = 0;
}

int BeginIntrudeScript(const char* scriptName, const char* flagVariable) {
  {
    std::lock_guard<std::mutex> hold(gRequestLogMutex);
    ++gRequestLog.calls;
    gRequestLog.script = scriptName ? scriptName : "";
    gRequestLog.flagVariable = flagVariable ? flagVariable : "";
  }
  if (!scriptName || !scriptName[0]) return 0;
  const uint32_t now = plat::NowMs();
  if (LastIntrudeTime.load() != 0 && now - LastIntrudeTime.load() < kIntrudeRepeatMs) return 0;
  LastIntrudeTime = now ? now : 1;
  if (gSystem.SkipMode.load()) {
    SetSkipMode(0);
    return 0;
  }
  char closeScript[ScriptNameSize];
  GetScriptName(ScriptNameClose, closeScript, sizeof closeScript);
  if (!IsMenuUnlocked() && std::strcmp(scriptName, closeScript) != 0) return 0;
  if (IsRenderRunning() && gSystem.EngineState.load() == StateRunning) {
    if (!TryTakeCommandGate(0)) return 0;
    ReleaseCommandGate();  // only tested: the intruding chain's commands take it themselves
    plat::ResetEvent(gSystem.ScriptRunGate);
    SetRenderPaused(0);
    {
      // The game scene freezes as it is: its sounds and movies wait, its hovers end, and
      // its last picture stays on screen under the system screen.
      SceneLockGuard sceneLock(SceneLock);
      if (sceneLock.owns()) {
        SuspendObjectStreams();
        CaptureScreenSnapshots();
        EndAllButtonHovers();
        InvalidateScreenRect(0, 0, 800, 600);
        FrameDrawn = 1;
        PresentFrame(0);
      }
      SetEngineState(StateSystemScreen);
    }
    plat::SetEvent(gSystem.ScriptRunGate);
    SetRenderPaused(0);
    StartIntrudeScript(scriptName);
    return 1;
  }
  return flagVariable ? ClearFlagVariable(flagVariable) : 0;
}

uint32_t RoutineThread(void* argument) {
  ScriptFrame* frame = static_cast<ScriptFrame*>(argument);
  frame->finished = 0;
  if (frame->state.load() == FrameEnded) {
    frame->finished = 1;
    return 0;
  }
  if (gSystem.EngineState.load() == StateLoading) {
    while (frame->callee) frame = frame->callee;
    while (gSystem.EngineState.load() == StateLoading && !gSystem.QuitFlag.load()) {
      WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, 100);
    }
  } else {
    frame->state = FrameTaken;
    frame->runMode = frame->kind == BlockAnonymous ? RunModeNormal : RunModeNamedRoutine;
  }
  if (ScriptContext* context = FindContextOfFrame(frame)) {
    if (frame->runMode == RunModeNamedRoutine) {
      const FileObject* file = &context->files[frame->fileSlot];
      const char* base = reinterpret_cast<const char*>(file->buffer);
      if (base && frame->bodyStart >= base && frame->bodyEnd <= base + file->size) {
        MarkRangeRead(file, static_cast<uint32_t>(frame->bodyStart - base),
                      static_cast<uint32_t>(frame->bodyEnd - base));
      }
    }
    context->chainState = gSystem.EngineState.load();
    while (StillRunning()) {
      RunScriptStep(context, frame);
      if (ScriptFrame* callee = frame->callee) {
        callee->returnFrame = frame;
        frame = callee;
      } else if (ScriptFrame* back = frame->returnFrame) {
        frame->returnFrame = nullptr;
        back->callee = nullptr;
        frame = back;
      } else {
        break;
      }
    }
  }
  frame->finished = 1;
  return 255;
}

int StopScriptVM() {
  ScriptEngineArea& area = gScriptEngineArea;
  if (!area.ScriptEngineReady.load()) return 1;
  const uint32_t state = gSystem.EngineState.load();
  const bool quitting = gSystem.QuitFlag.load() != 0;
  ++gStopping;
  if (!quitting && state != StateStart && state != StateLoading) {
    StopChain(CurrentChainHead());
  } else {
    StopChain(&area.MainScriptContext);
    StopChain(&area.IntrudeScriptContext);
  }
  --gStopping;
  SaveReadHistory();
  if (quitting) FreeReadHistory();
  return 1;
}
