// Script contexts and frames: a running script is a chain of ScriptContext records. A context
// owns up to 512 loaded script files (slot 0 is its main file), one ScriptFrame per block of
// those files and one object namespace. The normal chain begins with the fixed
// MainScriptContext, the chain of intruding scripts (engine state 400) with the fixed
// IntrudeScriptContext; further contexts are heap records appended behind them.
//
// Threads and locks: ScriptLoadLock serialises every load of a script file (LoadScript,
// LoadIncludeFile, ReloadScriptFile) and so every scan. Otherwise a context and its frames are
// touched by their chain's thread, by routine threads that run frames of the same context, by
// the command handlers on those threads, and by the load screen while the scripts are
// stopped. The words that other threads change while a frame runs (the frame state, set by
// requests; the finished flag; the running flag) are atomics.
//
// Identities: every context and frame gets a non-zero 32-bit serial id when it is allocated;
// ids are never reused during a run, so files record ids, never pointers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/file_object.h"
#include "foundation/locks.h"

namespace plat {
struct Event;
}
struct MarkupRecord;

constexpr int kScriptFileSlots = 512;
constexpr int kSkipRegionCount = 512;
constexpr int kFrameParameterCount = 16;
constexpr int kLoopLevels = 8;  // while and select stacks
constexpr int kFrameTextSlots = 16;
constexpr size_t kFrameTextSlotSize = 2048;
constexpr size_t kBlockNameSize = 256;
constexpr size_t kParameterNameSize = 64;
constexpr size_t kParameterValueSize = 128;

// Block kinds (the frame's kind field).
constexpr uint32_t BlockChapter = 1;
constexpr uint32_t BlockScene = 2;
constexpr uint32_t BlockCut = 4;
constexpr uint32_t BlockFunction = 8;
constexpr uint32_t BlockAnonymous = 10;

// Parameter kinds.
constexpr uint32_t ParameterText = 1;
constexpr uint32_t ParameterNumber = 2;

// Run modes.
constexpr uint32_t RunModeNormal = 1;
constexpr uint32_t RunModeNamedRoutine = 2;

struct FrameParameter {
  uint32_t kind = 0;  // ParameterText or ParameterNumber
  char name[kParameterNameSize] = {};
  char value[kParameterValueSize] = {};
};

// One block of a loaded script. Text positions point into the text of the context's file in
// fileSlot, which stays loaded for as long as the frame is in use.
struct ScriptFrame {
  uint32_t inUse = 0;
  std::atomic<uint32_t> state{0};  // the frame state; requests set it from other threads
  uint32_t objectsFlag = 1;        // 1: the block's objects go when it ends
  uint32_t reserved = 0;           // cleared at the end of every step
  uint32_t buttonHeld = 0;         // recorded by select
  uint32_t inputCode = 0;          // recorded by select
  uint32_t runMode = RunModeNormal;
  uint32_t kind = 0;               // BlockChapter ... BlockAnonymous
  int32_t fileSlot = 0;
  ThreadHandle thread = kNoThread;  // a routine's thread; none for none
  plat::Event* event = nullptr;    // manual-reset; wakes waits on the frame
  std::atomic<uint32_t> finished{0};  // set by a routine thread when it ends
  uint32_t intrudeMarker = 0;      // 1 on the frame that runs the intruding chain
  char name[kBlockNameSize] = {};
  char scope[kBlockNameSize] = {};  // the object-name scope; empty for none
  // The index of the last parameter (0 for an empty list as for one parameter): users walk
  // the indices 0 up to and including it.
  uint32_t parameterCount = 0;
  FrameParameter parameters[kFrameParameterCount];
  char* bodyStart = nullptr;   // the byte behind the opening brace
  char* beginPoint = nullptr;  // where the block starts running
  char* bodyEnd = nullptr;     // the byte before the closing brace
  char* cursor = nullptr;
  char* resumePoint = nullptr;
  char* whileStarts[kLoopLevels] = {};
  char* whileEnds[kLoopLevels] = {};
  uint32_t whileReserved[2] = {};
  char* selectStarts[kLoopLevels] = {};
  char* selectEnds[kLoopLevels] = {};
  // Regions of the body the interpreter jumps over: nested blocks first, then text sections.
  // Entry i: at skipStarts[i] the cursor moves to skipContinues[i]; the first null start ends
  // every search.
  char* skipStarts[kSkipRegionCount] = {};
  char* skipContinues[kSkipRegionCount] = {};
  uint32_t reserved2 = 0;
  uint32_t savedFrameId = 0;  // identities read from a script state file
  uint32_t savedCalleeId = 0;
  uint32_t savedReturnId = 0;
  MarkupRecord* markups = nullptr;  // the records of the text sections, in text order
  int32_t cursorX = -1;             // the pointer position recorded by select; -1 invalid
  int32_t cursorY = -1;
  uint32_t reserved3 = 0;
  ScriptFrame* callee = nullptr;       // the frame to run next
  ScriptFrame* returnFrame = nullptr;  // the frame to resume when this one ends
  ScriptFrame* next = nullptr;         // the context's frame list
  ScriptFrame* previous = nullptr;
  uint8_t whileLevel = 0;
  uint8_t selectLevel = 0;
  uint8_t caseTaken[kLoopLevels] = {};
  char textSlots[kFrameTextSlots][kFrameTextSlotSize] = {};
  uint32_t serialId = 0;  // non-zero once allocated, never reused
};

struct ScriptContext {
  uint32_t inUse = 0;
  std::atomic<uint32_t> running{0};  // the chain's thread runs this context
  uint32_t flagWord = 0;             // first intruding context: its thread keeps COM
  uint32_t chainState = 0;           // the engine state this chain runs under (256 or 400)
  ThreadHandle thread = kNoThread;    // the chain's script thread; none when it has none
  plat::Event* event = nullptr;      // manual-reset; signalled at allocation and when freed
  int32_t namespaceId = -1;
  int32_t savedNamespaceId = -1;
  uint32_t savedIdentity = 0;  // identities read from a script state file
  uint32_t savedCurrentFrameId = 0;
  uint32_t savedHandOverId = 0;
  uint32_t savedReturnId = 0;
  uint32_t included[kScriptFileSlots] = {};  // 1: the slot was loaded by "#include"
  // Load order of the slots: a per-process counter, distinct for every load and never 0. The
  // script state file orders the files by it.
  uint32_t loadTimes[kScriptFileSlots] = {};
  FileObject files[kScriptFileSlots] = {};  // a slot is free while its buffer is null
  ScriptFrame rootFrame;                    // the first frame of the frame list
  ScriptFrame* currentFrame = nullptr;
  ScriptContext* handOver = nullptr;       // set by call_chapter
  ScriptContext* returnContext = nullptr;  // where control returns when this context ends
  ScriptContext* next = nullptr;           // the chain
  ScriptContext* previous = nullptr;
  uint32_t serialId = 0;  // non-zero once allocated, never reused
};

// The script engine's fixed records.
struct ScriptEngineArea {
  std::atomic<uint32_t> ScriptEngineReady{0};
  plat::Event* ScriptWakeEvent = nullptr;
  uint32_t reserved = 0;
  ScriptContext MainScriptContext;
  ScriptContext IntrudeScriptContext;
};
extern ScriptEngineArea gScriptEngineArea;

// The first context of the current chain: IntrudeScriptContext while the engine state is
// 400, MainScriptContext otherwise.
ScriptContext* CurrentChainHead();
// 1 for the two fixed contexts.
bool IsFixedContext(const ScriptContext* context);

// --- Allocation -------------------------------------------------------------------------

// A context behind previous: the fixed first context of the current chain itself when
// previous is that one and it is not in use, else a zeroed heap context linked behind
// previous. Reset, marked in use, given a new serial id and a new manual-reset event
// (signalled). Null for a null previous.
ScriptContext* AllocContext(ScriptContext* previous);
// The root frame when it is not in use, else a heap frame appended to the frame list. Reset,
// marked in use, given a new serial id and a new manual-reset event (signalled). Null for a
// null context.
ScriptFrame* AllocFrame(ScriptContext* context);
// Clear the whole record (files, frames and links are dropped, not released); namespace id -1.
void ResetContext(ScriptContext* context);
void ResetFrame(ScriptFrame* frame);
// Signals the event, removes the thread from the registry and the namespace from the scene,
// frees the frames, releases every file, closes the event, unlinks the context, resets it and
// frees it unless it is fixed. Also for a standalone context that was never linked.
void FreeContext(ScriptContext* context);
// Frees the markup records and closes the event of every frame of the list; the heap frames
// are freed, the root frame is cleared with its context.
void FreeFrames(ScriptFrame* rootFrame);

// A context made for one scan and never linked into a chain (no event, no namespace); free it
// with FreeContext. Null when memory runs out.
ScriptContext* AllocStandaloneContext();

// --- Lookups ------------------------------------------------------------------------------

ScriptContext* LastContext();
// The context of the current chain whose frame list holds the frame, or null.
ScriptContext* FindContextOfFrame(const ScriptFrame* frame);
ScriptContext* GetFrameContext(const ScriptFrame* frame);
// The context of the current chain with that namespace id; when it does not run, the first
// running context along its hand-over links (the last one when none runs). Null for none.
ScriptContext* FindContextByNamespace(int32_t namespaceId);
ScriptContext* FindContextBySavedNamespace(int32_t savedNamespaceId);
ScriptFrame* FindFrameBySavedId(uint32_t savedId);

// The first slot whose buffer is null, or -1.
int FindFreeFileSlot(const ScriptContext* context);
// The slot of a loaded file of that name, or -1. Names are compared in the archives'
// normalised form (either separator, ASCII letters in any case); name is not changed.
int FindFileSlot(const ScriptContext* context, const char* name);

// --- Loading ------------------------------------------------------------------------------

// The path of a script name: the text behind "file:" (when something follows it), else the
// resource path prefix followed by the name. 0 for a null or empty name or a path of 260
// bytes or more.
int BuildScriptPath(const char* name, char* out, size_t capacity);

// Loads a script into a new context behind the last one of the current chain and makes the
// chapter or scene block named label its current frame (no label: the first frame). Null
// when the name is empty, the file cannot be loaded or scanned, the label names no chapter
// or scene, or no namespace is left; the new context is then freed. ScriptLoadLock.
ScriptContext* LoadScript(const char* fileName, const char* label, ScriptContext* returnContext);
// Loads a file into the context (its blocks and its includes). The slot of the file, also
// when it was loaded already; -1 for an empty name, no free slot, a missing or empty file or
// a scan failure (the file's frames are then removed and its slot freed). ScriptLoadLock.
int LoadIncludeFile(const char* fileName, ScriptContext* context);
// Loads a saved text (saved->path, saved->buffer, saved->size) into the context and scans
// its blocks (no include scan): the slot, the slot of a file of that name already loaded, or
// -1. ScriptLoadLock.
int ReloadScriptFile(const FileObject* saved, ScriptContext* context);
// Loads a file into the context and scans its blocks only (no includes): the slot or -1. For
// a standalone context that looks up a block of a file no chain has loaded. ScriptLoadLock.
int LoadScriptBlocks(const char* fileName, ScriptContext* context);
// Run when a scene or cut frame returns: when no frame of its file still has a non-zero
// state and the file was not included, the file's heap frames are freed and the slot
// released. A file that the root frame points into stays.
void UnloadReturnedFile(ScriptFrame* frame, ScriptContext* context);
// Gives the context a namespace id (0..32767) that no namespace holds and creates that
// namespace. 1, or 0 when every id is taken or the namespace cannot be made.
int AssignNamespace(ScriptContext* context);
