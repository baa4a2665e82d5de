// The one formatter for "a file-name pattern with one number": the express-skip frames, the
// click-wait icon frames and every other numbered file name that comes from a setting, a
// script or a save. Such texts are never used as printf formats.
//
// A pattern has at most one integer field, written "%d" with an optional "0" flag and an
// optional width ("%d", "%3d", "%03d"); "%%" gives one "%"; everything else, other "%" forms
// included, is copied as it stands. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Widths above this are refused (no file name is that long).
constexpr int kNumberPatternMaxWidth = 255;

// Writes the pattern with its field replaced by number into out (capacity bytes, always
// terminated when capacity > 0). Returns 1; 0 when the pattern has a second integer field, a
// width above kNumberPatternMaxWidth, or the result (with its terminator) does not fit; out is
// then the empty text. A pattern without a field is copied (with "%%" made "%").
int FormatNumberPattern(char* out, size_t capacity, const char* pattern, int32_t number);

// Number of integer fields in the pattern (0, 1, or more for a pattern the formatter refuses).
int CountNumberFields(const char* pattern);
