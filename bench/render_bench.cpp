// A whole frame drawn with DrawTexture over a whole-screen DirtyRect: an opaque 800 x 600
// background and 20 sprites of 320 x 240 with an alpha channel (every second one at sprite
// alpha 160), at 1, 2, 3 and 4 render workers, beside one thread compositing the same
// pictures into an 800 x 600 buffer with pixman (SRC for the background, OVER for the
// sprites, with a solid mask for the sprite alpha). After the run it prints the 1-worker time
// over pixman's and the speed-up of each worker count over one worker. --frame_png=PATH
// also writes the frame that two workers drew as a PNG, to look at. The same scene as objects
// drawn by the render thread's frame (the update pass and the draw pass with its present, on
// the headless presenter) is timed beside the bare draws at the same worker counts.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/fastest_reporter.h"
#include "foundation/cpu_image.h"
#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "graphics/blend.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/render_workers.h"
#include "graphics/sprite_transform.h"
#include "scene/object_callbacks.h"
#include "scene/object_tree.h"
#include "scene/render_frame.h"
#include "scene/scene_lock.h"
#include "scene/scene_services.h"
#include "tests/support/image_fixtures.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSpriteWidth = 320;
constexpr int kSpriteHeight = 240;
constexpr int kSprites = 20;

std::vector<uint32_t> gBack(kWidth * (kHeight + 2));
int GetBack(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  if (width) *width = kWidth;
  if (height) *height = kHeight;
  if (pixels) *pixels = gBack.data();
  return 1;
}
void ReleaseBack() {}

// Premultiplied texels, so the same words are a valid pixman source: an opaque centre
// fading out to clear edges, as a character picture has.
std::vector<uint32_t> SpritePicture(uint32_t seed) {
  std::vector<uint32_t> texels(kSpriteWidth * kSpriteHeight);
  std::mt19937 rng(seed);
  for (int y = 0; y < kSpriteHeight; ++y)
    for (int x = 0; x < kSpriteWidth; ++x) {
      const int edge = std::min({x, y, kSpriteWidth - 1 - x, kSpriteHeight - 1 - y});
      const uint32_t a = edge >= 40 ? 255 : edge * 255 / 40;
      const uint32_t rgb = (x / 20 + y / 20) % 2 ? 0xF0F0F0 : (rng() & 0x3F3F3F) | 0x204080;
      uint32_t word = a << 24;
      for (int c = 0; c < 3; ++c) word |= ((((rgb >> (8 * c)) & 255) * a / 255) << (8 * c));
      texels[y * kSpriteWidth + x] = word;
    }
  return texels;
}

struct Frame {
  ClipRect clip{0, 0, kWidth * 4, kHeight};
  Sprite* background = nullptr;
  std::vector<Sprite*> sprites;

  Frame() {
    std::vector<uint32_t> back(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        back[y * kWidth + x] = 0xFF000000u | static_cast<uint32_t>(x * 255 / kWidth) << 16 |
                               static_cast<uint32_t>(y * 255 / kHeight) << 8 | 0x60;
    background = Make(MakeTestImage(kWidth, kHeight, back), 0, 0, 255);
    for (int i = 0; i < kSprites; ++i) {
      CpuImage* image = MakeTestImage(kSpriteWidth, kSpriteHeight, SpritePicture(10 + i));
      image->flags = ImageHasAlpha;
      sprites.push_back(Make(image, X(i), Y(i), i % 2 ? 160 : 255));
    }
  }
  ~Frame() {
    ReleaseSprite(&background);
    for (Sprite*& s : sprites) ReleaseSprite(&s);
  }
  static int32_t X(int i) { return (i % 5) * 120; }
  static int32_t Y(int i) { return (i / 5) * 120; }
  Sprite* Make(CpuImage* image, int32_t x, int32_t y, uint8_t alpha) {
    Sprite* s = CreateSpriteForImage(image);
    s->ownsImage = 1;
    s->clipRect = &clip;
    s->alpha = alpha;
    SelectBlendRoutines(s, BlendNormal);
    TransformSprite(s->geometry, nullptr, kHeight, x, y);
    return s;
  }
  void Draw() {
    DrawTexture(background, nullptr, nullptr, nullptr);
    for (Sprite* s : sprites) DrawTexture(s, nullptr, nullptr, nullptr);
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void DrawWithWorkers(benchmark::State& state) {
  gSystem.RenderWorkerCount = static_cast<uint32_t>(state.range(0));
  if (InitRenderWorkers() != 1) {
    state.SkipWithError("the render workers did not start");
    return;
  }
  Frame& frame = TheFrame();
  ClearDirtyRect();
  InvalidateScreenRect(0, 0, kWidth, kHeight);
  for (auto _ : state) {
    frame.Draw();
    benchmark::ClobberMemory();
  }
  StopRenderWorkers();
  state.SetItemsProcessed(state.iterations());
}

// The frame's pictures as scene objects in drawing order, each drawn by DrawObjectStandard.
// The objects borrow the frame's sprites; the scene gives them back before it is cleared.
struct SceneFrame {
  std::vector<SceneObject*> objects;
  SceneFrame() {
    SceneLockScope scene;
    CreateNamespace(1);
    Frame& frame = TheFrame();
    std::vector<Sprite*> sprites{frame.background};
    sprites.insert(sprites.end(), frame.sprites.begin(), frame.sprites.end());
    for (size_t i = 0; i < sprites.size(); ++i) {
      const std::string name = "o" + std::to_string(i);
      SceneObject* o = CreateObjectNode(1, name.c_str());
      if (!o) continue;
      o->sprite = sprites[i];
      o->active = 1;
      o->priority = static_cast<int32_t>(i);
      o->drawRoutine = DrawTexture;
      o->drawCallback = DrawObjectStandard;
      objects.push_back(o);
    }
  }
  ~SceneFrame() {
    SceneLockScope scene;
    for (SceneObject* o : objects) o->sprite = nullptr;
    ClearObjectTree();
  }
};

void WholeFrame(benchmark::State& state) {
  gSystem.RenderWorkerCount = static_cast<uint32_t>(state.range(0));
  if (InitRenderWorkers() != 1) {
    state.SkipWithError("the render workers did not start");
    return;
  }
  SceneFrame scene;
  ObjectSystemRunning = 1;
  ClearDirtyRect();
  for (auto _ : state) {
    InvalidateScreenRect(0, 0, kWidth, kHeight);
    SceneLockScope lock;
    UpdateObjectsFrame(0);
    DrawObjectsFrame(0);  // its pacing is left out: the time is the frame's work
    benchmark::ClobberMemory();
  }
  ObjectSystemRunning = 0;
  StopRenderWorkers();
  state.SetItemsProcessed(state.iterations());
}

void PixmanFrame(benchmark::State& state) {
  Frame& frame = TheFrame();
  std::vector<uint32_t> out(kWidth * kHeight);
  auto bits = [](Sprite* s) { return reinterpret_cast<uint32_t*>(s->image->pixels); };
  pixman_image_t* dest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, out.data(), kWidth * 4);
  pixman_image_t* back =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, bits(frame.background), kWidth * 4);
  std::vector<pixman_image_t*> sources;
  for (Sprite* s : frame.sprites)
    sources.push_back(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteWidth, kSpriteHeight, bits(s), kSpriteWidth * 4));
  const pixman_color_t level{0, 0, 0, static_cast<uint16_t>(160 * 257)};
  pixman_image_t* mask = pixman_image_create_solid_fill(&level);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, back, nullptr, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    for (int i = 0; i < kSprites; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, sources[i], i % 2 ? mask : nullptr, dest, 0, 0, 0, 0, Frame::X(i),
                               Frame::Y(i), kSpriteWidth, kSpriteHeight);
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* s : sources) pixman_image_unref(s);
  pixman_image_unref(mask);
  pixman_image_unref(back);
  pixman_image_unref(dest);
  state.SetItemsProcessed(state.iterations());
}


void WriteFramePng(const std::string& path) {
  gSystem.RenderWorkerCount = 2;
  InitRenderWorkers();
  ClearDirtyRect();
  InvalidateScreenRect(0, 0, kWidth, kHeight);
  TheFrame().Draw();
  StopRenderWorkers();
  PngSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.colourType = 2;
  for (int i = 0; i < kWidth * kHeight; ++i)
    for (int c = 2; c >= 0; --c) spec.samples.push_back(static_cast<uint16_t>(gBack[i] >> (8 * c) & 255));
  const Bytes png = MakePng(spec);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
}

}  // namespace

int main(int argc, char** argv) {
  ResetSystemBlock();
  if (CreateEngineEvents() != 1 || InitThreadsAndLocks() != 1) return 1;
  PresentFunctions.GetBackBuffer = GetBack;
  PresentFunctions.ReleaseBackBuffer = ReleaseBack;
  gSystem.EngineState = StateRunning;
  SetBlendSimd(BestBlendSimd());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--frame_png=", 0) != 0) continue;
    WriteFramePng(arg.substr(12));
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  // Every run the same way: the fastest of seven repetitions in real time.
  auto timed = [](benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(7)
        ->ComputeStatistics("min", FastestTime)
        ->DisplayAggregatesOnly(true);
  };
  timed(benchmark::RegisterBenchmark("DrawTexture/workers", DrawWithWorkers)->DenseRange(1, 4));
  timed(benchmark::RegisterBenchmark("WholeFrame/workers", WholeFrame)->DenseRange(1, 4));
  timed(benchmark::RegisterBenchmark("PixmanFrame", PixmanFrame));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const unsigned cores = std::thread::hardware_concurrency();
  const auto one = reporter.times.find("DrawTexture/workers/1");
  const auto over = reporter.times.find("PixmanFrame");
  std::printf("\nFastest frame times (%u processors):\n", cores);
  if (one != reporter.times.end() && over != reporter.times.end()) {
    std::printf("  1 worker over pixman: %.2fx the time (goal: at most 1.00)\n", one->second / over->second);
  }
  const double goals[] = {0, 0, 1.8, 0, 3.2};
  for (int n = 2; n <= 4 && one != reporter.times.end(); ++n) {
    const auto t = reporter.times.find("DrawTexture/workers/" + std::to_string(n));
    if (t == reporter.times.end()) continue;
    std::printf("  %d workers: %.2fx the 1-worker rate", n, one->second / t->second);
    if (goals[n] > 0) {
      if (cores < static_cast<unsigned>(n)) std::printf(" (goal %.1f not measured: fewer processors)", goals[n]);
      else std::printf(" (goal: at least %.1f)", goals[n]);
    }
    std::printf("\n");
  }
  for (int n = 1; n <= 4; ++n) {
    const auto bare = reporter.times.find("DrawTexture/workers/" + std::to_string(n));
    const auto whole = reporter.times.find("WholeFrame/workers/" + std::to_string(n));
    if (bare == reporter.times.end() || whole == reporter.times.end()) continue;
    std::printf("  whole frame at %d workers: %.2fx the bare draws (goal: at most 1.10)\n", n,
                whole->second / bare->second);
  }
  benchmark::Shutdown();
  StopAllThreads();
  return 0;
}
