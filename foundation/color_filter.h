// Colour filters (grey, sepia, blue tone, negative) and the shade that softens a picture, both
// applied to a CpuImage in place and both reversible: before the first change the pixels are
// kept in the image's unfiltered copy, and each filter remembers its key in the image so that
// taking one back re-applies the other. The routines are the plain per-pixel arithmetic.
// The image belongs to its caller (the scene object's request, under SceneLock); no lock here.
#pragma once

#include <cstdint>

struct CpuImage;

// Colour-filter keys (ApplyColorFilter).
constexpr uint32_t FilterKeyMonochrome = 759;
constexpr uint32_t FilterKeySepia = 370;
constexpr uint32_t FilterKeyNocterBlue = 750;
constexpr uint32_t FilterKeyNegaPosi = 598;
constexpr uint32_t FilterKeyNull = 315;  // restore
// Shade keys (ShadeImage) besides FilterKeyNull.
constexpr uint32_t ShadeKeyRestore = 592;

// The weights of the grey value g = W77[blue] + W151[green] + W28[red], each term rounded
// down on its own (white gives 253). Blue carries 77 and red 28: that weighting is the
// system's own look and is kept.
struct LuminanceTables {
  uint8_t w28[256];
  uint8_t w151[256];
  uint8_t w77[256];
};
extern LuminanceTables gGreyLuminance;   // used by the grey and blue-tone filters
extern LuminanceTables gSepiaLuminance;  // used by the sepia filter

// Fills both sets (they are also filled before start-up runs); 1.
int InitLuminanceTables();

// 1 done; 0 for a null image, an unknown key, a restore (FilterKeyNull) without an unfiltered
// copy, or when the copy cannot be made (the image is then unchanged).
int ApplyColorFilter(uint32_t key, CpuImage* image);
// Keys 764, 376, 449, 683, 381, 769, 464 give 1, 2, 4, 8, 16, 24, 32 passes of a 3 x 3 box
// average (edges copied from their neighbours); 592 and 315 restore. 1 or 0 as above.
int ShadeImage(CpuImage* image, uint32_t key);

// One filter over every pixel of every row, in place; alpha untouched. 1, 0 for a null image.
int FilterMonochrome(CpuImage* image);
int FilterSepia(CpuImage* image);
int FilterNocterBlue(CpuImage* image);
int FilterNegaPosi(CpuImage* image);
// The number of box passes of a shade key, 0 when the key is none.
int ShadePasses(uint32_t key);
