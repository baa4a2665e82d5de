// The INI reader: finds one key of one section in a settings text (Shift-JIS, CR LF or LF line
// ends) held in memory, such as a loaded "system/System.ini". It keeps no state, so any thread
// may call it on a text that nobody changes meanwhile.
//
// The text's shape:
//   [section]          a section header, at the start of a line (blanks before it allowed)
//   key = value        a key at the start of a line, blanks, '=', blanks, the value
//   ; comment          a line whose first non-blank is ';'
// A section runs until the next line that begins with '['. A value ends at the line end, at two
// blanks in a row, or at a blank followed by ';'; a single blank inside a value is part of it,
// and so is a ';' right after a non-blank byte. Blanks are space, TAB and the full-width space.
#pragma once

#include <cstddef>

// Modes of IniGetValue.
constexpr int IniModeText = 1;    // the value as a NUL-terminated text
constexpr int IniModeNumber = 2;  // the value as a signed decimal number into an int32_t

// Values are at most this many bytes; a longer one is cut there (never inside a two-byte
// character) before it is used.
constexpr size_t IniValueLimit = 511;

// Looks up key in section of the text (textSize bytes; a NUL ends it earlier).
// The output (outputSize bytes) is zeroed first, also when nothing is found, so a caller can
// apply its default after a 0.
// Returns 1 when the key was found with a non-empty value and stored:
//   IniModeText: the value must be shorter than outputSize, else 0;
//   IniModeNumber: leading blanks and one sign, then digits up to the first other byte (no
//   digits give 0; values beyond the int32_t range saturate); outputSize must be exactly 4,
//   otherwise 1 is returned and nothing is written.
// Returns 0 for a null or empty text, section or key, a section name over 509 or a key over
// 511 bytes, a missing section or key, an empty value or another mode.
int IniGetValue(const char* text, size_t textSize, const char* section, const char* key,
                void* output, size_t outputSize, int mode);

// The same for a NUL-terminated text.
int IniGetValue(const char* text, const char* section, const char* key, void* output,
                size_t outputSize, int mode);
