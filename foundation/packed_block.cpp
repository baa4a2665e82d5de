#include "foundation/packed_block.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "foundation/byte_cursor.h"
#include "foundation/memory_block.h"
#include "foundation/scramble_tables.h"

namespace {
constexpr uint32_t kStep = 1024;
}  // namespace

uint32_t CompressBlock(const uint8_t* content, uint32_t size, uint8_t** outBuffer) {
  if (!outBuffer) return 0;
  *outBuffer = nullptr;
  if (!content && size) return 0;
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::vector<uint8_t> out;
  uint8_t input[kStep];
  uint8_t output[kStep];
  uint32_t fed = 0;
  int flush = Z_NO_FLUSH;
  z.next_out = output;
  z.avail_out = kStep;
  for (;;) {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      const uint32_t piece = size - fed < kStep ? size - fed : kStep;
      if (piece) std::memcpy(input, content + fed, piece);
      fed += piece;
      z.next_in = input;
      z.avail_in = piece;
      // A full piece asks for no flush; the first short piece (an empty one after an exact
      // multiple of 1024) and every call after it finish the stream.
      if (piece < kStep) flush = Z_FINISH;
    }
    const int r = deflate(&z, flush);
    if (r == Z_STREAM_ERROR) {
      deflateEnd(&z);
      return 0;
    }
    if (z.avail_out == 0 || r == Z_STREAM_END) {
      out.insert(out.end(), output, output + (kStep - z.avail_out));
      z.next_out = output;
      z.avail_out = kStep;
    }
    if (r == Z_STREAM_END) break;
  }
  if (deflateEnd(&z) != Z_OK || out.size() > UINT32_MAX) return 0;
  uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(out.size()));
  if (!buffer) return 0;
  std::memcpy(buffer, out.data(), out.size());
  *outBuffer = buffer;
  return static_cast<uint32_t>(out.size());
}

namespace {

// Inflates the stream given as head and rest, handing every produced piece of at most 1024
// bytes to take (which returns false to stop: the output is refused). 1 when the stream ends
// properly and every piece was taken.
template <typename Take>
int InflatePieces(const uint8_t* head, uint32_t headLength, const uint8_t* rest, uint32_t restLength, Take take) {
  if ((!head && headLength) || (!rest && restLength)) return 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  uint8_t input[kStep];
  uint8_t output[kStep];
  const uint64_t total = static_cast<uint64_t>(headLength) + restLength;
  uint64_t taken = 0;
  int result = 0;
  for (;;) {
    if (z.avail_in == 0 && taken < total) {
      const uint32_t piece = static_cast<uint32_t>(total - taken < kStep ? total - taken : kStep);
      for (uint32_t i = 0; i < piece; ++i) {
        const uint64_t at = taken + i;
        input[i] = at < headLength ? head[at] : rest[at - headLength];
      }
      taken += piece;
      z.next_in = input;
      z.avail_in = piece;
    }
    z.next_out = output;
    z.avail_out = kStep;
    const int r = inflate(&z, Z_NO_FLUSH);
    const uint32_t got = kStep - z.avail_out;
    if (got && !take(output, got)) break;
    if (r == Z_STREAM_END) {
      result = 1;
      break;
    }
    // Z_BUF_ERROR means no progress was possible: with all input taken the stream was cut.
    if (r != Z_OK) break;
  }
  if (inflateEnd(&z) != Z_OK) result = 0;
  return result;
}

// The first size of a growing content block: the declared size when it is small, else a few
// times the stream's length, so data that really holds the declared bytes needs few moves.
uint32_t FirstCapacity(uint32_t declared, uint64_t streamLength) {
  const uint64_t guess = streamLength * 4 > 65536 ? streamLength * 4 : 65536;
  return guess < declared ? static_cast<uint32_t>(guess) : declared;
}

}  // namespace

int DecompressBlockPieces(uint8_t* dest, uint32_t capacity, const uint8_t* head, uint32_t headLength,
                          const uint8_t* rest, uint32_t restLength, uint32_t* produced) {
  if (produced) *produced = 0;
  if (!dest && capacity) return 0;
  uint32_t written = 0;
  const int result = InflatePieces(head, headLength, rest, restLength, [&](const uint8_t* piece, uint32_t n) {
    if (n > capacity - written) return false;  // more than the recorded size: corrupt
    std::memcpy(dest + written, piece, n);
    written += n;
    return true;
  });
  if (result && produced) *produced = written;
  return result;
}

int InflateDeclared(const uint8_t* head, uint32_t headLength, const uint8_t* rest, uint32_t restLength,
                    uint32_t declared, uint8_t** outContent) {
  if (!outContent) return 0;
  *outContent = nullptr;
  if (declared > kMaxContentSize) return 0;
  uint32_t capacity = FirstCapacity(declared, uint64_t{headLength} + restLength);
  uint8_t* block = static_cast<uint8_t*>(AllocBlockForOverwrite(size_t{capacity} + 1));
  if (!block) return 0;
  uint32_t written = 0;
  const int inflated = InflatePieces(head, headLength, rest, restLength, [&](const uint8_t* piece, uint32_t n) {
    if (n > declared - written) return false;  // more than the declared size: corrupt
    if (n > capacity - written) {
      // Grow only as far as the data has proved: double, never past the declared size.
      const uint64_t doubled = uint64_t{capacity} * 2 > uint64_t{written} + n ? uint64_t{capacity} * 2
                                                                               : uint64_t{written} + n;
      const uint32_t grown = doubled < declared ? static_cast<uint32_t>(doubled) : declared;
      uint8_t* larger = static_cast<uint8_t*>(AllocBlockForOverwrite(size_t{grown} + 1));
      if (!larger) return false;
      std::memcpy(larger, block, written);
      FreeBlock(block);
      block = larger;
      capacity = grown;
    }
    std::memcpy(block + written, piece, n);
    written += n;
    return true;
  });
  // Fewer bytes than declared is a cut or lying stream, refused as firmly as more.
  if (!inflated || written != declared) {
    FreeBlock(block);
    return 0;
  }
  block[declared] = 0;
  *outContent = block;
  return 1;
}

int DecompressBlock(uint8_t* dest, uint32_t capacity, const uint8_t* stream, uint32_t length, uint32_t* produced) {
  return DecompressBlockPieces(dest, capacity, stream, length, nullptr, 0, produced);
}

int PackBlock(const uint8_t* content, uint32_t size, uint32_t key, uint8_t** outBlock, uint32_t* outSize) {
  if (!content || size == 0 || !outBlock || !outSize) return 0;
  *outBlock = nullptr;
  *outSize = 0;
  uint8_t* stream = nullptr;
  const uint32_t n = CompressBlock(content, size, &stream);
  if (n == 0 || n > UINT32_MAX - kPackedHeaderSize) {
    FreeBlock(stream);
    return 0;
  }
  uint8_t* block = static_cast<uint8_t*>(AllocBlock(kPackedHeaderSize + n));
  if (!block) {
    FreeBlock(stream);
    return 0;
  }
  std::memcpy(block, "TVSF", 4);
  PutU32(block + 4, size);
  PutU32(block + 8, 1);
  PutU32(block + 12, 1);
  std::memcpy(block + kPackedHeaderSize, stream, n);
  FreeBlock(stream);
  const uint8_t k = static_cast<uint8_t>(key);
  const uint32_t head = n < kPackedHeadLength ? n : kPackedHeadLength;
  for (uint32_t i = 0; i < head; ++i) block[kPackedHeaderSize + i] = ScrambleByte(block[kPackedHeaderSize + i], k);
  *outBlock = block;
  *outSize = kPackedHeaderSize + n;
  return 1;
}

int ExpandBlock(const uint8_t* block, uint32_t blockSize, uint32_t key, uint8_t** outContent, uint32_t* outSize) {
  if (!outContent || !outSize) return 0;
  *outContent = nullptr;
  *outSize = 0;
  if (!block || blockSize < kPackedHeaderSize) return 0;
  ByteCursor in(block, blockSize);
  char magic[4];
  in.Read(magic, 4);
  const uint32_t original = in.U32();
  const uint32_t scrambled = in.U32();
  const uint32_t compressed = in.U32();
  if (!in.ok() || std::memcmp(magic, "TVSF", 4) != 0 || scrambled > 1 || compressed > 1) return 0;
  // A declared size is believed only as far as the data proves it: stored content must all be
  // there, deflated content is grown into as it inflates, and nothing above the ceiling is
  // taken at all.
  const uint32_t n = blockSize - kPackedHeaderSize;
  const uint8_t* data = block + kPackedHeaderSize;
  if (original > kMaxContentSize || (!compressed && original > n)) return 0;

  // The head is descrambled in a copy: the caller's block stays as it was, so a failed
  // expand leaves the file object that holds it unchanged.
  uint8_t head[kPackedHeadLength];
  const uint32_t headLength = n < kPackedHeadLength ? n : kPackedHeadLength;
  const uint8_t k = static_cast<uint8_t>(key);
  for (uint32_t i = 0; i < headLength; ++i) head[i] = scrambled ? DescrambleByte(data[i], k) : data[i];

  uint8_t* content = nullptr;
  if (compressed) {
    if (!InflateDeclared(head, headLength, data + headLength, n - headLength, original, &content)) return 0;
  } else {
    content = static_cast<uint8_t*>(AllocBlockForOverwrite(static_cast<size_t>(original) + 1));
    if (!content) return 0;
    content[original] = 0;
    const uint32_t fromHead = original < headLength ? original : headLength;
    std::memcpy(content, head, fromHead);
    if (original > headLength) std::memcpy(content + headLength, data + headLength, original - headLength);
  }
  *outContent = content;
  *outSize = original;
  return 1;
}
