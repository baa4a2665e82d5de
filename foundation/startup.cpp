/*
 * Runs the program from start to end as tables of steps: a start-up chain, a message loop that
 * starts or restarts the game when the engine state asks for it, then a stop sequence and a
 * teardown. The building chains end at the first step that returns 0, while the stopping ones run
 * through whatever their steps return. The functions share gSystem, whose EngineState and QuitFlag
 * drive the loop, and gMade, which records what needs releasing. WinMain tears down even after a
 * failed start-up, so the release steps must cope with parts that were never made.
 */
#include "foundation/startup.h"

#include <cstring>

#include "foundation/archive.h"
#include "foundation/bounded_text.h"
#include "foundation/color_filter.h"
#include "foundation/control_bar.h"
#include "foundation/cursor.h"
#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/preload_cache.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "foundation/window_block.h"
#include "foundation/engine_wait.h"
#include "foundation/image_load.h"
#include "foundation/window_messages.h"
#include "foundation/window_procs.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "platform/backend.h"
#include "platform/cpu.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/single_instance.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "resources/string_table.h"
#include "scene/object_system.h"
#include "script/script_vm.h"
#include "text/text_services.h"

namespace {

// What InitEngine made, so teardown releases exactly that, also after a failed start-up
// (SystemBlockFlag is only set once InitEngine has finished).
struct EngineResources {
  // Set once CreateEngineEvents succeeds and cleared after DestroyEngineEvents, so a repeated
  // ShutdownEngine does not destroy the events twice.
  bool eventsMade = false;
};
EngineResources gMade;

int StepInitEngine() { return InitEngine(); }
int StepLuminanceTables() { return InitLuminanceTables(); }
int StepControlBar() { return LoadControlBar(); }
int StepWindowPump() { return InitWindowPump(); }
int StepWindows() { return SetUpWindows(); }
int StepDevice() { return CreateDirect3DDevice(); }
int StepPresenter() { return InitPresenter(); }
int StepSystemInfo() { return ReadSystemInfo(); }
int StepGlyphCache() { return InitGlyphCache(); }
int StepBacklog() { return InitBacklog(); }
int StepStateStart() { return SetEngineState(StateStart); }

int StepSystemIni() { return LoadSystemIni(); }
int StepLocks() { return InitThreadsAndLocks(); }
int StepRenderWorkers() { return InitRenderWorkers(); }
int StepSound() { return InitSound(); }
int StepTextSettings() { return LoadTextSettings(); }
int StepObjectSystem() { return StartObjectSystem(); }
int StepScriptVM() { return StartScriptVM(); }

int StepStopObjects() { return StopObjectSystem(); }
int StepStopScripts() { return StopScriptVM(); }
// The fixed 1 only fits the call to the step signature; RunAllSteps does not look at it.
int StepStopSound() {
  ShutdownSound();
  return 1;
}
int StepStopRenderWorkers() {
  StopRenderWorkers();
  return 1;
}
int StepStopThreads() { return StopAllThreads(); }

int StepShutdownPresenter() {
  ShutdownPresenter();
  return 1;
}
int StepReleaseWindows() {
  ReleaseWindows();
  return 1;
}
int StepReleaseControlBar() {
  ReleaseControlBar();
  return 1;
}
int StepReleaseBacklog() {
  ReleaseBacklog();
  return 1;
}
int StepShutdownEngine() { return ShutdownEngine(); }
int StepReleaseDevice() {
  // A thread that would not stop may still draw through the device: the process end takes it.
  if (CountAbandonedThreads() == 0) ReleaseDirect3DDevice();
  return 1;
}

// InitEngine has to stay first: it resets gSystem, which would wipe what later steps store there,
// such as the texts of ReadSystemInfo. StateStart is set last and is what makes RunMainLoop call
// StartGame.
const StartupStep kStartupChain[kStartupChainLength] = {
    {"InitEngine", StepInitEngine},         {"LuminanceTables", StepLuminanceTables},
    {"LoadControlBar", StepControlBar},     {"InitWindowPump", StepWindowPump},
    {"SetUpWindows", StepWindows},          {"CreateDirect3DDevice", StepDevice},
    {"InitPresenter", StepPresenter},       {"ReadSystemInfo", StepSystemInfo},
    {"InitGlyphCache", StepGlyphCache},     {"InitBacklog", StepBacklog},
    {"SetEngineState", StepStateStart},
};
// Runs for the first game and again at a restart. InitThreadsAndLocks is also called by
// InitEngine, so it runs twice before the first game and must bear being repeated.
const StartupStep kGameStartSteps[kGameStartLength] = {
    {"LoadSystemIni", StepSystemIni},         {"InitThreadsAndLocks", StepLocks},
    {"InitRenderWorkers", StepRenderWorkers}, {"InitSound", StepSound},
    {"LoadTextSettings", StepTextSettings},   {"StartObjectSystem", StepObjectSystem},
    {"StartScriptVM", StepScriptVM},
};
// Used both by a restart and by the final shutdown. StopAllThreads closes the sequence, and the
// teardown, which asks CountAbandonedThreads, has to come after it.
const StartupStep kStopSequence[kStopSequenceLength] = {
    {"StopObjectSystem", StepStopObjects},    {"StopScriptVM", StepStopScripts},
    {"ShutdownSound", StepStopSound},         {"StopRenderWorkers", StepStopRenderWorkers},
    {"StopAllThreads", StepStopThreads},
};
// ShutdownEngine releases the wait icon sprites before the last step lets the device go.
const StartupStep kTeardownSteps[kTeardownLength] = {
    {"ShutdownPresenter", StepShutdownPresenter}, {"ReleaseWindows", StepReleaseWindows},
    {"ReleaseControlBar", StepReleaseControlBar}, {"ReleaseBacklog", StepReleaseBacklog},
    {"ShutdownEngine", StepShutdownEngine},       {"ReleaseDirect3DDevice", StepReleaseDevice},
};

// Stops at the first step that returns 0 and leaves the earlier ones in place; undoing them is
// left to ShutdownApplication.
int RunSteps(const StartupStep* steps, int count) {
  for (int i = 0; i < count; ++i) {
    if (!steps[i].run()) return 0;
  }
  return 1;
}

// Ignores the results, so one failing step does not keep the later ones from running.
void RunAllSteps(const StartupStep* steps, int count) {
  for (int i = 0; i < count; ++i) steps[i].run();
}

// Releases each sprite of the three click-wait icon lists through its own release operation.
void ReleaseWaitIcons(WaitIcons* icons) {
  // Each list is an array of sprite pointers ended by a null, and a null list is skipped. The
  // release operation gets the address of the array slot, and the loop advances by slot, so it
  // still works when the slot is cleared.
  for (Sprite** list : {icons->line, icons->page, icons->autoIcon}) {
    for (Sprite** entry = list; entry && *entry; ++entry) {
      if ((*entry)->release) (*entry)->release(entry);
    }
  }
}

// A second start knocked: bring the running game's window to the front (on the main thread).
void OnRaiseRequest() { plat::PostMessage(plat::kMainWindow, MsgRaiseWindow, 0, 0); }

// Removes every '?' (the diagnostics texts carry them for characters they could not convert).
void RemoveQuestionMarks(char* text) {
  // The write position never gets ahead of the read position, so the text is packed in place:
  // "a?b?" becomes "ab". Comparing single bytes is enough in Shift-JIS, whose trail bytes start at
  // 0x40, just above '?' (0x3F).
  char* out = text;
  for (const char* p = text; *p; ++p) {
    if (*p != '?') *out++ = *p;
  }
  *out = '\0';
}

}  // namespace

StartupStep gStartupChain[kStartupChainLength];
StartupStep gGameStartSteps[kGameStartLength];
StartupStep gStopSequence[kStopSequenceLength];
StartupStep gTeardownSteps[kTeardownLength];

void RestoreStartupTables() {
  // The byte count comes from the target, so both tables of a pair must keep the same length
  // constant.
  std::memcpy(gStartupChain, kStartupChain, sizeof gStartupChain);
  std::memcpy(gGameStartSteps, kGameStartSteps, sizeof gGameStartSteps);
  std::memcpy(gStopSequence, kStopSequence, sizeof gStopSequence);
  std::memcpy(gTeardownSteps, kTeardownSteps, sizeof gTeardownSteps);
}

namespace {
// The tables hold the real steps from the start.
const bool gTablesReady = (RestoreStartupTables(), true);
}  // namespace

int WinMain() {
  int exitCode = 0;
  // A failed start-up skips the main loop but not the shutdown below.
  if (!InitApplication()) {
    exitCode = 1;
  } else if (RunMainLoop() == 1) {
    exitCode = 1;
  }
  ShutdownApplication();
  return exitCode;
}

int InitApplication() { return RunSteps(gStartupChain, kStartupChainLength); }

int InitEngine() {
  // The flag becomes 1 only at the end of this function, so a second call after success changes
  // nothing, while a call after a failure starts over.
  if (gSystem.SystemBlockFlag.load() == 1) return 1;
  InstallStringTable();
  // Must precede the stores to gSystem below; run later, it would clear OsVersionCode and
  // RenderWorkerCount again.
  ResetSystemBlock();
  if (!CheckCpuFeatures()) return 0;
  ReleasePreloaded(nullptr);
  InstallPreloadImageOps();
  if (!ScanArchives()) return 0;
  if (!EnsureSingleInstance(&gSystem)) return 0;
  if (!InitThreadsAndLocks()) return 0;
  gSystem.OsVersionCode = GetOsVersionCode();
  gSystem.QuitFlag = 0;
  if (!CreateEngineEvents()) return 0;
  gMade.eventsMade = true;
  const unsigned processors = plat::ProcessorCount();
  // At most two workers: 8 processors give 2, 1 gives 1.
  gSystem.RenderWorkerCount = processors < 2 ? processors : 2;
  InitCursorState(&gCursorState);
  LoadWaitIcons(&gWaitIcons);
  // Set last, because ShutdownEngine takes this flag as the sign that the wait icons were loaded.
  gSystem.SystemBlockFlag = 1;
  return 1;
}

int RunMainLoop() {
  // A quit requested before the loop begins ends the program without starting a game.
  if (gSystem.QuitFlag.load()) return 0;
  for (;;) {
    // Read once per pass, so both tests see the same value; a state set by StartGame or by a
    // message handler is acted on in the next pass.
    const uint32_t state = gSystem.EngineState.load();
    if (state == StateStart) {
      if (!StartGame()) return 1;
    } else if (state == StateLoadRequested) {
      RunLoadScreen();
    }
    ProcessOneMessage();
    RestoreLostDevice();
    if (gSystem.QuitFlag.load()) return 0;
  }
}

int StartGame() {
  // Tells a restart from a first start. Only the exact values 256 and 400 count as a game to stop;
  // the 0 that ResetSystemBlock leaves skips the stop sequence.
  const uint32_t previous = gSystem.PreviousEngineState.load();
  if (previous == StateRunning || previous == StateSystemScreen) {
    // The main thread is busy in the stop steps and does not get back to the message loop
    // meanwhile, so sends are refused for just this stretch and accepted again before the new game
    // starts.
    plat::RefuseSends(true);
    RunAllSteps(gStopSequence, kStopSequenceLength);
    plat::RefuseSends(false);
  }
  if (!RunSteps(gGameStartSteps, kGameStartLength)) return 0;
  // Reached only when every start step succeeded; after a failure RunMainLoop returns 1 and the
  // program shuts down.
  SetEngineState(StateRunning);
  return 1;
}

int ShutdownApplication() {
  // Pending sends from script threads are answered before anything waits for those threads.
  plat::CloseMessageQueue();
  // Threads are stopped before the teardown takes away the windows, events and device they may be
  // using.
  RunAllSteps(gStopSequence, kStopSequenceLength);
  RunAllSteps(gTeardownSteps, kTeardownLength);
  return 0;
}

int ShutdownEngine() {
  // Read before the flag is cleared, since it decides further down whether there are wait icons to
  // release.
  const bool wasReady = gSystem.SystemBlockFlag.load() != 0;
  if (wasReady || gMade.eventsMade) RequestQuit();
  gSystem.SystemBlockFlag = 0;
  // Comes before the check for abandoned threads, so the lock is given back even when the rest is
  // left alone. Nulling the pointer keeps a second call from releasing it again.
  if (gSystem.SingleInstanceLock) {
    plat::ReleaseInstanceLock(static_cast<plat::InstanceLock*>(gSystem.SingleInstanceLock));
    gSystem.SingleInstanceLock = nullptr;
  }
  // A thread that would not stop may still touch the events, the icons, the archives and the
  // preloaded files: leave them to the end of the process (main ends it at once) instead.
  if (CountAbandonedThreads() > 0) return 1;
  if (wasReady) ReleaseWaitIcons(&gWaitIcons);
  if (gMade.eventsMade) {
    DestroyEngineEvents();
    gMade.eventsMade = false;
  }
  ReleasePreloaded(nullptr);
  ReleaseArchives();
  return 1;
}

int CheckCpuFeatures() {
  // The warning's texts come from the string table, which start-up installs first.
  if (plat::CpuHasMmxAndSse()) return 1;
  char caption[512];
  char text[512];
  LoadStringText(103, caption, sizeof caption);
  LoadStringText(122, text, sizeof text);
  const int answer = plat::ShowMessageBox(text, caption, plat::BoxButtons::YesNo, plat::BoxIcon::Warning);
  // Only Yes stops the start-up; any other answer carries on without the processor features.
  return answer == plat::kBoxYes ? 0 : 1;
}

int EnsureSingleInstance(SystemBlock* system) {
  bool otherRunning = false;
  plat::InstanceLock* lock = plat::AcquireInstanceLock(kSingleInstanceName, OnRaiseRequest, &otherRunning);
  if (!lock) return 0;
  // The block holds the lock from here until ShutdownEngine releases it.
  system->SingleInstanceLock = lock;
  return 1;
}

uint32_t GetOsVersionCode() { return 0xFFFF; }

int ReadSystemInfo() {
  const plat::SystemInfoTexts info = plat::ReadSystemInfoTexts();
  CopyTextField(gSystem.SysInfoOs, info.os.c_str());
  CopyTextField(gSystem.SysInfoCpu, info.cpu.c_str());
  CopyTextField(gSystem.SysInfoMemory, info.memory.c_str());
  CopyTextField(gSystem.SysInfoDirectX, info.directX.c_str());
  CopyTextField(gSystem.SysInfoVideo, info.video.c_str());
  // Works on the copies in gSystem, so it has to follow the CopyTextField calls.
  RemoveQuestionMarks(gSystem.SysInfoOs);
  RemoveQuestionMarks(gSystem.SysInfoCpu);
  RemoveQuestionMarks(gSystem.SysInfoDirectX);
  RemoveQuestionMarks(gSystem.SysInfoVideo);
  return 1;
}
