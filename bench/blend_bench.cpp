// The alpha routine of each blend mode drawing an 800 x 600 sprite onto an 800 x 600
// destination, single-threaded, beside two yardsticks on the same pixels: pixman's OVER
// (a8r8g8b8 onto a8r8g8b8) and a memcpy of the sprite's bytes. After the run it prints each
// routine's time as a ratio to both. Two pictures: "figure" (an opaque disc fading out into
// a clear surround, as a character picture has) and "translucent" (every texel partly clear).
// --blend_level=plain, sse2, avx2 or avx512 measures that level instead of the best one.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/fastest_reporter.h"
#include "foundation/cpu_image.h"
#include "graphics/blend.h"
#include "graphics/sprite_transform.h"
#include "tests/support/image_fixtures.h"

namespace {

// Calls each blend routine directly through a function pointer and times it on prebuilt scenes.
// main fixes the SIMD level, then registers the routines and both yardsticks with arguments 0 and
// 1, which SceneFor maps to one of two scenes. Nothing resets a scene's destination, so each pass
// blends over what the last one left. RatioReporter collects the minimum times by name, and main
// divides them once the run ends.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::vector<uint32_t> Picture(bool translucent) {
  std::vector<uint32_t> texels(kWidth * kHeight);
  std::mt19937 rng(5);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t a;
      if (translucent) {
        a = 1 + rng() % 254;
      } else {
        const double r = std::hypot(x - 400.0, y - 300.0);
        // Fades linearly between radius 200 and 290: at r = 245 alpha is 255 * 45 / 90 = 127.
        a = r < 200 ? 255 : r > 290 ? 0 : static_cast<uint32_t>(255 * (290 - r) / 90);
      }
      // Premultiplied colour, so the same words are a valid source for pixman.
      const uint32_t rgb = rng();
      uint32_t word = a << 24;
      // Division truncates, so a channel never exceeds its alpha, as premultiplied colour
      // requires: 200 at alpha 127 becomes 99.
      for (int c = 0; c < 3; ++c) word |= ((((rgb >> (8 * c)) & 255) * a / 255) << (8 * c));
      texels[y * kWidth + x] = word;
    }
  return texels;
}

// The sprite keeps raw pointers to clip and to dest's storage, so a Scene must not be copied or
// moved, nor dest resized.
struct Scene {
  std::vector<uint32_t> dest = std::vector<uint32_t>(kWidth * kHeight, 0xFF406080);
  ClipRect clip{0, 0, kWidth * 4, kHeight};
  Sprite* sprite = AllocSprite();
  explicit Scene(bool translucent) {
    sprite->image = MakeTestImage(kWidth, kHeight, Picture(translucent));
    sprite->image->flags = ImageHasAlpha;
    sprite->clipRect = &clip;
    sprite->destPixels = dest.data();
    sprite->alpha = 200;
    InitSpriteGeometry(sprite->geometry, kWidth, kHeight);
    TransformSprite(sprite->geometry, nullptr, kHeight, 0, 0);
    // The byte counts reported later assume that a pass covers all 800 x 600 pixels, so a row of
    // another width or horizontal step stops the program.
    for (int y = 0; y < kHeight; ++y)
      if (sprite->geometry->spanWidth[y] != kWidth || sprite->geometry->spanDU[y] != 0x10000) std::abort();
  }
  ~Scene() { ReleaseSprite(&sprite); }
};

// Both scenes are built on the first call, which each benchmark makes before its timed loop, so
// building them is not measured.
Scene& SceneFor(int picture) {
  static Scene figure(false), translucent(true);
  return picture ? translucent : figure;
}

const DrawRect kScreen{0, 0, kWidth, kHeight - 1};

void Routine(benchmark::State& state, SpriteBlendRoutine routine) {
  Scene& scene = SceneFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    routine(scene.sprite, nullptr, &kScreen);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void PixmanOver(benchmark::State& state) {
  Scene& scene = SceneFor(static_cast<int>(state.range(0)));
  // pixman wraps these pixels without copying them, so the unref calls below free only its own
  // records and the scene keeps its memory.
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(scene.sprite->image->pixels),
                                                    kWidth * 4);
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, scene.dest.data(), kWidth * 4);
  for (auto _ : state) {
    // There is no mask, so only the texel alpha counts here; the sprite's alpha of 200 is not
    // applied.
    pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(dest);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void Memcpy(benchmark::State& state) {
  Scene& scene = SceneFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(scene.dest.data(), scene.sprite->image->pixels, kWidth * kHeight * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

// Paired with kRoutines by index. The names are also the lookup keys for the final table, so both
// arrays must keep the same order.
const char* const kRoutineNames[] = {"BlitNormalAlpha", "BlitAddAlpha", "BlitSubAlpha", "BlitOverlayAlpha",
                                     "BlitMulAlpha"};
const SpriteBlendRoutine kRoutines[] = {BlitNormalAlpha, BlitAddAlpha, BlitSubAlpha, BlitOverlayAlpha, BlitMulAlpha};

// The statistic must be called "min", because RatioReporter stores only aggregates of that name.
template <class... Args>
void Register(const char* name, Args&&... args) {
  benchmark::RegisterBenchmark(name, std::forward<Args>(args)...)
      ->Arg(0)
      ->Arg(1)
      ->Repetitions(7)
      ->ComputeStatistics("min", FastestTime)
      ->DisplayAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const char* const levelNames[] = {"plain", "sse2", "avx2", "avx512"};
  SetBlendSimd(BestBlendSimd());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--blend_level=", 0) != 0) continue;
    // The index is cast to BlendSimd, so levelNames must follow the enum's values. A value that
    // matches no name leaves the level as it was.
    for (int level = 0; level < 4; ++level)
      if (arg.substr(14) == levelNames[level]) SetBlendSimd(static_cast<BlendSimd>(level));
    // Removes the option, since ReportUnrecognizedArguments would otherwise end the program; --i
    // makes the loop look at the argument that moved into this slot.
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  for (int i = 0; i < 5; ++i) Register(kRoutineNames[i], Routine, kRoutines[i]);
  Register("PixmanOver", PixmanOver);
  Register("Memcpy", Memcpy);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* levels[] = {"plain", "SSE2", "AVX2", "AVX-512BW"};
  std::printf("\nPacked level: %s. Fastest time of each routine over pixman OVER and over memcpy:\n",
              levels[static_cast<int>(CurrentBlendSimd())]);
  const char* pictures[] = {"figure", "translucent"};
  for (int p = 0; p < 2; ++p) {
    const std::string arg = "/" + std::to_string(p);
    const auto over = reporter.times.find("PixmanOver" + arg), copy = reporter.times.find("Memcpy" + arg);
    // A benchmark filter can leave a yardstick out, and then this picture has nothing to divide
    // by.
    if (over == reporter.times.end() || copy == reporter.times.end()) continue;
    for (const char* name : kRoutineNames) {
      const auto t = reporter.times.find(name + arg);
      if (t == reporter.times.end()) continue;
      std::printf("  %-12s %-17s %5.2fx OVER  %5.2fx memcpy\n", pictures[p], name, t->second / over->second,
                  t->second / copy->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
