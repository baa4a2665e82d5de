// Memory blocks: zeroed heap blocks whose size is a whole number of 64-byte units with one
// unit of slack, so ZeroBlocks and CopyBlocks can work in whole units without leaving the
// block. A request of n bytes gets ((n + 63) & ~63) + 64 bytes, all zero. Any thread.
//
// Under AddressSanitizer the slack behind the n bytes asked for is poisoned rather than
// zeroed: an overrun that stays inside the allocation is reported like any other. Code that
// means to use bytes behind its data asks for them (a loaded file asks for 64 more).
#pragma once

#include <cstddef>
#include <cstdint>

// 1 in an AddressSanitizer build, where the slack is poisoned.
#if defined(__SANITIZE_ADDRESS__)
#define TVS_BLOCK_SLACK_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVS_BLOCK_SLACK_POISONED 1
#endif
#endif
#ifndef TVS_BLOCK_SLACK_POISONED
#define TVS_BLOCK_SLACK_POISONED 0
#endif

// Bytes actually allocated for a request of n bytes (0 when the size would wrap).
size_t BlockSizeFor(size_t n);

// A zeroed block for n bytes, or null when the heap refuses (or n is absurdly large).
void* AllocBlock(size_t n);
// The same block without the zero fill of the n bytes, for a writer that overwrites the data
// at once (a decoder filling a picture); the caller zeroes whatever of them it does not
// write. The slack is prepared as in AllocBlock.
void* AllocBlockForOverwrite(size_t n);
// Returns a block to the heap; null is allowed.
void FreeBlock(void* block);
// Writes zero over ((n + 63) / 64) whole units from p; 0 for a null pointer, else 1.
int ZeroBlocks(void* p, size_t n);
// Copies ((n + 63) / 64) whole units; 0 when either pointer is null, else 1. Both buffers
// must reach the next multiple of 64 beyond n (every memory block does).
int CopyBlocks(void* dest, const void* src, size_t n);
