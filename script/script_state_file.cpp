#include "script/script_state_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/file_object.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "script/block_scanner.h"
#include "script/interpreter.h"
#include "script/read_history.h"
#include "script/script_context.h"
#include "script/script_vm.h"

namespace {

constexpr uint8_t kMagic[4] = {'T', 'V', 'S', 'S'};
constexpr size_t kTerminatorSize = 4;  // the zero bytes behind paths, scopes and values
constexpr uint32_t kContextHeaderWords = 7;
// The least room a context block takes: 512 empty file records and its header. Bounds the
// context count before anything is built.
constexpr size_t kLeastContextBlockSize = kScriptFileSlots * 4 + kContextHeaderWords * 4;
constexpr int32_t kHighestNamespaceId = 32767;

// --- Writing ------------------------------------------------------------------------------

class BlockWriter {
 public:
  void U32(uint32_t value) {
    uint8_t bytes[4];
    PutU32(bytes, value);
    Bytes(bytes, sizeof bytes);
  }
  void Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  // A text field's text followed by four zero bytes, the first of which ends it.
  void Terminated(const char* field, size_t fieldSize) {
    char text[kFilePathSize];
    const size_t n = CopyTextBoundedN(text, std::min(sizeof text, fieldSize), field, fieldSize);
    Bytes(text, n);
    bytes_.insert(bytes_.end(), kTerminatorSize, 0);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

static_assert(kBlockNameSize <= kFilePathSize && kParameterValueSize <= kFilePathSize,
              "BlockWriter::Terminated copies through a path-sized buffer");

// The serial id of a frame of the context, 0 for none. A link that leaves the context (or
// points nowhere) is not followed: only the context's own list is compared against it.
uint32_t FrameIdentity(const ScriptContext* context, const ScriptFrame* target) {
  if (!target) return 0;
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (f == target) return f->serialId;
  }
  return 0;
}

uint32_t ContextIdentity(const std::vector<const ScriptContext*>& chain, const ScriptContext* target) {
  for (const ScriptContext* c : chain) {
    if (c == target) return c->serialId;
  }
  return 0;
}

// A position as an offset from the body start; 0 for none and for a position before it.
uint32_t BodyOffset(const ScriptFrame* frame, const char* position) {
  if (!position || !frame->bodyStart || position < frame->bodyStart) return 0;
  return static_cast<uint32_t>(position - frame->bodyStart);
}

void WriteFrame(BlockWriter& out, const ScriptContext* context, const ScriptFrame* frame) {
  out.Terminated(frame->scope, sizeof frame->scope);
  out.U32(frame->serialId);
  out.U32(frame->inUse);
  out.U32(frame->state.load());
  out.U32(frame->objectsFlag);
  out.U32(frame->reserved);
  out.U32(frame->kind);
  out.U32(frame->runMode);
  out.U32(frame->thread.serial);
  for (const FrameParameter& parameter : frame->parameters) {
    if (!parameter.value[0]) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    out.Terminated(parameter.value, sizeof parameter.value);
  }
  out.U32(BodyOffset(frame, frame->resumePoint));
  for (char* const* stack : {frame->whileStarts, frame->whileEnds, frame->selectStarts, frame->selectEnds}) {
    for (int i = 0; i < kLoopLevels; ++i) out.U32(BodyOffset(frame, stack[i]));
  }
  out.U32(frame->whileLevel);
  out.U32(frame->selectLevel);
  for (const uint8_t taken : frame->caseTaken) out.U32(taken);
  for (const char* slot : frame->textSlots) {
    char text[kFrameTextSlotSize];
    const size_t n = CopyTextBoundedN(text, sizeof text, slot, kFrameTextSlotSize);
    if (n == 0) {
      out.U32(0);
      continue;
    }
    out.U32(static_cast<uint32_t>(n + 1));
    out.Bytes(text, n + 1);
  }
  out.U32(FrameIdentity(context, frame->callee));
  out.U32(FrameIdentity(context, frame->returnFrame));
}

void WriteContext(BlockWriter& out, const ScriptContext* context, const std::vector<const ScriptContext*>& chain) {
  for (int slot = 0; slot < kScriptFileSlots; ++slot) {
    const FileObject& file = context->files[slot];
    if (!file.buffer) {
      out.U32(0);
      continue;
    }
    // Every load stamps its slot; 0 would read back as an empty slot.
    out.U32(context->loadTimes[slot] ? context->loadTimes[slot] : 1);
    out.Terminated(file.path, sizeof file.path);
    out.U32(file.size);
    out.Bytes(file.buffer, file.size);
  }
  out.U32(context->serialId);
  out.U32(static_cast<uint32_t>(context->namespaceId));
  out.U32(context->inUse);
  out.U32(context->running.load());
  out.U32(FrameIdentity(context, context->currentFrame));
  out.U32(ContextIdentity(chain, context->handOver));
  out.U32(ContextIdentity(chain, context->returnContext));
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) WriteFrame(out, context, f);
}

// --- Reading ------------------------------------------------------------------------------

// A text that four zero bytes follow (the first of them ends it), into dest of capacity
// bytes. False when the text does not end within capacity bytes or the zeros are missing.
bool ReadTerminated(ByteCursor& in, char* dest, size_t capacity) {
  const void* zero = std::memchr(in.current(), 0, std::min(in.remaining(), capacity));
  if (!zero) return false;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - in.current());
  std::memcpy(dest, in.current(), n);
  dest[n] = 0;
  in.Skip(n);
  uint8_t zeros[kTerminatorSize];
  return in.Read(zeros, sizeof zeros) && std::all_of(zeros, zeros + kTerminatorSize, [](uint8_t b) { return b == 0; });
}

struct SavedFile {
  uint32_t loadTime = 0;
  char path[kFilePathSize] = {};
  const uint8_t* text = nullptr;  // inside the block
  uint32_t size = 0;
};

// The loaded slots of a context block, in load order.
bool ReadFileRecords(ByteCursor& in, std::vector<SavedFile>* files) {
  for (int slot = 0; slot < kScriptFileSlots; ++slot) {
    SavedFile file;
    file.loadTime = in.U32();
    if (!in.ok()) return false;
    if (file.loadTime == 0) continue;
    if (!ReadTerminated(in, file.path, sizeof file.path) || !file.path[0]) return false;
    file.size = in.U32();
    if (!in.ok() || file.size == 0 || file.size > in.remaining()) return false;
    file.text = in.current();
    in.Skip(file.size);
    files->push_back(file);
  }
  std::stable_sort(files->begin(), files->end(),
                   [](const SavedFile& a, const SavedFile& b) { return a.loadTime < b.loadTime; });
  return true;
}

// Loads the saved texts into the context in load order (the earliest becomes the main file)
// and rescans them, which makes the frames again in the order they were saved in.
bool ReloadFiles(ScriptContext* context, const std::vector<SavedFile>& files) {
  for (const SavedFile& saved : files) {
    // Two records of one file would leave the second text unloaded and its frames missing.
    if (FindFileSlot(context, saved.path) >= 0) return false;
    FileObject file{};
    CopyTextField(file.path, saved.path);
    // Only read: the reload copies the text into a block of its own.
    file.buffer = const_cast<uint8_t*>(saved.text);
    file.size = saved.size;
    if (ReloadScriptFile(&file, context) < 0) return false;
  }
  return true;
}

// The included flags are not stored: a slot is included when a restored text of the context
// names it by "#include", so returning from it does not unload it.
void MarkIncludedFiles(ScriptContext* context) {
  for (int slot = 0; slot < kScriptFileSlots; ++slot) {
    FileObject& file = context->files[slot];
    if (!file.buffer) continue;
    ForEachIncludeName(reinterpret_cast<char*>(file.buffer), [context](const char* name) {
      char path[kFilePathSize];
      if (!BuildScriptPath(name, path, sizeof path)) return;
      const int included = FindFileSlot(context, path);
      if (included >= 0) context->included[included] = 1;
    });
  }
}

bool ReadContextHeader(ByteCursor& in, ScriptContext* context) {
  const uint32_t identity = in.U32();
  const int32_t namespaceId = in.I32();
  const uint32_t inUse = in.U32();
  const uint32_t running = in.U32();
  const uint32_t currentFrame = in.U32();
  const uint32_t handOver = in.U32();
  const uint32_t returnContext = in.U32();
  // Only contexts in use are saved; a restored one out of use would be taken over by the
  // next context the chain allocates.
  if (!in.ok() || identity == 0 || inUse != 1 || running > 1) return false;
  if (namespaceId < -1 || namespaceId > kHighestNamespaceId) return false;
  context->savedIdentity = identity;
  context->savedNamespaceId = namespaceId;
  context->running = running;
  context->savedCurrentFrameId = currentFrame;
  context->savedHandOverId = handOver;
  context->savedReturnId = returnContext;
  return true;
}

bool IsFrameState(uint32_t state) {
  return state == FrameEnded || state == FrameRunning || state == FrameWaitingForCallee ||
         (state >= FrameTaken && state <= FrameStopped);
}

// Reads the next frame record into a frame the rescan made. Positions must lie in the text of
// the frame's file (up to its terminating NUL), and the kind must be the rescanned one.
bool ReadFrameRecord(ByteCursor& in, const ScriptContext* context, ScriptFrame* frame) {
  char scope[kBlockNameSize];
  if (!ReadTerminated(in, scope, sizeof scope)) return false;
  const uint32_t identity = in.U32();
  const uint32_t inUse = in.U32();
  const uint32_t state = in.U32();
  const uint32_t objectsFlag = in.U32();
  const uint32_t reserved = in.U32();
  const uint32_t kind = in.U32();
  const uint32_t runMode = in.U32();
  in.U32();  // the thread word: the saved thread is gone, a restored frame has none
  if (!in.ok() || identity == 0 || inUse > 1 || !IsFrameState(state) || objectsFlag > 1) return false;
  if (kind != frame->kind || (runMode != RunModeNormal && runMode != RunModeNamedRoutine)) return false;

  bool hasValue[kFrameParameterCount] = {};
  char values[kFrameParameterCount][kParameterValueSize] = {};
  for (int i = 0; i < kFrameParameterCount; ++i) {
    const uint32_t marker = in.U32();
    if (!in.ok() || marker > 1) return false;
    hasValue[i] = marker == 1;
    if (hasValue[i] && !ReadTerminated(in, values[i], sizeof values[i])) return false;
  }
  const uint32_t resume = in.U32();
  uint32_t positions[4][kLoopLevels];
  for (auto& stack : positions) {
    for (uint32_t& offset : stack) offset = in.U32();
  }
  const uint32_t whileLevel = in.U32();
  const uint32_t selectLevel = in.U32();
  uint32_t caseTaken[kLoopLevels];
  for (uint32_t& taken : caseTaken) taken = in.U32();
  if (!in.ok() || whileLevel >= kLoopLevels || selectLevel >= kLoopLevels) return false;
  if (std::any_of(caseTaken, caseTaken + kLoopLevels, [](uint32_t t) { return t > 0xFF; })) return false;

  for (char* slot : frame->textSlots) {
    std::memset(slot, 0, kFrameTextSlotSize);
    const uint32_t length = in.U32();  // the text's length + 1, 0 for an empty slot
    if (!in.ok() || length > kFrameTextSlotSize || length > in.remaining()) return false;
    if (length == 0) continue;
    if (in.current()[length - 1] != 0) return false;
    in.Read(slot, length);
  }
  const uint32_t callee = in.U32();
  const uint32_t returnFrame = in.U32();
  if (!in.ok()) return false;

  const FileObject& file = context->files[frame->fileSlot];
  const char* textEnd = reinterpret_cast<const char*>(file.buffer) + file.size;
  if (!frame->bodyStart || frame->bodyStart > textEnd) return false;
  const size_t room = static_cast<size_t>(textEnd - frame->bodyStart);
  if (resume > room) return false;
  for (const auto& stack : positions) {
    if (std::any_of(stack, stack + kLoopLevels, [room](uint32_t offset) { return offset > room; })) return false;
  }

  CopyTextField(frame->scope, scope);
  frame->savedFrameId = identity;
  frame->inUse = inUse;
  frame->state = state;
  frame->objectsFlag = objectsFlag;
  frame->reserved = reserved;
  frame->runMode = runMode;
  frame->thread = kNoThread;
  for (int i = 0; i < kFrameParameterCount; ++i) {
    if (hasValue[i]) CopyTextField(frame->parameters[i].value, values[i]);
  }
  frame->resumePoint = frame->cursor = frame->bodyStart + resume;
  char** stacks[4] = {frame->whileStarts, frame->whileEnds, frame->selectStarts, frame->selectEnds};
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < kLoopLevels; ++i) stacks[s][i] = positions[s][i] ? frame->bodyStart + positions[s][i] : nullptr;
  }
  frame->whileLevel = static_cast<uint8_t>(whileLevel);
  frame->selectLevel = static_cast<uint8_t>(selectLevel);
  for (int i = 0; i < kLoopLevels; ++i) frame->caseTaken[i] = static_cast<uint8_t>(caseTaken[i]);
  frame->savedCalleeId = callee;
  frame->savedReturnId = returnFrame;
  return true;
}

bool ReadContextBlock(ByteCursor& in, ScriptContext* context) {
  std::vector<SavedFile> files;
  if (!ReadFileRecords(in, &files) || files.empty() || !ReloadFiles(context, files)) return false;
  MarkIncludedFiles(context);
  if (!ReadContextHeader(in, context)) return false;
  for (ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (!ReadFrameRecord(in, context, f)) return false;
  }
  return true;
}

// The frame of the context with that saved identity; *found is false for an identity that
// names none (0 names none and is always found).
ScriptFrame* FrameBySavedId(ScriptContext* context, uint32_t identity, bool* found) {
  *found = identity == 0;
  if (identity == 0) return nullptr;
  for (ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (f->savedFrameId == identity) {
      *found = true;
      return f;
    }
  }
  return nullptr;
}

// Links the restored contexts and frames by their saved identities. Identities must be unique
// and every non-zero one must name a record; a hand-over goes to a later context of the chain
// and a return to an earlier one, as call_chapter makes them, so the links cannot form a
// cycle the chain's thread would never leave.
bool Relink(const std::vector<ScriptContext*>& built) {
  std::vector<uint32_t> contextIds, frameIds;
  for (const ScriptContext* c : built) {
    contextIds.push_back(c->savedIdentity);
    for (const ScriptFrame* f = &c->rootFrame; f; f = f->next) frameIds.push_back(f->savedFrameId);
  }
  for (std::vector<uint32_t>* ids : {&contextIds, &frameIds}) {
    std::sort(ids->begin(), ids->end());
    if (std::adjacent_find(ids->begin(), ids->end()) != ids->end()) return false;
  }
  auto contextIndex = [&built](uint32_t identity) -> ptrdiff_t {
    for (size_t i = 0; i < built.size(); ++i) {
      if (built[i]->savedIdentity == identity) return static_cast<ptrdiff_t>(i);
    }
    return -1;
  };
  for (size_t k = 0; k < built.size(); ++k) {
    ScriptContext* c = built[k];
    bool found = false;
    ScriptFrame* current = FrameBySavedId(c, c->savedCurrentFrameId, &found);
    if (!found) return false;
    if (current) c->currentFrame = current;
    for (ScriptFrame* f = &c->rootFrame; f; f = f->next) {
      bool calleeFound = false, returnFound = false;
      f->callee = FrameBySavedId(c, f->savedCalleeId, &calleeFound);
      f->returnFrame = FrameBySavedId(c, f->savedReturnId, &returnFound);
      if (!calleeFound || !returnFound) return false;
    }
    c->handOver = c->returnContext = nullptr;
    if (c->savedHandOverId) {
      const ptrdiff_t to = contextIndex(c->savedHandOverId);
      if (to <= static_cast<ptrdiff_t>(k)) return false;
      c->handOver = built[static_cast<size_t>(to)];
    }
    if (c->savedReturnId) {
      const ptrdiff_t to = contextIndex(c->savedReturnId);
      if (to < 0 || to >= static_cast<ptrdiff_t>(k)) return false;
      c->returnContext = built[static_cast<size_t>(to)];
    }
  }
  return true;
}

bool RestoreChain(const uint8_t* block, uint32_t size, std::vector<ScriptContext*>* built) {
  ByteCursor header(block, size);
  uint8_t magic[4];
  header.Read(magic, sizeof magic);
  const uint32_t word = header.U32();
  const uint32_t total = header.U32();
  const uint32_t count = header.U32();
  if (!header.ok() || std::memcmp(magic, kMagic, sizeof magic) != 0 || word != kScriptStateMagicWord) return false;
  if (total < kScriptStateHeaderSize || total > size) return false;
  if (count == 0 || count > (total - kScriptStateHeaderSize) / kLeastContextBlockSize) return false;

  ByteCursor in(block, total);
  in.Skip(kScriptStateHeaderSize);
  built->reserve(count);  // so that recording a context never fails once it is allocated
  for (uint32_t k = 0; k < count; ++k) {
    ScriptContext* context = AllocContext(LastContext());
    if (!context) return false;
    built->push_back(context);
    if (!ReadContextBlock(in, context)) return false;
  }
  // The blocks fill the total exactly: more or fewer bytes mean records the rescan did not
  // account for.
  if (in.remaining() != 0 || !Relink(*built)) return false;
  for (ScriptContext* c : *built) {
    if (!AssignNamespace(c)) return false;
  }
  ScriptContext* running = nullptr;
  for (ScriptContext* c : *built) {
    if (c->running.load()) {
      running = c;
      break;
    }
  }
  if (!running) return false;
  // Suspended until the load screen has finished; the chain's first context keeps the handle.
  const ThreadHandle thread = StartThread(ScriptThread, running, 0);
  if (!thread) return false;
  CurrentChainHead()->thread = thread;
  return true;
}

}  // namespace

uint8_t* SaveScriptState(uint32_t* size) {
  if (size) *size = 0;
  BlockWriter out;
  try {
    LockGuard scriptLoadLock(ScriptLoadLock);
    if (!scriptLoadLock.owns()) return nullptr;
    std::vector<const ScriptContext*> chain;
    for (const ScriptContext* c = &gScriptEngineArea.MainScriptContext; c; c = c->next) {
      if (c->inUse) chain.push_back(c);
    }
    // A block without contexts could never be loaded.
    if (chain.empty()) return nullptr;
    out.Bytes(kMagic, sizeof kMagic);
    out.U32(kScriptStateMagicWord);
    out.U32(0);  // the total, set when it is known
    out.U32(static_cast<uint32_t>(chain.size()));
    for (const ScriptContext* c : chain) WriteContext(out, c, chain);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::vector<uint8_t>& bytes = out.bytes();
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return nullptr;
  const uint32_t total = static_cast<uint32_t>(bytes.size());
  PutU32(bytes.data() + 8, total);
  uint8_t* block = static_cast<uint8_t*>(AllocBlock(total));
  if (!block) return nullptr;
  std::memcpy(block, bytes.data(), total);
  if (!SaveReadHistory()) {
    FreeBlock(block);
    return nullptr;
  }
  if (size) *size = total;
  return block;
}

int RestoreScriptState(const uint8_t* block, uint32_t size) {
  if (!block) return 0;
  std::vector<ScriptContext*> built;
  bool restored = false;
  try {
    restored = RestoreChain(block, size, &built);
  } catch (const std::bad_alloc&) {
    restored = false;
  }
  if (restored) return 1;
  // Nothing of a refused block stays: the contexts it built go, newest first.
  for (auto c = built.rbegin(); c != built.rend(); ++c) FreeContext(*c);
  StopScriptVM();
  return 0;
}
