/*
 * Creates, shares, copies and frees 32-bit pictures, and fills them from the screen or the scene
 * snapshot. An image is built in stages: a header, then a pixel block with two spare rows, then a
 * table of row pointers; NewImage runs all three and undoes a partial result. DestroyImage is the
 * common way out: it frees a plain image at once, but only drops a reference on one marked
 * preloaded. Blits share one clipping routine, and the capture and scaling functions share one
 * nearest-pixel sampler whose steps are based on an 800 x 600 screen.
 */
#include "foundation/cpu_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/image_capture_hooks.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"

ImageCaptureHooks gImageCaptureHooks = {};

namespace {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

bool SideInRange(int32_t side) { return side > 0 && side <= kMaxImageSide; }

// Sizes are capped, so (height + 2) x width x 4 fits easily in 64 bits.
size_t PixelBlockBytes(int32_t width, int32_t height) {
  // The two extra rows are part of every block: 800 x 600 takes 602 x 800 x 4 = 1926400 bytes.
  return static_cast<size_t>(height + 2) * static_cast<size_t>(width) * 4u;
}

// The row is not checked. Rows up to height + 1 lie inside the block, because of the spare rows.
uint8_t* RowAt(const CpuImage* image, int64_t y) {
  return image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->width) * 4u;
}

void FreePixelBlock(CpuImage* image) {
  // pixels may point pixelOffset bytes into the block, so the address to free is found by stepping
  // back.
  if (image->pixels) FreeBlock(image->pixels - image->pixelOffset);
  image->pixels = nullptr;
  image->pixelOffset = 0;
}

// The pixel of a width x height source that the 16.16 steps pick for (x, y), clamped so a
// source smaller than the nominal 800 x 600 is never read outside.
const uint8_t* SamplePixel(const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int64_t x, int64_t y,
                           uint32_t stepX, uint32_t stepY) {
  // The upper 16 bits of the product are the source column: for a 200 pixel wide target the step
  // is 262144 (4.0), so x = 10 reads column 40.
  int64_t sx = (x * stepX) >> 16;
  int64_t sy = (y * stepY) >> 16;
  sx = std::min<int64_t>(sx, srcWidth - 1);
  sy = std::min<int64_t>(sy, srcHeight - 1);
  return pixels + (static_cast<size_t>(sy) * static_cast<size_t>(srcWidth) + static_cast<size_t>(sx)) * 4u;
}

// Fills the whole of image from the back buffer or another source by nearest sampling with
// 16.16 steps taken from the nominal screen size; alpha forced to 255.
void SampleInto(CpuImage* image, const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint32_t stepX,
                uint32_t stepY) {
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* out = RowAt(image, y);
    for (int32_t x = 0; x < image->width; ++x) {
      const uint8_t* p = SamplePixel(src, srcWidth, srcHeight, x, y, stepX, stepY);
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
      out[3] = 255;
      out += 4;
    }
  }
}

// Rounds down, so the last sample stays inside the nominal size: 800 to 300 gives 174762, and x =
// 299 reads column 797. side must not be 0.
uint32_t StepFor(int32_t nominal, int32_t side) {
  return static_cast<uint32_t>((static_cast<uint64_t>(nominal) * 65536u) / static_cast<uint64_t>(side));
}

// Samples the back buffer into image. The caller has done any redraw it wanted.
int SampleBackBuffer(CpuImage* image, uint32_t stepX, uint32_t stepY) {
  if (!PresentFunctions.GetBackBuffer) return 0;
  FrameDrawn.store(1);
  uint32_t bbWidth = 0;
  uint32_t bbHeight = 0;
  uint32_t* bb = nullptr;
  if (!PresentFunctions.GetBackBuffer(&bbWidth, &bbHeight, &bb)) return 0;
  int ok = 0;
  // The size is checked before the casts to signed and before any pixel is read. A refused buffer
  // still passes through the release below, since it was obtained.
  if (bb && bbWidth > 0 && bbHeight > 0 && bbWidth <= static_cast<uint32_t>(kMaxImageSide) &&
      bbHeight <= static_cast<uint32_t>(kMaxImageSide)) {
    SampleInto(image, reinterpret_cast<const uint8_t*>(bb), static_cast<int32_t>(bbWidth),
               static_cast<int32_t>(bbHeight), stepX, stepY);
    ok = 1;
  }
  if (PresentFunctions.ReleaseBackBuffer) PresentFunctions.ReleaseBackBuffer();
  return ok;
}

// A header with a zeroed pixel block and its row table, flags set; null on any failure.
CpuImage* NewImage(int32_t width, int32_t height, uint16_t flags) {
  CpuImage* image = AllocImageHeader();
  if (!image) return nullptr;
  if (!AllocImagePixels(image, width, height) || !BuildImageRows(image)) {
    // Works on a half-built image: the flags are still 0, so it is freed directly, and ClearImage
    // accepts a missing block or table.
    DestroyImage(&image);
    return nullptr;
  }
  image->flags = flags;
  return image;
}

}  // namespace

CpuImage* AllocImageHeader() {
  CpuImage* image = new (std::nothrow) CpuImage{};
  // Code that holds the image can free it through this pointer, as the control bar does when it
  // gets no sprite.
  if (image) image->destroy = DestroyImage;
  return image;
}

namespace {
int AttachPixels(CpuImage* image, int32_t width, int32_t height, bool zeroed) {
  // An image that already has pixels is refused, since replacing the pointer would lose the old
  // block.
  if (!image || image->pixels || !SideInRange(width) || !SideInRange(height)) return 0;
  const size_t bytes = PixelBlockBytes(width, height);
  void* block = zeroed ? AllocBlock(bytes) : AllocBlockForOverwrite(bytes);
  if (!block) return 0;
  // Only the spare rows are cleared in this case, so the caller must write the whole picture
  // before anything reads it.
  if (!zeroed) {
    const size_t picture = static_cast<size_t>(height) * static_cast<size_t>(width) * 4u;
    std::memset(static_cast<uint8_t*>(block) + picture, 0, bytes - picture);  // the spare rows
  }
  image->pixels = static_cast<uint8_t*>(block);
  image->pixelOffset = 0;
  image->width = image->secondWidth = width;
  image->height = image->secondHeight = height;
  return 1;
}
}  // namespace

int AllocImagePixels(CpuImage* image, int32_t width, int32_t height) {
  return AttachPixels(image, width, height, true);
}

int AllocImagePixelsForOverwrite(CpuImage* image, int32_t width, int32_t height) {
  return AttachPixels(image, width, height, false);
}

int BuildImageRows(CpuImage* image) {
  if (!image || !image->pixels || image->rows || !SideInRange(image->width) || !SideInRange(image->height)) {
    return 0;
  }
  // The table has four entries per row. For a height of 600 that is 2400: entries 0 to 599 are the
  // picture, and 600 to 2399 all point to spare row 601, so a row index somewhat too large still
  // reaches memory of the block.
  const size_t count = static_cast<size_t>(image->height) * 4u;
  uint8_t** rows = new (std::nothrow) uint8_t*[count];
  if (!rows) return 0;
  for (int32_t y = 0; y < image->height; ++y) rows[y] = RowAt(image, y);
  uint8_t* spare = RowAt(image, image->height + 1);
  for (size_t i = static_cast<size_t>(image->height); i < count; ++i) rows[i] = spare;
  image->rows = rows;
  return 1;
}

CpuImage* CreateImage(int32_t width, int32_t height, uint32_t colour, uint32_t alpha) {
  if (!SideInRange(width) || !SideInRange(height)) return nullptr;
  // The width is rounded up to a multiple of 4, so 797 becomes 800 and 801 becomes 804. Callers
  // must read the real width from the image. The limit is tested again because rounding can pass
  // it.
  const int32_t rounded = (width + 3) & ~3;
  if (rounded > kMaxImageSide) return nullptr;
  alpha &= 0xFFu;
  CpuImage* image = NewImage(rounded, height, alpha == 255 ? ImageOpaque : ImageHasAlpha);
  if (!image) return nullptr;
  // Alpha sits in the top byte and any top byte in colour is dropped. The fill below covers the
  // spare rows too.
  const uint32_t value = (alpha << 24) | (colour & 0x00FFFFFFu);
  const size_t words = PixelBlockBytes(rounded, height) / 4u;
  uint8_t* p = image->pixels;
  for (size_t i = 0; i < words; ++i, p += 4) std::memcpy(p, &value, 4);
  return image;
}

CpuImage* CloneImage(const CpuImage* source) {
  if (!source || !source->pixels) return nullptr;
  // The preloaded flag is not carried over: the copy has a single owner and no reference count, so
  // DestroyImage must free it directly. The width is kept exactly, without the rounding of
  // CreateImage, so the whole block can be copied in one go.
  CpuImage* image = NewImage(source->width, source->height, static_cast<uint16_t>(source->flags & ~ImagePreloaded));
  if (!image) return nullptr;
  std::memcpy(image->pixels, source->pixels, PixelBlockBytes(source->width, source->height));
  image->secondWidth = source->secondWidth;
  image->secondHeight = source->secondHeight;
  image->shadeKey = source->shadeKey;
  image->filterKey = source->filterKey;
  return image;
}

// Empties the image but keeps the header, which can then take new pixels through AllocImagePixels.
void ClearImage(CpuImage* image) {
  if (!image) return;
  if (image->unfiltered) {
    // Without the flag DestroyImage frees the copy outright instead of only lowering a count.
    image->unfiltered->flags &= static_cast<uint16_t>(~ImagePreloaded);
    DestroyImage(&image->unfiltered);
  }
  delete[] image->rows;
  image->rows = nullptr;
  FreePixelBlock(image);
  image->flags = 0;
  image->width = image->height = image->secondWidth = image->secondHeight = 0;
  image->shadeKey = image->filterKey = 0;
}

namespace {
// Ends the image whatever its count says, so it is called only for an uncounted image or after the
// last reference is gone. The header must come from AllocImageHeader, because it is deleted here.
void FreeImage(CpuImage* image) {
  image->flags &= static_cast<uint16_t>(~ImagePreloaded);
  ClearImage(image);
  delete image;
}
}  // namespace

int DestroyImage(CpuImage** image) {
  if (!image || !*image) return 0;
  CpuImage* img = *image;
  *image = nullptr;
  // The caller's pointer is already null at this point, so calling again with the same variable
  // returns 0. Other holders of a preloaded image keep it alive.
  if (img->flags & ImagePreloaded) {
    ReleaseImageReference(img);
  } else {
    FreeImage(img);
  }
  return 1;
}

void MarkImagePreloaded(CpuImage* image) {
  if (!image) return;
  // The count starts at 1 for the caller. Marking an image that is already shared would reset its
  // count and lose the other holders.
  image->references.store(1);
  image->flags |= ImagePreloaded;
}

void RetainImage(CpuImage* image) {
  // The caller must already hold a reference; otherwise the last one could go, and the image with
  // it, before the count is raised.
  if (image) image->references.fetch_add(1);
}

void ReleaseImageReference(CpuImage* image) {
  if (!image) return;
  // A count already at 0 (an image marked by hand, never counted) is left alone rather than
  // wrapped.
  uint32_t n = image->references.load();
  // A failed exchange reloads n, and a successful one leaves the old count in it. So n == 1 below
  // is true for just the one thread that took the last reference, and 0 frees nothing.
  while (n != 0 && !image->references.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) FreeImage(image);
}

namespace {

// The clipped rectangle a blit copies; false when the blit is refused.
struct BlitSpan {
  int64_t srcX, dstX, dstY, columns, rows;
};

bool ClipBlit(const CpuImage* d, const CpuImage* s, int32_t x, int32_t y, BlitSpan* span) {
  if (!d || !s || !d->pixels || !s->pixels) return false;
  // Refused only when the destination is smaller both ways; if just one side is too small, the
  // blit is clipped.
  if (d->width < s->width && d->height < s->height) return false;
  if (x >= d->width || y >= d->height) return false;
  span->dstY = y < 0 ? 0 : y;
  // With x = -10 and a source 100 wide, copying starts at source column 10 and 90 columns remain.
  // The value is widened before the sign change, so even the lowest int32_t does not overflow.
  span->srcX = x < 0 ? -static_cast<int64_t>(x) : 0;
  span->dstX = x < 0 ? 0 : x;
  span->columns = std::min<int64_t>(s->width - span->srcX, d->width - span->dstX);
  span->rows = std::min<int64_t>(s->height, d->height - span->dstY);
  // A source wholly left of the destination gives a negative count; it becomes 0, and both blits
  // then succeed without writing.
  if (span->columns < 0) span->columns = 0;
  return true;
}

}  // namespace

int BlitImage(CpuImage* destination, const CpuImage* source, int32_t x, int32_t y) {
  BlitSpan span;
  if (!ClipBlit(destination, source, x, y, &span)) return 0;
  if (span.columns == 0) return 1;
  const size_t bytes = static_cast<size_t>(span.columns) * 4u;
  for (int64_t i = 0; i < span.rows; ++i) {
    std::memmove(RowAt(destination, span.dstY + i) + span.dstX * 4, RowAt(source, i) + span.srcX * 4, bytes);
  }
  return 1;
}

// Only alpha is taken from the source; the colour channels come from colour. For 0xFF8040 blue is
// 0x40, green 0x80 and red 0xFF.
int BlitAlphaWithColor(CpuImage* destination, const CpuImage* source, int32_t x, int32_t y, uint32_t colour) {
  BlitSpan span;
  if (!ClipBlit(destination, source, x, y, &span)) return 0;
  const uint8_t blue = static_cast<uint8_t>(colour);
  const uint8_t green = static_cast<uint8_t>(colour >> 8);
  const uint8_t red = static_cast<uint8_t>(colour >> 16);
  for (int64_t i = 0; i < span.rows; ++i) {
    uint8_t* out = RowAt(destination, span.dstY + i) + span.dstX * 4;
    const uint8_t* in = RowAt(source, i) + span.srcX * 4;
    for (int64_t c = 0; c < span.columns; ++c, out += 4, in += 4) {
      out[0] = blue;
      out[1] = green;
      out[2] = red;
      out[3] = in[3];
    }
  }
  return 1;
}

CpuImage* CaptureScreenImage(int32_t width, int skipHideable) {
  if (!SideInRange(width) || !PresentFunctions.GetBackBuffer) return nullptr;
  CpuImage* image = NewImage(width, kScreenHeight, ImageScreenCapture);
  if (!image) return nullptr;
  if (gSystem.EngineState.load() != StateLoading && gImageCaptureHooks.redrawAllObjects) {
    SceneLockGuard sceneLock(SceneLock);
    // If the lock is not obtained the redraw is skipped, and the capture takes the back buffer as
    // it stands.
    if (sceneLock.owns()) gImageCaptureHooks.redrawAllObjects(skipHideable);
  }
  if (!SampleBackBuffer(image, StepFor(kScreenWidth, width), StepFor(kScreenHeight, kScreenHeight))) {
    DestroyImage(&image);
    return nullptr;
  }
  return image;
}

// Refills the caller's image in place, so its block, row table and flags stay the same. When the
// back buffer cannot be used, the old pixels remain.
int CaptureScreenInto(CpuImage* image, int skipHideable) {
  if (!image || !image->pixels || !SideInRange(image->width) || !SideInRange(image->height)) return 0;
  if (!PresentFunctions.GetBackBuffer) return 0;
  if (gImageCaptureHooks.redrawAllObjects) gImageCaptureHooks.redrawAllObjects(skipHideable);
  return SampleBackBuffer(image, StepFor(kScreenWidth, image->width), StepFor(kScreenHeight, image->height));
}

CpuImage* ScaleSceneImage(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kScreenWidth || height > kScreenHeight) return nullptr;
  // The snapshot belongs to the presenter, which replaces it under SceneLock.
  SceneLockGuard sceneLock(SceneLock);
  // Without the lock the snapshot could be replaced while it is being read, so nothing is
  // returned. The guard lives until the function ends and so covers the sampling too.
  if (!sceneLock.owns()) return nullptr;
  const CpuImage* snapshot = SceneSnapshot;
  if (!snapshot || !snapshot->pixels || snapshot->width <= 0 || snapshot->height <= 0) return nullptr;
  CpuImage* image = NewImage(width, height, ImageScreenCapture);
  if (!image) return nullptr;
  // A 400 x 300 result has steps of 131072, which takes every second pixel both ways.
  SampleInto(image, snapshot->pixels, snapshot->width, snapshot->height, StepFor(kScreenWidth, width),
             StepFor(kScreenHeight, height));
  return image;
}
