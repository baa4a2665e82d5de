#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory_block.h"

namespace {

TEST(MemoryBlock, SizesAndWholeUnitWork) {
  struct Case {
    size_t request;
    size_t allocated;
  };
  const Case cases[] = {{0, 64}, {1, 128}, {64, 128}, {65, 192}, {100, 192}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlockSizeFor(c.request), c.allocated) << c.request;
    unsigned char* p = static_cast<unsigned char*>(AllocBlock(c.request));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < c.allocated; ++i) ASSERT_EQ(p[i], 0) << c.request << " byte " << i;
    FreeBlock(p);
  }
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
