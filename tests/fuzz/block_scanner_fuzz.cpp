// Scans arbitrary bytes as a script file (the first byte picks the main file or another
// slot). Every position the scanner records must lie inside the text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory_block.h"
#include "script/block_scanner.h"
#include "script/read_history.h"
#include "script/script_context.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A one-byte input passes and scans an empty text: file.size is 0 and the buffer holds one byte.
  if (size == 0 || size > (1u << 20)) return 0;
  const int slot = data[0] & 1;
  ScriptContext* context = AllocStandaloneContext();
  if (!context) return 0;
  FileObject& file = context->files[slot];
  std::strcpy(file.path, "fuzz.s");
  // The slot byte is not copied, so the block is one byte longer than the text; that last byte
  // keeps what AllocBlock left there.
  file.buffer = static_cast<uint8_t*>(AllocBlock(size));
  std::memcpy(file.buffer, data + 1, size - 1);
  file.size = static_cast<uint32_t>(size - 1);
  file.release = ReleaseFile;
  char* text = reinterpret_cast<char*>(file.buffer);
  ScanBlocks(context, slot, text);

  const char* end = text + file.size;
  // Null counts as unset and passes, and so does end itself, one past the last text byte.
  auto inside = [&](const char* p) { return !p || (p >= text && p <= end); };
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next) {
    if (!f->inUse) continue;
    Check(inside(f->bodyStart) && inside(f->beginPoint) && inside(f->cursor) && inside(f->resumePoint));
    // A body end may lie one byte before the text, which inside would reject, so it has its own
    // range.
    Check(!f->bodyEnd || (f->bodyEnd >= text - 1 && f->bodyEnd <= end));
    Check(f->parameterCount < kFrameParameterCount);
    Check(f->name[kBlockNameSize - 1] == '\0');
    // The first null start ends the list early.
    for (int i = 0; i < kSkipRegionCount && f->skipStarts[i]; ++i) {
      Check(inside(f->skipStarts[i]) && inside(f->skipContinues[i]));
    }
    for (const MarkupRecord* r = f->markups; r; r = r->next) {
      Check(inside(r->bodyStart) && r->bodyEnd >= text - 1 && r->bodyEnd <= end);
      // Looks up each record's own section from the list head; only a crash or hang would show
      // here.
      EnterPreSection(f->markups, r->sectionIndex);
    }
  }
  FreeContext(context);
  FreeReadHistory();
  return 0;
}
