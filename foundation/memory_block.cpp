#include "foundation/memory_block.h"

#include <cstdlib>
#include <cstring>

#if TVS_BLOCK_SLACK_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace {
constexpr size_t kUnit = 64;
// A block carries its allocated size in front of the returned pointer; the pointer itself
// is 64-byte aligned so whole-unit copies stay within cache lines.
constexpr size_t kHeader = 64;

// The bytes behind the request are zero in an ordinary build. Under AddressSanitizer they
// are poisoned instead, so a read or write past the bytes asked for is reported even though
// it stays inside the allocation.
void PrepareSlack(char* block, size_t n, size_t size) {
#if TVS_BLOCK_SLACK_POISONED
  ASAN_POISON_MEMORY_REGION(block + n, size - n);
#else
  std::memset(block + n, 0, size - n);
#endif
}
}  // namespace

size_t BlockSizeFor(size_t n) {
  if (n > SIZE_MAX - 2 * kUnit - kHeader) return 0;
  return ((n + kUnit - 1) & ~(kUnit - 1)) + kUnit;
}

void* AllocBlockForOverwrite(size_t n) {
  const size_t size = BlockSizeFor(n);
  if (size == 0) return nullptr;
  void* raw = std::aligned_alloc(kUnit, size + kHeader);
  if (!raw) return nullptr;
  std::memset(raw, 0, kHeader);
  *static_cast<size_t*>(raw) = size;
  char* block = static_cast<char*>(raw) + kHeader;
  PrepareSlack(block, n, size);
  return block;
}

void* AllocBlock(size_t n) {
  void* block = AllocBlockForOverwrite(n);
  if (block) std::memset(block, 0, n);
  return block;
}

void FreeBlock(void* block) {
  if (!block) return;
  char* raw = static_cast<char*>(block) - kHeader;
#if TVS_BLOCK_SLACK_POISONED
  ASAN_UNPOISON_MEMORY_REGION(block, *reinterpret_cast<size_t*>(raw));
#endif
  std::free(raw);
}

int ZeroBlocks(void* p, size_t n) {
  if (!p) return 0;
  std::memset(p, 0, ((n + kUnit - 1) / kUnit) * kUnit);
  return 1;
}

int CopyBlocks(void* dest, const void* src, size_t n) {
  if (!dest || !src) return 0;
  std::memmove(dest, src, ((n + kUnit - 1) / kUnit) * kUnit);
  return 1;
}
