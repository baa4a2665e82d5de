// Shift-JIS text routines: stepping over characters, counting, comparisons, case mapping,
// number tests, the byte-sum key, the script scanner's comment skipper and brace matcher,
// colours, the file-name part of a path and the error message box. Free functions without
// state; any thread.
//
// Byte classes: below 0x81 a single-byte character, 0xA1-0xDF half-width katakana (one byte),
// any other byte of 0x81 or above the lead byte of a two-byte character. A lead byte followed
// by the terminating NUL counts as one byte everywhere, so no routine reads past the NUL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/message_box.h"

// --- Stepping and codes ---------------------------------------------------------------

// The next character: +1 for a single byte or half-width katakana, +2 for a lead byte (+1
// when the lead byte is followed by the NUL). A pointer at the NUL is returned unchanged.
const char* SjisNextChar(const char* p);
inline char* SjisNextChar(char* p) {
  return const_cast<char*>(SjisNextChar(static_cast<const char*>(p)));
}

// The next character of a sized text that ends at end, for loops over loaded bytes: +2 for a
// lead byte whose trail lies before end, else +1, whatever the byte (a NUL inside the text
// is stepped over like any other byte). A loop that steps with this while p is below end
// always moves forward and never leaves the text. p at or beyond end is returned unchanged.
const char* SjisNextCharWithin(const char* p, const char* end);

// The code of the character at p: the byte itself, or lead x 256 + trail.
uint32_t SjisCharCode(const char* p);

// The character before p, or null at the start. Decided from the byte before p alone: below
// 0x3F or 0xA1-0xDF it starts one byte back, else two bytes back (null when that lies before
// start). This crude rule is what the brace matcher's escape test relies on.
const char* SjisPrevChar(const char* p, const char* start);

// The number of characters minus one (callers that want the count add 1); 0 for a null or
// empty text.
int SjisCharCount(const char* text);

// --- Case and comparison --------------------------------------------------------------

// In place: ASCII a-z to A-Z (or A-Z to a-z); every byte of 0x81 or above is skipped together
// with the byte after it. 0 for a null or empty text, else 1.
int SjisToUpper(char* text);
int SjisToLower(char* text);

// 1 when both texts are non-empty and byte-for-byte equal; two empty texts or a null give 0.
int StrEqual(const char* a, const char* b);

// 1 when the text is non-empty and made only of 0-9, '+' and '-'.
int IsNumberString(const char* text);

// The sum of all bytes (unsigned) up to the NUL, modulo 2^32; 0 for null or empty. The key
// for words passed as numbers between layers and for variable-name lookups.
uint32_t StringByteSum(const char* text);

// The width in bytes of the blank at p (space, TAB, CR, LF: 1; the full-width space 0x81 0x40:
// 2), or 0 when p holds no blank.
int SjisBlankWidth(const char* p);

// --- Script scanner -------------------------------------------------------------------

// Skips one comment or line end at *position ("//" lines, nested "/* */" blocks, a line end
// and a '.'-line that follows it). 1 when it moved *position, else 0.
int SkipComment(const char** position);
inline int SkipComment(char** position) {
  return SkipComment(const_cast<const char**>(position));
}

// The '}' that closes the first '{' from text on, skipping comments and double-quoted
// strings; null when there is none. A '"' is escaped only when the character before it, found
// by SjisPrevChar, begins with '\'.
const char* FindClosingBrace(const char* text);
inline char* FindClosingBrace(char* text) {
  return const_cast<char*>(FindClosingBrace(static_cast<const char*>(text)));
}

// --- Colours --------------------------------------------------------------------------

// A colour is 0x00RRGGBB; an alpha is 0..255 on its own.
struct ColorWord {
  const char* word;  // upper case
  uint32_t value;
};
constexpr int kColorWordCount = 17;
// Looked up in this order, each as a prefix of the upper-cased text.
extern const ColorWord kColorWords[kColorWordCount];

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA", "RGB(rr,gg,bb)", "RGBA(rr,gg,bb,aa)", or
// anything ParseHexOrColorName takes (alpha 255). 0 for a null or empty text; else 1 with
// both outputs (each may be null) written.
int ParseColor(const char* text, uint32_t* color, uint32_t* alpha);

// A colour word (as a prefix, after "#", '"' or "0X"), else the hexadecimal digits of the
// text with every other byte skipped. At most the first 255 bytes are looked at. 0 for null
// or empty.
uint32_t ParseHexOrColorName(const char* text);

// --- Paths and messages ---------------------------------------------------------------

// The file name of a path: the text after the last '/' or '\', stepping over two-byte
// characters whole (the trail byte 0x5C of a character such as 0x95 0x5C is no separator).
// Every reader of a base name (the name hash, the file-name part) splits here, so a path names
// the same file for all of them. The path itself for a path without separators; null for null.
const char* FindFileNamePart(const char* path);

// Copies the text after the last '/' or '\' (two-byte characters whole) into dest. 0 when
// the path is null or empty or ends in a separator, dest is null, or the name needs capacity
// or more bytes; on success dest's capacity bytes are zeroed first.
int GetFileNamePart(const char* path, char* dest, size_t capacity);

// Source of the string-table texts, installed by the string table at start-up. Copies the
// text of id into dest (bounded, NUL-terminated) and returns 1, or returns 0 for an unknown id.
using StringTableLoader = int (*)(uint32_t id, char* dest, size_t capacity);
void SetStringTableLoader(StringTableLoader loader);
// Loads text id through the installed loader into a buffer of capacity bytes; an unknown id
// or no loader gives an empty text and 0.
int LoadStringText(uint32_t id, char* dest, size_t capacity);

// String-table id of the game title, the caption of every error box.
constexpr uint32_t kGameTitleStringId = 103;

// Shows string-table text id (cut at 512 bytes) with the game title as caption. Blocks until
// answered; returns the box's answer code (plat::kBoxOk ...). Any thread.
int ShowErrorMessage(uint32_t stringId, plat::BoxIcon icon,
                     plat::BoxButtons buttons = plat::BoxButtons::Ok);

// The drive letter of a disc with this volume label: this platform has no drive letters, so
// always 0 (callers then keep their first path).
char FindDriveByVolumeLabel(const char* label);
