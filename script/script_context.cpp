#include "script/script_context.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/archive.h"
#include "foundation/bounded_text.h"
#include "foundation/memory_block.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "platform/event.h"
#include "platform/random.h"
#include "scene/object_tree.h"
#include "scene/scene_lock.h"
#include "script/block_scanner.h"

ScriptEngineArea gScriptEngineArea;

namespace {

// Serial ids of contexts and frames: one counter for both, so an id names one record of a run.
std::atomic<uint32_t> gNextSerialId{0};
// Load order of script files across all contexts.
std::atomic<uint32_t> gNextLoadTime{0};

uint32_t NextNonZero(std::atomic<uint32_t>& counter) {
  uint32_t id = counter.fetch_add(1) + 1;
  while (id == 0) id = counter.fetch_add(1) + 1;  // after a wrap, 0 still means "none"
  return id;
}

// The generator the namespace ids are drawn from, private so that drawing never disturbs the
// script's own random numbers.
std::mutex gNamespaceMutex;
uint32_t gNamespaceSeed = 0;
bool gNamespaceSeeded = false;

int DrawNamespaceId() {
  gNamespaceSeed = gNamespaceSeed * 214013u + 2531011u;
  return static_cast<int>((gNamespaceSeed >> 16) & 0x7FFF);
}

constexpr int kNamespaceIdCount = 32768;
constexpr int kMaxHandOverSteps = 4096;
constexpr int kNamespaceDraws = 64;

ScriptFrame* LastFrame(ScriptFrame* root) {
  while (root->next) root = root->next;
  return root;
}

void CloseFrame(ScriptFrame* frame) {
  FreeMarkupRecords(frame);
  plat::DestroyEvent(frame->event);
  frame->event = nullptr;
}

bool NormalisedName(const char* name, char (&out)[kFilePathSize]) {
  if (!name || !*name || std::strlen(name) >= sizeof out) return false;
  CopyTextField(out, name);
  NormaliseArchivePath(out);
  return true;
}

// Opens and loads path into the first free slot, terminated behind the text. The slot, or -1
// (the slot is left free).
int LoadTextIntoFreeSlot(ScriptContext* context, const char* path) {
  const int slot = FindFreeFileSlot(context);
  if (slot < 0) return -1;
  FileObject* file = &context->files[slot];
  if (!OpenFile(file, path)) return -1;
  if (!file->load(file) || !file->buffer || file->size == 0) {
    if (file->release) file->release(file);
    *file = FileObject{};
    return -1;
  }
  file->close(file);
  // Every load buffer has slack behind the data; the scanner runs up to this NUL.
  file->buffer[file->size] = 0;
  context->loadTimes[slot] = NextNonZero(gNextLoadTime);
  return slot;
}

// Removes every heap frame of the slot from the context's list (the root frame is cleared
// when it belongs to the slot) and releases the file.
void DropFileSlot(ScriptContext* context, int slot) {
  ScriptFrame* frame = context->rootFrame.next;
  while (frame) {
    ScriptFrame* next = frame->next;
    if (frame->fileSlot == slot) {
      if (frame->previous) frame->previous->next = frame->next;
      if (frame->next) frame->next->previous = frame->previous;
      CloseFrame(frame);
      delete frame;
    }
    frame = next;
  }
  // The root frame is never freed: it is cleared and keeps its place at the list's head.
  ScriptFrame* root = &context->rootFrame;
  if (root->inUse && root->fileSlot == slot) {
    ScriptFrame* rest = root->next;
    CloseFrame(root);
    ResetFrame(root);
    root->next = rest;
  }
  FileObject* file = &context->files[slot];
  if (file->release) file->release(file);
  *file = FileObject{};
  context->included[slot] = 0;
  context->loadTimes[slot] = 0;
}

// The load of one file into a slot with its scans; a scan failure drops what the file made.
int LoadAndScan(ScriptContext* context, const char* path, bool withIncludes) {
  const int slot = LoadTextIntoFreeSlot(context, path);
  if (slot < 0) return -1;
  char* text = reinterpret_cast<char*>(context->files[slot].buffer);
  if (!ScanBlocks(context, slot, text) || (withIncludes && !ScanIncludes(context, text))) {
    DropFileSlot(context, slot);
    return -1;
  }
  return slot;
}

}  // namespace

ScriptContext* CurrentChainHead() {
  return gSystem.EngineState.load() == StateSystemScreen ? &gScriptEngineArea.IntrudeScriptContext
                                                          : &gScriptEngineArea.MainScriptContext;
}

bool IsFixedContext(const ScriptContext* context) {
  return context == &gScriptEngineArea.MainScriptContext || context == &gScriptEngineArea.IntrudeScriptContext;
}

void ResetFrame(ScriptFrame* frame) {
  if (!frame) return;
  frame->~ScriptFrame();
  new (frame) ScriptFrame();
}

void ResetContext(ScriptContext* context) {
  if (!context) return;
  context->~ScriptContext();
  new (context) ScriptContext();
}

ScriptContext* AllocContext(ScriptContext* previous) {
  if (!previous) return nullptr;
  ScriptContext* context = nullptr;
  if (previous == CurrentChainHead() && !previous->inUse) {
    context = previous;
    ResetContext(context);
  } else {
    context = new (std::nothrow) ScriptContext();
    if (!context) return nullptr;
    // A context is appended at the chain's end whatever was behind previous.
    ScriptContext* after = previous->next;
    context->previous = previous;
    context->next = after;
    if (after) after->previous = context;
    previous->next = context;
  }
  context->inUse = 1;
  context->serialId = NextNonZero(gNextSerialId);
  context->event = plat::CreateEvent(true);
  return context;
}

ScriptContext* AllocStandaloneContext() {
  ScriptContext* context = new (std::nothrow) ScriptContext();
  if (!context) return nullptr;
  context->inUse = 1;
  context->serialId = NextNonZero(gNextSerialId);
  return context;
}

ScriptFrame* AllocFrame(ScriptContext* context) {
  if (!context) return nullptr;
  ScriptFrame* frame = nullptr;
  if (!context->rootFrame.inUse) {
    frame = &context->rootFrame;
    // The root keeps its place in the list; only its content is new.
    ScriptFrame* next = frame->next;
    ResetFrame(frame);
    frame->next = next;
  } else {
    frame = new (std::nothrow) ScriptFrame();
    if (!frame) return nullptr;
    ScriptFrame* last = LastFrame(&context->rootFrame);
    last->next = frame;
    frame->previous = last;
  }
  frame->inUse = 1;
  frame->serialId = NextNonZero(gNextSerialId);
  frame->event = plat::CreateEvent(true);
  return frame;
}

void FreeFrames(ScriptFrame* rootFrame) {
  if (!rootFrame) return;
  ScriptFrame* frame = rootFrame->next;
  while (frame) {
    ScriptFrame* next = frame->next;
    CloseFrame(frame);
    delete frame;
    frame = next;
  }
  CloseFrame(rootFrame);
  rootFrame->next = nullptr;
}

void FreeContext(ScriptContext* context) {
  if (!context) return;
  plat::SetEvent(context->event);
  if (context->thread) {
    RemoveThread(context->thread);
    context->thread = kNoThread;
  }
  if (context->namespaceId != -1) RemoveNamespace(context->namespaceId);
  FreeFrames(&context->rootFrame);
  for (FileObject& file : context->files) {
    if (file.buffer && file.release) file.release(&file);
  }
  plat::DestroyEvent(context->event);
  context->event = nullptr;
  if (context->previous) context->previous->next = context->next;
  if (context->next) context->next->previous = context->previous;
  const bool fixed = IsFixedContext(context);
  ResetContext(context);
  if (!fixed) delete context;
}

ScriptContext* LastContext() {
  ScriptContext* context = CurrentChainHead();
  while (context->next) context = context->next;
  return context;
}

ScriptContext* FindContextOfFrame(const ScriptFrame* frame) {
  if (!frame) return nullptr;
  for (ScriptContext* c = CurrentChainHead(); c; c = c->next) {
    for (const ScriptFrame* f = &c->rootFrame; f; f = f->next) {
      if (f == frame) return c;
    }
  }
  return nullptr;
}

ScriptContext* GetFrameContext(const ScriptFrame* frame) { return FindContextOfFrame(frame); }

ScriptContext* FindContextByNamespace(int32_t namespaceId) {
  for (ScriptContext* c = CurrentChainHead(); c; c = c->next) {
    if (!c->inUse || c->namespaceId != namespaceId) continue;
    if (c->running.load()) return c;
    ScriptContext* last = c;
    // Bounded, so that a hand-over cycle cannot hold the caller.
    int steps = 0;
    for (ScriptContext* h = c->handOver; h && steps < kMaxHandOverSteps; h = h->handOver, ++steps) {
      if (h->running.load()) return h;
      last = h;
    }
    return last;
  }
  return nullptr;
}

ScriptContext* FindContextBySavedNamespace(int32_t savedNamespaceId) {
  for (ScriptContext* c = CurrentChainHead(); c; c = c->next) {
    if (c->inUse && c->savedNamespaceId == savedNamespaceId) return c;
  }
  return nullptr;
}

ScriptFrame* FindFrameBySavedId(uint32_t savedId) {
  for (ScriptContext* c = CurrentChainHead(); c; c = c->next) {
    for (ScriptFrame* f = &c->rootFrame; f; f = f->next) {
      if (f->inUse && f->savedFrameId == savedId) return f;
    }
  }
  return nullptr;
}

int FindFreeFileSlot(const ScriptContext* context) {
  if (!context) return -1;
  for (int i = 0; i < kScriptFileSlots; ++i) {
    if (!context->files[i].buffer) return i;
  }
  return -1;
}

int FindFileSlot(const ScriptContext* context, const char* name) {
  char wanted[kFilePathSize];
  if (!context || !NormalisedName(name, wanted)) return -1;
  for (int i = 0; i < kScriptFileSlots; ++i) {
    const FileObject& file = context->files[i];
    char stored[kFilePathSize];
    if (file.buffer && NormalisedName(file.path, stored) && StrEqual(stored, wanted)) return i;
  }
  return -1;
}

int BuildScriptPath(const char* name, char* out, size_t capacity) {
  if (!name || !*name || !out || capacity == 0) return 0;
  out[0] = '\0';
  constexpr size_t kPrefixLength = 5;  // "file:"
  if (std::strncmp(name, "file:", kPrefixLength) == 0 && name[kPrefixLength]) {
    const char* rest = name + kPrefixLength;
    if (std::strlen(rest) >= capacity || std::strlen(rest) >= kFilePathSize) return 0;
    std::memcpy(out, rest, std::strlen(rest) + 1);
    return 1;
  }
  char prefix[ScriptNameSize];
  GetResourcePathPrefix(prefix, sizeof prefix);
  const size_t p = std::strlen(prefix);
  const size_t n = std::strlen(name);
  // A path that does not fit is refused rather than cut into another file's name.
  if (p + n >= capacity || p + n >= kFilePathSize) return 0;
  std::memcpy(out, prefix, p);
  std::memcpy(out + p, name, n + 1);
  return 1;
}

ScriptContext* LoadScript(const char* fileName, const char* label, ScriptContext* returnContext) {
  char path[kFilePathSize];
  if (!BuildScriptPath(fileName, path, sizeof path)) return nullptr;
  LockGuard scriptLoadLock(ScriptLoadLock);
  if (!scriptLoadLock.owns()) return nullptr;
  ScriptContext* context = AllocContext(LastContext());
  if (!context) return nullptr;
  bool ok = FindFileSlot(context, path) >= 0 || LoadAndScan(context, path, true) >= 0;
  if (ok) {
    context->returnContext = returnContext;
    ScriptFrame* start = nullptr;
    if (label && *label) {
      for (ScriptFrame* f = &context->rootFrame; f && !start; f = f->next) {
        if (f->inUse && (f->kind == BlockChapter || f->kind == BlockScene) && StrEqual(f->name, label)) start = f;
      }
    } else if (context->rootFrame.inUse) {
      start = &context->rootFrame;
    }
    context->currentFrame = start;
    ok = start && AssignNamespace(context);
  }
  if (!ok) {
    FreeContext(context);
    return nullptr;
  }
  return context;
}

int LoadIncludeFile(const char* fileName, ScriptContext* context) {
  char path[kFilePathSize];
  if (!context || !BuildScriptPath(fileName, path, sizeof path)) return -1;
  LockGuard scriptLoadLock(ScriptLoadLock);
  if (!scriptLoadLock.owns()) return -1;
  const int loaded = FindFileSlot(context, path);
  if (loaded >= 0) return loaded;
  return LoadAndScan(context, path, true);
}

int LoadScriptBlocks(const char* fileName, ScriptContext* context) {
  char path[kFilePathSize];
  if (!context || !BuildScriptPath(fileName, path, sizeof path)) return -1;
  LockGuard scriptLoadLock(ScriptLoadLock);
  if (!scriptLoadLock.owns()) return -1;
  return LoadAndScan(context, path, false);
}

int ReloadScriptFile(const FileObject* saved, ScriptContext* context) {
  if (!saved || !context || !saved->buffer || saved->size == 0) return -1;
  LockGuard scriptLoadLock(ScriptLoadLock);
  if (!scriptLoadLock.owns()) return -1;
  const int loaded = FindFileSlot(context, saved->path);
  if (loaded >= 0) return loaded;
  const int slot = FindFreeFileSlot(context);
  if (slot < 0) return -1;
  FileObject* file = &context->files[slot];
  if (!OpenFile(file, saved->path)) return -1;
  // The saved text is used as it was saved; the file on disk may have changed since.
  file->buffer = static_cast<uint8_t*>(AllocBlock(size_t{saved->size} + 1));
  if (!file->buffer) {
    file->release(file);
    *file = FileObject{};
    return -1;
  }
  std::memcpy(file->buffer, saved->buffer, saved->size);
  file->size = saved->size;
  file->close(file);  // a backend that opened a stream for the name lets it go
  context->loadTimes[slot] = NextNonZero(gNextLoadTime);
  if (!ScanBlocks(context, slot, reinterpret_cast<char*>(file->buffer))) {
    DropFileSlot(context, slot);
    return -1;
  }
  return slot;
}

void UnloadReturnedFile(ScriptFrame* frame, ScriptContext* context) {
  if (!frame || !context) return;
  if (frame->kind != BlockScene && frame->kind != BlockCut) return;
  const int slot = frame->fileSlot;
  if (slot < 0 || slot >= kScriptFileSlots || context->included[slot]) return;
  if (!context->files[slot].buffer) return;
  // The root frame is never freed, so a file it points into stays loaded.
  if (context->rootFrame.inUse && context->rootFrame.fileSlot == slot) return;
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (f->inUse && f->fileSlot == slot && f->state.load() != 0) return;
  }
  DropFileSlot(context, slot);
}

int AssignNamespace(ScriptContext* context) {
  if (!context) return 0;
  std::lock_guard<std::mutex> guard(gNamespaceMutex);
  // Under SceneLock the ids in use stay as read until the chosen one is made; one walk of the
  // namespace list reads them all, so a search over a nearly full range stays linear.
  SceneLockScope scene;
  if (!scene.held()) return 0;
  std::vector<bool> taken(kNamespaceIdCount, false);
  for (const ObjectNamespace* ns = &NamespaceList; ns; ns = ns->next) {
    if (ns->id >= 0 && ns->id < kNamespaceIdCount) taken[ns->id] = true;
  }
  if (!gNamespaceSeeded) {
    gNamespaceSeed = static_cast<uint32_t>(plat::TimeSeconds()) + context->serialId;
    gNamespaceSeeded = true;
  }
  int id = -1;
  for (int i = 0; i < kNamespaceDraws && id < 0; ++i) {
    const int drawn = DrawNamespaceId();
    if (!taken[drawn]) id = drawn;
  }
  // Nearly every id taken: the first free one from a drawn start, so the search ends.
  if (id < 0) {
    const int start = DrawNamespaceId();
    for (int i = 0; i < kNamespaceIdCount && id < 0; ++i) {
      const int candidate = (start + i) % kNamespaceIdCount;
      if (!taken[candidate]) id = candidate;
    }
  }
  if (id < 0 || !CreateNamespace(id)) return 0;
  context->namespaceId = id;
  return 1;
}
