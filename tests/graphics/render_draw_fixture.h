// A drawing scene for the sprite-drawing tests: an 800 x 602 back buffer served through
// PresentFunctions (no window), a background pattern, and a 320 x 240 sprite with an alpha
// channel whose texels all differ, placed so that its edges fall on odd and even columns.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/cpu_image.h"
#include "graphics/blend.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/sprite.h"
#include "graphics/sprite_transform.h"
#include "tests/support/image_fixtures.h"

inline std::vector<uint32_t> gFakeBackBuffer(800 * 602);
inline int gBackBufferTakes = 0;

inline int FakeGetBackBuffer(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  ++gBackBufferTakes;
  if (width) *width = 800;
  if (height) *height = 600;
  if (pixels) *pixels = gFakeBackBuffer.data();
  return 1;
}
inline void FakeReleaseBackBuffer() {}

inline uint32_t BackgroundPixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 131) * 2654435761u >> 8;
}
inline uint32_t SpriteTexel(int x, int y) {
  const uint32_t mix = static_cast<uint32_t>(x * 2246822519u + y * 3266489917u);
  return (mix & 0x00FFFFFF) | (static_cast<uint32_t>((x + y * 3) & 255) << 24);
}

class FakeBackBuffer {
 public:
  FakeBackBuffer() : saved_(PresentFunctions) {
    PresentFunctions.GetBackBuffer = FakeGetBackBuffer;
    PresentFunctions.ReleaseBackBuffer = FakeReleaseBackBuffer;
    gBackBufferTakes = 0;
    FillBackground();
  }
  ~FakeBackBuffer() { PresentFunctions = saved_; }
  static void FillBackground() {
    for (int y = 0; y < 602; ++y)
      for (int x = 0; x < 800; ++x) gFakeBackBuffer[y * 800 + x] = BackgroundPixel(x, y);
  }

 private:
  PresentFunctionTable saved_;
};

// A 320 x 240 sprite with an alpha channel at (x, y), drawn in the full-screen clip.
struct TestSprite {
  ClipRect clip{0, 0, 800 * 4, 600};
  Sprite* sprite = nullptr;

  TestSprite(int32_t x, int32_t y, uint32_t mode, uint8_t alpha, int32_t w = 320, int32_t h = 240) {
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (int ty = 0; ty < h; ++ty)
      for (int tx = 0; tx < w; ++tx) texels[ty * w + tx] = SpriteTexel(tx, ty);
    CpuImage* image = MakeTestImage(w, h, texels);
    image->flags = ImageHasAlpha;
    sprite = CreateSpriteForImage(image);
    sprite->ownsImage = 1;
    sprite->clipRect = &clip;
    sprite->alpha = alpha;
    SelectBlendRoutines(sprite, mode);
    TransformSprite(sprite->geometry, nullptr, 600, x, y);
  }
  ~TestSprite() { ReleaseSprite(&sprite); }
};
