/*
 * Pins down a block allocator whose sizes are whole 64-byte units. One test requests blocks with
 * and without zeroed content and inspects the bytes around the end of the request; the other shows
 * that clearing and copying round a byte count up to the unit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory_block.h"

#if TVS_BLOCK_SLACK_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(MemoryBlock, SizesAndWholeUnitWork) {
  struct Case {
    size_t request;
    size_t allocated;
  };
  // A request is rounded up to 64 bytes and one further unit is added, so 65 becomes 128 + 64 =
  // 192 and even 0 gets 64.
  const Case cases[] = {{0, 64}, {1, 128}, {64, 128}, {65, 192}, {100, 192}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlockSizeFor(c.request), c.allocated) << c.request;
    for (bool zeroed : {true, false}) {
      unsigned char* p = static_cast<unsigned char*>(zeroed ? AllocBlock(c.request) : AllocBlockForOverwrite(c.request));
      ASSERT_NE(p, nullptr);
      if (zeroed) {
        for (size_t i = 0; i < c.request; ++i) ASSERT_EQ(p[i], 0) << c.request << " byte " << i;
      }
#if TVS_BLOCK_SLACK_POISONED
      // Every byte behind the request is poisoned, so an overrun inside the block is seen.
      for (size_t i = c.request; i < c.allocated; ++i)
        ASSERT_TRUE(__asan_address_is_poisoned(p + i)) << c.request << " byte " << i;
      if (c.request) {
        EXPECT_FALSE(__asan_address_is_poisoned(p + c.request - 1));
      }
#else
      for (size_t i = c.request; i < c.allocated; ++i) ASSERT_EQ(p[i], 0) << c.request << " slack byte " << i;
#endif
      FreeBlock(p);
    }
  }
  // Rounding this request up would wrap past SIZE_MAX, so it has to fail rather than yield a tiny
  // block.
  EXPECT_EQ(AllocBlock(SIZE_MAX - 10), nullptr);
  FreeBlock(nullptr);
}

TEST(MemoryBlock, ZeroAndCopyWorkInWholeUnits) {
  unsigned char* a = static_cast<unsigned char*>(AllocBlock(256));
  unsigned char* b = static_cast<unsigned char*>(AllocBlock(256));
  std::memset(a, 0xAA, 256);
  ASSERT_EQ(ZeroBlocks(a, 100), 1);  // 100 bytes clear two whole units
  EXPECT_EQ(a[127], 0);
  EXPECT_EQ(a[128], 0xAA);
  std::memset(a, 0x55, 256);
  ASSERT_EQ(CopyBlocks(b, a, 65), 1);  // 65 bytes copy two units
  EXPECT_EQ(b[127], 0x55);
  EXPECT_EQ(b[128], 0);
  EXPECT_EQ(ZeroBlocks(nullptr, 10), 0);
  EXPECT_EQ(CopyBlocks(nullptr, a, 10), 0);
  EXPECT_EQ(CopyBlocks(b, nullptr, 10), 0);
  FreeBlock(a);
  FreeBlock(b);
}

}  // namespace
