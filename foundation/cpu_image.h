// CpuImage: every picture the engine holds in system memory (sprites, text surfaces, effects,
// thumbnails, saved images). 32-bit pixels, bytes blue, green, red, alpha, rows top-down and
// back to back, two spare rows after the last, and a row table four times the height whose
// entries from the height on all point at the last spare row, so readers that step a little
// below the picture stay inside the block.
//
// An image belongs to the thread or object that owns it; these functions take no lock. A
// preloaded image (flag ImagePreloaded) is shared: the preload cache and every caller that got
// it from LoadImageFile hold one counted reference each, DestroyImage drops the caller's, and
// the image is freed when the last holder lets go (so UnloadFile cannot pull it from under a
// sprite that still shows it). Nobody may change a preloaded image's pixels. The
// screen captures read the presenter's back buffer and snapshots (graphics/graphics_services.h)
// and redraw the scene through foundation/image_capture_hooks.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Image flags.
constexpr uint16_t ImageOpaque = 0x0004;        // alpha is ignored
constexpr uint16_t ImageHasAlpha = 0x0103;      // the alpha channel is meaningful
constexpr uint16_t ImageAlphaBit = 0x0100;      // the bit of ImageHasAlpha that filters test
constexpr uint16_t ImageScreenCapture = 0x0013;
constexpr uint16_t ImageChanged = 0x0010;       // changed in memory since it was loaded
constexpr uint16_t ImagePreloaded = 0x1000;     // owned by the preload cache

// Largest width or height any image may have. Sizes come from scripts and files; the cap keeps
// every pixel-block size far from overflow and bounds what a lying header can make us allocate.
constexpr int32_t kMaxImageSide = 16384;
// Most pixels a decoded picture file may have (4096 x 4096, 64 MiB of pixels): far above any
// picture an 800 x 600 game shows, and what a tiny file that declares a huge picture can make
// a decoder commit. Files whose width x height exceeds it are refused before any pixel
// memory is taken.
constexpr uint64_t kMaxDecodedPixels = uint64_t{4096} * 4096;

// True when a picture file of these sides may be decoded: each side within kMaxImageSide and
// the pixel count within kMaxDecodedPixels.
inline bool DecodedSizeAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= static_cast<uint64_t>(kMaxImageSide) &&
         height <= static_cast<uint64_t>(kMaxImageSide) && width * height <= kMaxDecodedPixels;
}

struct CpuImage;
using ImageDestroyOperation = int (*)(CpuImage** image);

struct CpuImage {
  void* owner;            // scene object or component owning the image; null when free
  uint16_t flags;
  int32_t width;          // pixels per row (the row stride is width x 4 bytes)
  int32_t height;         // rows
  int32_t secondWidth;    // the size the image stands for
  int32_t secondHeight;
  uint32_t shadeKey;      // 0 when no shade is applied
  uint32_t filterKey;     // 0 when no colour filter is applied
  uint32_t pixelOffset;   // how far pixels lie behind the start of their memory block
  uint8_t* pixels;        // (height + 2) rows of width pixels
  uint8_t** rows;         // 4 x height row pointers
  ImageDestroyOperation destroy;  // DestroyImage
  CpuImage* unfiltered;   // the pixels from before the first colour filter or shade; or null
  std::atomic<uint32_t> references;  // holders of a preloaded image; unused otherwise
};

// A zeroed header whose destroy operation is set, or null.
CpuImage* AllocImageHeader();
// Gives a header a zeroed pixel block for (height + 2) rows of width pixels and sets the four
// sizes. 0 when the image already has pixels, a side is 0 or less or above kMaxImageSide, or
// memory runs out; the image is unchanged then.
int AllocImagePixels(CpuImage* image, int32_t width, int32_t height);
// The same for a decoder that writes every pixel of every row itself: only the spare rows and
// the block's slack are zeroed.
int AllocImagePixelsForOverwrite(CpuImage* image, int32_t width, int32_t height);
// 1, or 0 when the image is null, has no pixels, already has a row table, or memory runs out.
int BuildImageRows(CpuImage* image);
// A width x height image (width rounded up to a multiple of 4) whose every pixel, the spare rows
// included, is alpha x 2^24 + colour (0x00RRGGBB); flags ImageOpaque when alpha is 255, else
// ImageHasAlpha. Null for a side of 0 or less or above kMaxImageSide, or out of memory.
CpuImage* CreateImage(int32_t width, int32_t height, uint32_t colour, uint32_t alpha);
// An exact copy (sizes, flags, keys and every pixel including the spare rows; not the owner or
// the unfiltered copy), or null.
CpuImage* CloneImage(const CpuImage* source);
// Frees the pixel block, the row table and the unfiltered copy and zeroes the sizes, flags and
// keys, leaving an empty header (the owner and destroy operation stay). A decoder that fails
// part-way leaves the header this way so the next decoder can fill it.
void ClearImage(CpuImage* image);
// 0 when *image is null (or image is); 1 otherwise, and *image becomes null. Any other image
// is freed with its unfiltered copy; a preloaded image loses the caller's reference and is
// freed only when that was the last one.
int DestroyImage(CpuImage** image);
// Preloaded images: marks image preloaded with one reference (the cache's); adds a reference;
// drops one (freeing the image with the last). Any thread.
void MarkImagePreloaded(CpuImage* image);
void RetainImage(CpuImage* image);
void ReleaseImageReference(CpuImage* image);

// Row y of the image (0 <= y < height; up to 4 x height - 1 gives the last spare row).
inline uint8_t* ImageRow(const CpuImage* image, int32_t y) { return image->rows[y]; }

// Copies source into destination at (x, y), clipped. 0 for null images, when the destination
// is both narrower and lower than the source, or when x or y is at or beyond the destination's
// width or height; else 1 (also when nothing is left to copy). A negative x clips the source's
// left columns; a negative y puts the source's row 0 on row 0.
int BlitImage(CpuImage* destination, const CpuImage* source, int32_t x, int32_t y);
// As BlitImage, but each destination pixel becomes the colour's red, green and blue (colour
// 0x00RRGGBB) with the source pixel's alpha.
int BlitAlphaWithColor(CpuImage* destination, const CpuImage* source, int32_t x, int32_t y, uint32_t colour);

// A width x 600 image (width not rounded) sampled from the 800 x 600 back buffer after a
// redraw (none during loading, state 514), alpha forced to 255, flags ImageScreenCapture; or
// null (no back buffer, a bad width, out of memory). Takes SceneLock for the redraw.
CpuImage* CaptureScreenImage(int32_t width, int skipHideable);
// The same sampling into an existing image of any size. The caller holds SceneLock. 1, or 0
// for a null image or when no back buffer is available.
int CaptureScreenInto(CpuImage* image, int skipHideable);
// A width x height image sampled (nearest) from the scene snapshot, flags ImageScreenCapture;
// null when width is above 800 or height above 600, a side is 0 or less, there is no scene
// snapshot, or memory runs out. Takes SceneLock while it reads the snapshot. Save thumbnails
// use it.
CpuImage* ScaleSceneImage(int32_t width, int32_t height);
