/*
 * Tests a block format made of a 16-byte header, with magic, original size and two flags, and a
 * compressed stream whose first 4096 bytes are substituted by a key. Pack and Expand wrap the
 * library calls, copy the result into a vector and free the library's block, so the tests can
 * compare whole values. The cases cover exact bytes, round trips, stored data, corrupt headers,
 * memory use under a false size, and the base-name hash that supplies keys. Random content comes
 * from fixed seeds, so a failure repeats.
 */
#include "foundation/packed_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/file_object.h"
#include "foundation/memory_block.h"
#include "foundation/scramble_tables.h"
#include "tests/support/archive_builder.h"
#include "tests/support/child_process.h"

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % 7);  // compressible but not trivial
  return v;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& content, uint32_t key) {
  uint8_t* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(PackBlock(content.data(), static_cast<uint32_t>(content.size()), key, &block, &size), 1);
  std::vector<uint8_t> out(block, block + size);
  FreeBlock(block);
  return out;
}

// Expands and returns the content; *ok gets the result.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& block, uint32_t key, int* ok) {
  // Starting from a non-null pointer shows that a failed ExpandBlock sets it to null itself.
  uint8_t* content = reinterpret_cast<uint8_t*>(1);
  uint32_t size = 7;
  *ok = ExpandBlock(block.data(), static_cast<uint32_t>(block.size()), key, &content, &size);
  if (!*ok) {
    EXPECT_EQ(content, nullptr);
    return {};
  }
  EXPECT_EQ(content[size], 0);  // zero behind the content
  std::vector<uint8_t> out(content, content + size);
  FreeBlock(content);
  return out;
}

// The numbers follow the magic at offsets 4, 8 and 12. The last two are flags, both 1 in the block
// PackBlock makes and both 0 in a stored one.
std::vector<uint8_t> Header(uint32_t original, uint32_t scrambled, uint32_t compressed) {
  std::vector<uint8_t> h(16);
  std::memcpy(h.data(), "TVSF", 4);
  PutU32(h.data() + 4, original);
  PutU32(h.data() + 8, scrambled);
  PutU32(h.data() + 12, compressed);
  return h;
}

}  // namespace

TEST(PackedBlock, HeaderAndScrambledHeadAreExact) {
  const std::vector<uint8_t> content = Noise(3000, 1);
  const uint32_t key = 0x12345678;
  const std::vector<uint8_t> block = Pack(content, key);
  uint8_t* stream = nullptr;
  // Compressing the same content on its own gives the stream as it was before substitution. The
  // comparison relies on equal input compressing to equal bytes.
  const uint32_t n = CompressBlock(content.data(), 3000, &stream);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(block.size(), 16u + n);
  ByteCursor in(block.data(), block.size());
  EXPECT_EQ(in.U32(), 0x46535654u);  // "TVSF"
  EXPECT_EQ(in.U32(), 3000u);
  EXPECT_EQ(in.U32(), 1u);
  EXPECT_EQ(in.U32(), 1u);
  // The data is shorter than 4096 bytes, so every byte is substituted with the key's low byte.
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(block[16 + i], SubstitutionTable[(stream[i] + 0x78) & 0xFF]) << i;
  FreeBlock(stream);
}

TEST(PackedBlock, RoundTripsAcrossStepBoundaries) {
  // The sizes lie just below, on and just above 1024, on its double, and well beyond it with a
  // remainder.
  for (size_t size : {1u, 1023u, 1024u, 1025u, 2048u, 5000u, 300000u}) {
    const std::vector<uint8_t> content = Noise(size, static_cast<uint32_t>(size));
    int ok = 0;
    EXPECT_EQ(Expand(Pack(content, 99), 99, &ok), content) << size;
    EXPECT_EQ(ok, 1) << size;
  }
}

TEST(PackedBlock, KeysOnlyTheHeadAndOnlyTheBaseName) {
  // Random bytes do not compress, so the data is well past the 4096-byte head.
  std::mt19937 rng(5);
  std::vector<uint8_t> content(20000);
  for (auto& b : content) b = static_cast<uint8_t>(rng());
  const uint32_t key = FileNameHash("save/0001/a.dat");
  ASSERT_EQ(key, FileNameHash("other\\A/a.dat"));
  const uint32_t otherKey = FileNameHash("save/0001/b.dat");
  // Only the low byte of the key enters the substitution, so two keys that share it would give
  // equal heads and make the comparison below meaningless.
  ASSERT_NE(key & 0xFF, otherKey & 0xFF);

  const std::vector<uint8_t> a = Pack(content, key);
  const std::vector<uint8_t> b = Pack(content, otherKey);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 16u + 4096u);
  // Behind the first 4096 stream bytes the key has no influence, so both blocks must agree up to
  // their end.
  for (size_t i = 16 + 4096; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
  EXPECT_NE(std::memcmp(a.data() + 16, b.data() + 16, 4096), 0);

  int ok = 0;
  EXPECT_EQ(Expand(a, FileNameHash("elsewhere/a.dat"), &ok), content);
  EXPECT_EQ(ok, 1);
  Expand(a, otherKey, &ok);
  EXPECT_EQ(ok, 0);
}

TEST(PackedBlock, StoredBlockExpandsToItsData) {
  // With both flags 0 the data is taken as it stands. The header declares 5 of the 12 bytes that
  // follow, and the other 7 are ignored.
  std::vector<uint8_t> block = Header(5, 0, 0);
  for (char c : std::string("hello, extra")) block.push_back(static_cast<uint8_t>(c));
  int ok = 0;
  EXPECT_EQ(Expand(block, 0, &ok), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(ok, 1);
}

TEST(PackedBlock, RefusesCorruptBlocksAndLeavesThemUnchanged) {
  const std::vector<uint8_t> good = Pack(Noise(4000, 3), 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"truncated stream", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"flag of 2", good},
      {"original size wraps", good},
      {"original size too small", good},
      {"original size larger than the stream holds", good},
      {"original size beyond any ratio", good},
      {"stored size beyond the data", Header(100, 0, 0)},
      {"bad magic", good},
  };
  // These edits address the rows by position, so a row inserted further up shifts the indexes.
  // Byte 8 is the low byte of the scrambled flag, for which 2 is not a valid value.
  cases[4].block[8] = 2;
  // Adding one byte for the zero behind the content gives 0xFFFFFFFF + 1, which is 0 in 32 bits.
  PutU32(cases[5].block.data() + 4, 0xFFFFFFFFu);
  // The stream holds 4000 bytes; a declared 3999 must be refused instead of cutting the content
  // short.
  PutU32(cases[6].block.data() + 4, 3999);
  PutU32(cases[7].block.data() + 4, 4001);  // a whole stream is no licence to pad the rest
  PutU32(cases[8].block.data() + 4, 0xFFFFFFF0u);
  cases[10].block[0] = 'X';
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = c.block;
    // Starting at 1 means the 0 checked below must come from ExpandBlock.
    int ok = 1;
    Expand(c.block, 7, &ok);
    EXPECT_EQ(ok, 0) << c.name;
    EXPECT_EQ(c.block, before) << c.name;
  }
  uint8_t* out = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(ExpandBlock(nullptr, 100, 0, &out, &size), 0);
  const uint8_t one = 1;
  EXPECT_EQ(PackBlock(&one, 0, 0, &out, &size), 0);  // packing 0 bytes fails
  EXPECT_EQ(PackBlock(nullptr, 1, 0, &out, &size), 0);
}

// A declared size is believed only as far as the data proves it: a block that lies about its
// size is refused having committed about what its own bytes hold, not what it declared.
TEST(PackedBlock, DeclaredSizeCommitsOnlyWhatTheDataHolds) {
  constexpr long kAllowedGrowthKb = 64 * 1024;
  const std::vector<uint8_t> noise = NoiseBytes(4200 * 1024, 11);  // a 4.2 MB file
  const std::vector<uint8_t> packed = Pack(noise, 7);
  struct Case {
    const char* name;
    uint32_t declared;
  };
  // The last row declares 200 MiB for about 4 MiB of real content. Reserving and touching that
  // much would exceed the 64 MiB allowance three times over.
  const Case cases[] = {
      {"near 4 GiB", 0xFFFFFFFEu},
      {"above the ceiling", kMaxContentSize + 1},
      {"below the ceiling, far beyond the data", 200u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> lying = packed;
    PutU32(lying.data() + 4, c.declared);
    // A process's peak memory does not fall again, so each case runs in its own child and is not
    // measured against an earlier peak.
    const ChildRun run = RunInChild([&] {
      int ok = 1;
      Expand(lying, 7, &ok);
      return ok == 0;
    });
    EXPECT_TRUE(run.passed);
    EXPECT_LT(run.peakGrowthKb, kAllowedGrowthKb);
  }
  // The truth expands whole, through several growth steps of the content block.
  int ok = 0;
  EXPECT_TRUE(Expand(packed, 7, &ok) == noise);
  EXPECT_EQ(ok, 1);
}

TEST(PackedBlock, DecompressNeverWritesPastTheCapacity) {
  const std::vector<uint8_t> content = Noise(5000, 9);
  uint8_t* stream = nullptr;
  const uint32_t n = CompressBlock(content.data(), 5000, &stream);
  // The stream expands to 5000 bytes, one more than the capacity passed. The 64 marked bytes
  // behind the capacity would show an overrun.
  std::vector<uint8_t> dest(4999 + 64, 0xEE);
  EXPECT_EQ(DecompressBlock(dest.data(), 4999, stream, n), 0);
  for (size_t i = 4999; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE);
  uint32_t produced = 0;
  std::vector<uint8_t> exact(5000);
  EXPECT_EQ(DecompressBlock(exact.data(), 5000, stream, n, &produced), 1);
  EXPECT_EQ(produced, 5000u);
  EXPECT_EQ(exact, content);
  FreeBlock(stream);
}

// Both kinds of slash end the folder part. Null, an empty name and a path that ends in a slash
// leave no base name, and they hash to 0.
TEST(FileNameHash, UsesTheBaseNameOnly) {
  EXPECT_EQ(FileNameHash(nullptr), 0u);
  EXPECT_EQ(FileNameHash(""), 0u);
  EXPECT_EQ(FileNameHash("dir/"), 0u);
  EXPECT_EQ(FileNameHash("a\\b/c.dat"), FileNameHash("c.dat"));
  // seed - 'a' - 'b', times 2.
  EXPECT_EQ(FileNameHash("ab"), (kFileNameHashSeed - 'a' - 'b') * 2u);
}
