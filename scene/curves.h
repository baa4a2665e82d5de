// Curves of the timed changes. A script names a curve by a word; when a change starts, the
// word picks one of eleven fillers, and the filler precomputes a CurveTable with one entry per
// frame, so that the per-frame ticks only index the table and never evaluate the curve.
//
// A table for a change of n steps holds 2n doubles in a memory block: entries 0 to n are
// value x f(i / n) (entry 0 is 0, entry n is value up to rounding), entries n + 1 to 2n - 1
// are -1.0. The block always has room for entry 0, so a table of 0 steps can still be read
// at its start. The owner keeps only the pointer and frees the table by FreeCurveTable (its
// reset does) or replaces it with the next fill.
//
// Curve words are never kept as names: a word reduces to its curve key, and words with the
// same key select the same curve.
//
// Threads and locks: pure functions over the owner's pointer; the slots that own tables are
// written under SceneLock.
#pragma once

#include <cstddef>
#include <cstdint>

// The owner's pointer to its table: null, or a memory block of doubles.
using CurveTable = double*;

// Fills the owner's table for n steps of the amount value: 1, or 0 when the table could not be
// allocated (the owner's pointer is then null). A negative n leaves an empty table and gives 1.
using CurveFiller = int (*)(CurveTable* holder, int32_t n, int32_t value);

// Frees the old table (when there is one), then allocates 2n entries, every one -1.0, and
// stores the table in *holder. 1; 0 when the block cannot be had, *holder then null. A
// negative n gives an empty table (only entry 0, which is 0).
int AllocCurveTable(CurveTable* holder, int32_t n);
// Frees the table and clears the pointer; a null holder or pointer does nothing.
void FreeCurveTable(CurveTable* holder);

// The allocator behind AllocCurveTable (AllocBlockForOverwrite); tests swap in one that
// refuses, to see how a fill handles memory running out.
extern void* (*CurveTableBlockAlloc)(size_t bytes);

// The key of a curve word: its first byte (the second when the first is a double quote) plus
// the sum of all its bytes, each taken unsigned. 0 for null or the empty word.
uint32_t CurveKey(const char* word);

// The filler for a curve word; never fails. Null, any word beginning with the four letters
// NULL in any case, and every key without a curve of its own give FillCurveLinear.
CurveFiller SelectTweenCurve(const char* word);

// The eleven curves, f(t) for t from 0 to 1 with f(0) = 0 and f(1) = 1.
int FillCurveLinear(CurveTable* holder, int32_t n, int32_t value);       // t
int FillCurveSquare(CurveTable* holder, int32_t n, int32_t value);       // t^2
int FillCurveCube(CurveTable* holder, int32_t n, int32_t value);         // t^3
int FillCurveQuartic(CurveTable* holder, int32_t n, int32_t value);      // t^4
int FillCurveSquareOut(CurveTable* holder, int32_t n, int32_t value);    // 1 - (1 - t)^2
int FillCurveCubeOut(CurveTable* holder, int32_t n, int32_t value);      // 1 - (1 - t)^3
int FillCurveQuarticOut(CurveTable* holder, int32_t n, int32_t value);   // 1 - (1 - t)^4
int FillCurveCosineInOut(CurveTable* holder, int32_t n, int32_t value);  // 0.5 - 0.5 cos(pi t)
int FillCurveArcCosine(CurveTable* holder, int32_t n, int32_t value);    // acos(1 - 2t) / pi
int FillCurveSineIn(CurveTable* holder, int32_t n, int32_t value);       // 1 - cos(t pi / 2)
int FillCurveSineOut(CurveTable* holder, int32_t n, int32_t value);      // sin(t pi / 2)
