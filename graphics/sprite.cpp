/*
 * Builds and frees sprites, each pairing an image with a separately allocated geometry that holds
 * texture corners, model corners and placement. The factories go through one of two helpers, which
 * differ in whether the sprite owns its image; both allocate first and then fill the geometry from
 * a width and height. The quad and triangle factories afterwards overwrite the texture corners,
 * and the triangle one may overwrite the model corners too. Releasing a sprite follows the
 * ownership flag set here.
 */
#include "graphics/sprite.h"

#include <new>

#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "graphics/graphics_services.h"

namespace {

// Clamps instead of wrapping, so 40000 becomes 32767. The 64-bit parameter lets callers subtract 1
// from any int32_t size without overflow.
int16_t TexelIndex(int64_t v) {
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

// A sprite for an image the caller keeps; geometry set to width x height.
Sprite* SpriteForPiece(CpuImage* image, int32_t width, int32_t height) {
  if (!image) return nullptr;
  Sprite* sprite = AllocSprite();
  if (!sprite) return nullptr;
  sprite->image = image;
  // Overrides the 1 set by AllocSprite, so releasing this sprite leaves the caller's image alone.
  // The image must outlive the sprite.
  sprite->ownsImage = 0;
  InitSpriteGeometry(sprite->geometry, width, height);
  return sprite;
}

// Gives a new sprite an image it owns; destroys the image when no sprite can be made.
Sprite* SpriteOwning(CpuImage* image) {
  if (!image) return nullptr;
  Sprite* sprite = AllocSprite();
  if (!sprite) {
    DestroyImage(&image);
    return nullptr;
  }
  sprite->image = image;
  sprite->ownsImage = 1;
  InitSpriteGeometry(sprite->geometry, image->width, image->height);
  return sprite;
}

}  // namespace

int InitSpriteGeometry(SpriteGeometry* g, int32_t w, int32_t h) {
  if (!g) return 0;
  const double h2 = h >> 1;
  const double w2 = w >> 1;
  // Rows are counted inclusively from h2 down to bottom: height 5 gives 2 to -2, height 4 gives 2
  // to -1, so both span exactly h rows.
  const double bottom = (h & 1) ? -h2 : 1 - h2;
  g->vertexCount = 4;
  g->width = w;
  g->height = h;
  const int16_t right = TexelIndex(int64_t{w} - 1);
  const int16_t last = TexelIndex(int64_t{h} - 1);
  // Corners run top left, top right, bottom right, bottom left, and the model arrays below use the
  // same order.
  const int16_t u[4] = {0, right, right, 0};
  const int16_t v[4] = {0, 0, last, last};
  const double mx[4] = {-w2, w2, w2, -w2};
  const double my[4] = {h2, h2, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    g->texU[i] = u[i];
    g->texV[i] = v[i];
    g->model[i][0] = mx[i];
    g->model[i][1] = my[i];
  }
  g->position[0] = g->position[1] = 0;
  g->position[2] = 1000;
  for (int i = 0; i < 3; ++i) {
    g->angle[i] = 0;
    g->scale[i] = 1000;
  }
  g->pivot[0] = w2;
  g->pivot[1] = h2;
  g->pivot[2] = 1000;
  return 1;
}

// The geometry's corners and scale are not set up here; callers run InitSpriteGeometry next.
Sprite* AllocSprite() {
  Sprite* sprite = new (std::nothrow) Sprite();
  if (!sprite) return nullptr;
  sprite->geometry = new (std::nothrow) SpriteGeometry();
  if (!sprite->geometry) {
    delete sprite;
    return nullptr;
  }
  sprite->ownsImage = 1;
  sprite->alpha = 255;
  sprite->release = ReleaseSprite;
  SelectBlendRoutines(sprite, BlendNormal);
  return sprite;
}

Sprite* CreateSpriteFromFile(const char* imageName) {
  // A preloaded image comes with a reference of this caller's, so the sprite owns that
  // reference like any other image: releasing the sprite drops it and the cache's stays.
  return SpriteOwning(LoadImageFile(imageName));
}

Sprite* CreateBlankSprite(int32_t width, int32_t height, uint32_t colour, uint8_t alpha) {
  return SpriteOwning(CreateImage(width, height, colour, alpha));
}

Sprite* CreateSpriteForImage(CpuImage* image) {
  if (!image) return nullptr;
  return SpriteForPiece(image, image->width, image->height);
}

Sprite* CreateSpriteQuad(CpuImage* image, const int32_t corners[4][3], int32_t width, int32_t height) {
  // Tested before anything is allocated, so this exit has nothing to free.
  if (!corners) return nullptr;
  Sprite* sprite = SpriteForPiece(image, width, height);
  if (!sprite) return nullptr;
  for (int i = 0; i < 4; ++i) {
    sprite->geometry->texU[i] = TexelIndex(corners[i][0]);
    sprite->geometry->texV[i] = TexelIndex(corners[i][1]);
  }
  return sprite;
}

Sprite* CreateSpriteTriangle(CpuImage* image, const int32_t corners[3][3], int32_t width, int32_t height) {
  if (!corners) return nullptr;
  Sprite* sprite = SpriteForPiece(image, width, height);
  if (!sprite) return nullptr;
  SpriteGeometry* g = sprite->geometry;
  for (int i = 0; i < 3; ++i) {
    g->texU[i] = TexelIndex(corners[i][0]);
    g->texV[i] = TexelIndex(corners[i][1]);
  }
  g->vertexCount = 3;
  // Put the right angle of the piece where its texture corners have it. The pieces reach
  // down to -H2, one row below the default quad's bottom for even heights.
  const double w2 = width >> 1;
  const double h2 = height >> 1;
  const double tl[2] = {-w2, h2}, tr[2] = {w2, h2}, br[2] = {w2, -h2}, bl[2] = {-w2, -h2};
  // The raw corners are compared, not the clamped ones, so two different values above 32767 still
  // count as different.
  const int32_t u0 = corners[0][0], v0 = corners[0][1], u1 = corners[1][0], v1 = corners[1][1];
  const int32_t u2 = corners[2][0], v2 = corners[2][1];
  const double* shape[3] = {nullptr, nullptr, nullptr};
  // For example, texture corners (0,0), (31,0), (0,31) match here and put the right angle at the
  // top left.
  if (u0 == u2 && v0 == v1) {
    shape[0] = tl, shape[1] = tr, shape[2] = bl;
  } else if (u0 == u1) {
    shape[0] = tr, shape[1] = br, shape[2] = bl;
  } else if (u0 == u2 && v1 == v2) {
    shape[0] = tl, shape[1] = br, shape[2] = bl;
  } else if (v0 == v1 && u1 == u2) {
    shape[0] = tl, shape[1] = tr, shape[2] = br;
  }
  // When no case matches, the first three corners of the default quad stay in place.
  if (shape[0]) {
    for (int i = 0; i < 3; ++i) {
      g->model[i][0] = shape[i][0];
      g->model[i][1] = shape[i][1];
    }
  }
  return sprite;
}

int ReleaseSprite(Sprite** holder) {
  if (!holder || !*holder) return 0;
  Sprite* sprite = *holder;
  // Must run before the sprite is deleted, since destroy receives the address of the sprite's own
  // image field.
  if (sprite->image && sprite->ownsImage == 1 && sprite->image->destroy) sprite->image->destroy(&sprite->image);
  delete sprite->geometry;
  delete sprite;
  *holder = nullptr;
  return 1;
}

// The sprite and its image stay alive. Nulling the pointer keeps a later ReleaseSprite from
// deleting the geometry twice.
void FreeSpriteGeometry(Sprite* sprite) {
  if (!sprite) return;
  delete sprite->geometry;
  sprite->geometry = nullptr;
}
