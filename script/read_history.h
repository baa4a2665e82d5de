// The read-text history: one flag byte per byte of every script text the player has met, kept
// across games in "<save folder>/common/cqst.tvf" (a packed block). Skip mode stops at the
// first line end not read yet; the text display draws read text in another colour.
//
// A file is known by its name part (behind the last '/' or '\') and its text size together:
// the same name with another size is another text and starts unread.
//
// Threads: script threads, routine threads and the text display all use the history; one
// mutex inside read_history.cpp covers every entry and the list. No other lock is taken while
// it is held (switching skip mode off happens after it is released).
//
// File image, little-endian: u32 entry count, then per entry u32 size, the name in 260 bytes
// (zero-padded) and size flag bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileObject;

constexpr size_t kReadHistoryNameSize = 260;

// Registers a loaded script text (file->buffer, file->size, NUL behind the text): a known
// name and size keeps its flags; otherwise a new entry flags everything read except the line
// ends of script lines. Every 0x10 byte of the text becomes LF. 1, or 0 when memory runs out
// or the file has no name or text.
int RegisterReadHistory(FileObject* file);
// Flags one offset of the file read: 1 (also for an offset at or behind the size, which is
// ignored), 0 when the file has no entry. An unread flag met while skipping in the running
// state (skip-absolute off) switches skip mode off.
int MarkTextRead(const FileObject* file, uint32_t offset);
// The flag of the offset; 0 for no entry or an offset at or behind the size.
int IsTextRead(const FileObject* file, uint32_t offset);
// Flags first..last (inclusive, below the size) of the first entry with the file's name part.
int MarkRangeRead(const FileObject* file, uint32_t first, uint32_t last);
// The read state of a block (blockName "NULL" in any case: of the whole file): 1 when every
// flag of its body is set, else 0; with a value, then sets the flags to 1 for "TRUE" (any
// case) and 0 for anything else. A block not loaded in the current chain is found by scanning
// the file into a standalone context.
int SetReadFlags(const char* fileName, const char* blockName, const char* value);

// The file image of the list in a new memory block (*size receives its size); null when
// memory runs out.
uint8_t* BuildReadHistoryImage(uint32_t* size);
// Replaces the list with the entries of an unpacked file image. 0, with the list left empty,
// when any count, size or field does not fit the data.
int ReadReadHistoryImage(const uint8_t* data, size_t size);

// Writes the list to the history file (1 when saving is disabled): 1 when the whole file was
// written, else 0 (the previous file is kept).
int SaveReadHistory();
// Replaces the list with the history file's (1 when saving is disabled): 0 with an empty list
// when the file is missing or damaged.
int LoadReadHistory();
// 1, or 0 when the list was empty.
int FreeReadHistory();

// The number of entries (tests and diagnostics).
int CountReadHistoryEntries();
