#include "foundation/color_filter.h"

#include <cstring>

#include "foundation/cpu_image.h"

namespace {

constexpr LuminanceTables MakeLuminanceTables() {
  LuminanceTables t{};
  for (int i = 0; i < 256; ++i) {
    t.w28[i] = static_cast<uint8_t>((28 * i) / 256);
    t.w151[i] = static_cast<uint8_t>((151 * i) / 256);
    t.w77[i] = static_cast<uint8_t>((77 * i) / 256);
  }
  return t;
}

struct ShadeLevel {
  uint32_t key;
  int passes;
};
constexpr ShadeLevel kShadeLevels[] = {{764, 1}, {376, 2}, {449, 4}, {683, 8}, {381, 16}, {769, 24}, {464, 32}};

bool HasPixels(const CpuImage* image) {
  return image && image->pixels && image->width > 0 && image->height > 0;
}

uint8_t* PixelAt(CpuImage* image, int32_t x, int32_t y) {
  return image->pixels + (static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)) * 4u;
}

// Runs fn(pixel) over every pixel of every row (the spare rows are not part of the picture).
template <typename Fn>
int ForEachPixel(CpuImage* image, Fn fn) {
  if (!HasPixels(image)) return 0;
  const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  uint8_t* p = image->pixels;
  for (size_t i = 0; i < count; ++i, p += 4) fn(p);
  return 1;
}

uint8_t Grey(const LuminanceTables& t, const uint8_t* p) {
  return static_cast<uint8_t>(t.w77[p[0]] + t.w151[p[1]] + t.w28[p[2]]);
}

uint8_t AddOrWhite(uint8_t g, int add, int above) { return g > above ? 255 : static_cast<uint8_t>(g + add); }

// Keeps the pixels from before the first change, as an exact clone (same width, so restoring
// is a plain copy back).
int EnsureUnfiltered(CpuImage* image) {
  if (image->unfiltered) return 1;
  image->unfiltered = CloneImage(image);
  return image->unfiltered ? 1 : 0;
}

// Copies the unfiltered pixels back into the image's own block (so pointers to the pixels
// stay valid) and drops the copy. 0 when there is none.
int RestoreUnfiltered(CpuImage* image) {
  CpuImage* copy = image->unfiltered;
  if (!copy) return 0;
  if (copy->width == image->width && copy->height == image->height && copy->pixels) {
    std::memcpy(image->pixels, copy->pixels,
                static_cast<size_t>(image->height + 2) * static_cast<size_t>(image->width) * 4u);
  }
  DestroyImage(&image->unfiltered);
  return 1;
}

// One in-place 3 x 3 box pass over the inner pixels, top to bottom and left to right, so the
// neighbours above and to the left already hold their new values.
void ShadePass(CpuImage* image) {
  const int32_t w = image->width;
  const int32_t h = image->height;
  const size_t stride = static_cast<size_t>(w) * 4u;
  for (int32_t y = 1; y < h - 1; ++y) {
    for (int32_t x = 1; x < w - 1; ++x) {
      uint8_t* centre = PixelAt(image, x, y);
      for (int c = 0; c < 4; ++c) {
        const uint8_t* up = centre - stride + c;
        const uint8_t* mid = centre + c;
        const uint8_t* down = centre + stride + c;
        const unsigned sum = up[-4] + up[0] + up[4] + mid[-4] + mid[0] + mid[4] + down[-4] + down[0] + down[4];
        centre[c] = static_cast<uint8_t>(sum / 9u);
      }
    }
  }
}

// The edges take their neighbours' values; a copy whose source lies outside a picture of one
// row or one column is skipped.
void CopyShadeEdges(CpuImage* image) {
  const int32_t w = image->width;
  const int32_t h = image->height;
  const size_t stride = static_cast<size_t>(w) * 4u;
  if (h >= 2) {
    std::memcpy(PixelAt(image, 0, 0), PixelAt(image, 0, 1), stride);
    std::memcpy(PixelAt(image, 0, h - 1), PixelAt(image, 0, h - 2), stride);
  }
  if (w >= 2) {
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(PixelAt(image, 0, y), PixelAt(image, 1, y), 4);
      std::memcpy(PixelAt(image, w - 1, y), PixelAt(image, w - 2, y), 4);
    }
  }
}

}  // namespace

LuminanceTables gGreyLuminance = MakeLuminanceTables();
LuminanceTables gSepiaLuminance = MakeLuminanceTables();

int InitLuminanceTables() {
  gGreyLuminance = MakeLuminanceTables();
  gSepiaLuminance = MakeLuminanceTables();
  return 1;
}

int FilterMonochrome(CpuImage* image) {
  return ForEachPixel(image, [](uint8_t* p) { p[0] = p[1] = p[2] = Grey(gGreyLuminance, p); });
}

int FilterSepia(CpuImage* image) {
  return ForEachPixel(image, [](uint8_t* p) {
    const uint8_t g = Grey(gSepiaLuminance, p);
    p[0] = g;
    p[1] = p[2] = AddOrWhite(g, 30, 225);
  });
}

int FilterNocterBlue(CpuImage* image) {
  return ForEachPixel(image, [](uint8_t* p) {
    const uint8_t g = Grey(gGreyLuminance, p);
    p[0] = AddOrWhite(g, 80, 175);
    p[1] = AddOrWhite(g, 20, 235);
    p[2] = g;
  });
}

int FilterNegaPosi(CpuImage* image) {
  return ForEachPixel(image, [](uint8_t* p) {
    p[0] = static_cast<uint8_t>(255 - p[0]);
    p[1] = static_cast<uint8_t>(255 - p[1]);
    p[2] = static_cast<uint8_t>(255 - p[2]);
  });
}

int ShadePasses(uint32_t key) {
  for (const ShadeLevel& level : kShadeLevels) {
    if (level.key == key) return level.passes;
  }
  return 0;
}

int ApplyColorFilter(uint32_t key, CpuImage* image) {
  if (!HasPixels(image)) return 0;
  int (*filter)(CpuImage*) = nullptr;
  switch (key) {
    case FilterKeyNull:
      if (!RestoreUnfiltered(image)) return 0;
      image->filterKey = 0;
      if (image->shadeKey) ShadeImage(image, image->shadeKey);
      return 1;
    case FilterKeyMonochrome: filter = FilterMonochrome; break;
    case FilterKeySepia: filter = FilterSepia; break;
    case FilterKeyNocterBlue: filter = FilterNocterBlue; break;
    case FilterKeyNegaPosi: filter = FilterNegaPosi; break;
    default: return 0;
  }
  // A second filter works on the output of the first; the copy keeps the pixels from before
  // the first.
  if (!EnsureUnfiltered(image)) return 0;
  image->filterKey = key;
  return filter(image);
}

int ShadeImage(CpuImage* image, uint32_t key) {
  if (!HasPixels(image)) return 0;
  if (key == ShadeKeyRestore || key == FilterKeyNull) {
    if (!RestoreUnfiltered(image)) return 0;
    image->shadeKey = 0;
    if (image->filterKey) ApplyColorFilter(image->filterKey, image);
    return 1;
  }
  const int passes = ShadePasses(key);
  if (passes == 0 || !EnsureUnfiltered(image)) return 0;
  image->shadeKey = key;
  for (int i = 0; i < passes; ++i) ShadePass(image);
  CopyShadeEdges(image);
  return 1;
}
