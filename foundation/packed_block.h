// TVSF packed blocks: a 16-byte header ("TVSF", original size, scrambled flag, compressed
// flag; little-endian u32 each) followed by the zlib stream of the content, whose first
// min(n, 4096) bytes are substituted with the low byte of a key. The key is FileNameHash of
// the path the block is stored under, so a packed file reads back only under a name with the
// same base name. Save data and the files that scripts write are stored this way.
// Pure functions over caller-owned buffers: any thread.
#pragma once

#include <cstdint>

constexpr uint32_t kPackedHeaderSize = 16;
constexpr uint32_t kPackedHeadLength = 4096;  // bytes of data that are substituted
// The largest content one file may expand to (a packed block or an archive entry). A game's
// biggest files (pictures of a few megabytes, voice and music streamed, never expanded
// whole) stay far below it; a declared size above it is a hostile or broken file and is
// refused before anything is allocated.
constexpr uint32_t kMaxContentSize = 256u << 20;

// Packs size bytes of content. 1 with *outBlock a new memory block of 16 + n bytes and
// *outSize = 16 + n; 0 for null arguments, size 0 or a failed compression or allocation.
int PackBlock(const uint8_t* content, uint32_t size, uint32_t key, uint8_t** outBlock, uint32_t* outSize);

// Expands a packed block. 1 with *outContent a new memory block of original size + 1 bytes
// (zero behind the content) and *outSize = original size. 0 (and *outContent null) when the
// block is null or shorter than 16 bytes, the magic is wrong, a flag is not 0 or 1, the
// original size is above kMaxContentSize or is not what the data holds (fewer bytes are
// refused as well as more), memory runs out or inflating fails. Memory is committed as the
// data inflates, not for the declared size. The block itself is never changed.
int ExpandBlock(const uint8_t* block, uint32_t blockSize, uint32_t key, uint8_t** outContent, uint32_t* outSize);

// Deflates content (zlib format, level 6, window bits 15, memory level 8) in 1024-byte
// steps. The stream length with *outBuffer a new memory block, or 0 (buffer null).
uint32_t CompressBlock(const uint8_t* content, uint32_t size, uint8_t** outBuffer);

// Inflates a zlib stream into dest, which holds capacity bytes. 1 when the stream ends
// properly within the capacity (*produced, when given, gets the bytes written); 0 on a
// corrupt or cut stream or output that would pass the capacity (nothing is written past it).
int DecompressBlock(uint8_t* dest, uint32_t capacity, const uint8_t* stream, uint32_t length,
                    uint32_t* produced = nullptr);

// Inflates a zlib stream (given as head, then rest) whose content must be exactly declared
// bytes, into a new memory block of declared + 1 bytes (zero behind the content) that grows
// as inflate produces, never past the declared size: a lying size costs only what the data
// really holds. 1 with *outContent set; 0 (null) for a declared size above kMaxContentSize,
// a corrupt or cut stream, output other than declared bytes, or no memory.
int InflateDeclared(const uint8_t* head, uint32_t headLength, const uint8_t* rest, uint32_t restLength,
                    uint32_t declared, uint8_t** outContent);

// The same over a stream given in two pieces (head, then rest), so a caller can descramble
// the head into a copy without touching the rest.
int DecompressBlockPieces(uint8_t* dest, uint32_t capacity, const uint8_t* head, uint32_t headLength,
                          const uint8_t* rest, uint32_t restLength, uint32_t* produced = nullptr);
