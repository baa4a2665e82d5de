#include "foundation/memory_block.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kUnit = 64;
// A block carries its allocated size in front of the returned pointer; the pointer itself
// is 64-byte aligned so whole-unit copies stay within cache lines.
constexpr size_t kHeader = 64;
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
  return static_cast<char*>(raw) + kHeader;
}

void* AllocBlock(size_t n) {
  void* block = AllocBlockForOverwrite(n);
  if (block) std::memset(block, 0, BlockSizeFor(n));
  return block;
}

void FreeBlock(void* block) {
  if (!block) return;
  std::free(static_cast<char*>(block) - kHeader);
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
