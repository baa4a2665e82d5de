/*
 * Expands constant letter grids into ARGB pixel pictures on request. LoadProgramIcon picks a grid
 * by id, Draw sizes the caller's picture and fills it, and ColourOf turns each letter into a
 * colour. Nothing is cached and only the caller's picture is written, so calls with separate
 * pictures share no changing state.
 */
#include "resources/program_icons.h"

namespace {

// A speech bubble with three dots on a rounded blue tile. Each letter is one pixel; the
// palette below gives its colour.
struct PaletteColour {
  char letter;
  uint32_t argb;
};
constexpr PaletteColour kPalette[] = {
    {'.', 0x00000000u},  // transparent
    {'k', 0xFF1C2541u},  // outline
    {'B', 0xFF3A6EA5u},  // tile
    {'w', 0xFFF6F1E3u},  // bubble
    {'y', 0xFFE0A030u},  // dots
};

constexpr int kLargeSize = 32;
// The extra column holds each row's terminator: a row longer than 32 letters does not compile,
// while a shorter one is padded with zeros.
constexpr char kLargeRows[kLargeSize][kLargeSize + 1] = {
    "....kkkkkkkkkkkkkkkkkkkkkkkk....",
    "...kkBBBBBBBBBBBBBBBBBBBBBBkk...",
    "..kBBBBBBBBBBBBBBBBBBBBBBBBBBk..",
    ".kBBBBBBBBBBBBBBBBBBBBBBBBBBBBk.",
    "kkBBBBBBBBBBBBBBBBBBBBBBBBBBBBkk",
    "kBBBBBBBBBBkkkkkkkkkkBBBBBBBBBBk",
    "kBBBBBBBBkkwwwwwwwwwwkkBBBBBBBBk",
    "kBBBBBBkkwwwwwwwwwwwwwwkkBBBBBBk",
    "kBBBBBkwwwwwwwwwwwwwwwwwwkBBBBBk",
    "kBBBBkwwwwwwwwwwwwwwwwwwwwkBBBBk",
    "kBBBBkwwwwwwwwwwwwwwwwwwwwkBBBBk",
    "kBBBkwwwwwwwwwwwwwwwwwwwwwwkBBBk",
    "kBBBkwwwwyywwwwyywwwwyywwwwkBBBk",
    "kBBBkwwwyyyywwyyyywwyyyywwwkBBBk",
    "kBBkwwwwyyyywwyyyywwyyyywwwwkBBk",
    "kBBBkwwwwyywwwwyywwwwyywwwwkBBBk",
    "kBBBkwwwwwwwwwwwwwwwwwwwwwwkBBBk",
    "kBBBkwwwwwwwwwwwwwwwwwwwwwwkBBBk",
    "kBBBBkwwwwwwwwwwwwwwwwwwwwkBBBBk",
    "kBBBBBkwwwwwwwwwwwwwwwwwwkBBBBBk",
    "kBBBBBBkkwwwwwwwwwwwwwwkkBBBBBBk",
    "kBBBBBBBkwwwwwwwwwwwwkkBBBBBBBBk",
    "kBBBBBBBkwwwwkkkkkkkkBBBBBBBBBBk",
    "kBBBBBBkwwwwkBBBBBBBBBBBBBBBBBBk",
    "kBBBBBBkwwwkBBBBBBBBBBBBBBBBBBBk",
    "kBBBBBBkwkkBBBBBBBBBBBBBBBBBBBBk",
    "kBBBBBkwkBBBBBBBBBBBBBBBBBBBBBBk",
    "kkBBBBBkBBBBBBBBBBBBBBBBBBBBBBkk",
    ".kBBBBBBBBBBBBBBBBBBBBBBBBBBBBk.",
    "..kBBBBBBBBBBBBBBBBBBBBBBBBBBk..",
    "...kkBBBBBBBBBBBBBBBBBBBBBBkk...",
    "....kkkkkkkkkkkkkkkkkkkkkkkk....",
};

constexpr int kSmallSize = 16;
constexpr char kSmallRows[kSmallSize][kSmallSize + 1] = {
    "..kkkkkkkkkkkk..",
    ".kBBBBBBBBBBBBk.",
    "kBBBBkkkkkkBBBBk",
    "kBBkkwwwwwwkkBBk",
    "kBkwwwwwwwwwwkBk",
    "kBkwwwwwwwwwwkBk",
    "kkwwyywyywyywwkk",
    "kkwwyywyywyywwkk",
    "kBkwwwwwwwwwwkBk",
    "kBkwwwwwwwwwwkBk",
    "kBBkkwwwwwwkkBBk",
    "kBBkwwkkkkkBBBBk",
    "kBBkwkBBBBBBBBBk",
    "kBBBkBBBBBBBBBBk",
    ".kBBBBBBBBBBBBk.",
    "..kkkkkkkkkkkk..",
};

// A letter missing from the palette gives 0, the same value as '.', so a mistyped letter shows as
// a transparent pixel.
uint32_t ColourOf(char letter) {
  for (const PaletteColour& c : kPalette) {
    if (c.letter == letter) return c.argb;
  }
  return 0;
}

// Size is deduced from the grid, so one body serves both icons, but a grid must be square.
template <int Size>
void Draw(const char (&rows)[Size][Size + 1], plat::IconPicture* out) {
  constexpr int size = Size;
  out->width = size;
  out->height = size;
  // Replaces whatever a reused picture held; cells that a short row leaves out stay transparent.
  out->pixels.assign(static_cast<size_t>(size) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size && rows[y][x] != '\0'; ++x) {
      // Row-major index: in the large icon x = 5, y = 2 lands at 2 * 32 + 5 = 69, a 'B', stored as
      // 0xFF3A6EA5.
      out->pixels[static_cast<size_t>(y) * size + x] = ColourOf(rows[y][x]);
    }
  }
}

}  // namespace

// An unknown id leaves the picture as it was.
bool LoadProgramIcon(uint32_t id, plat::IconPicture* out) {
  if (!out) return false;
  if (id == IconProgram) {
    Draw(kLargeRows, out);
    return true;
  }
  if (id == IconProgramSmall) {
    Draw(kSmallRows, out);
    return true;
  }
  return false;
}
