// The presenter on a real (virtual) display: a frame drawn into the back buffer appears in the
// SDL window, compared pixel for pixel with a screenshot of the window, and a later present
// changes only its dirty rectangle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_wait.h"
#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "foundation/window_procs.h"
#include "graphics/presenter.h"
#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/sdl/sdl_window.h"
#include "tests/support/image_fixtures.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

struct Box {
  int x, y, w, h;
};

uint32_t NoPaceWait(uint32_t, plat::Event*, uint32_t) { return WaitTimedOut; }

// A picture with a different colour almost everywhere; high bytes are not shown.
uint32_t FirstPicture(int x, int y) {
  return 0x5A000000u | static_cast<uint32_t>(x * 255 / 799) << 16 | static_cast<uint32_t>(y * 255 / 599) << 8 |
         static_cast<uint32_t>((x ^ y) & 0xFF);
}
uint32_t SecondPicture(int x, int y) { return ~FirstPicture(x, y) & 0x00FFFFFFu; }

// The window's 800 x 600 pixels as 0x00RRGGBB.
std::vector<uint32_t> Screenshot(Display* d, Window w) {
  XSync(d, False);
  std::vector<uint32_t> out;
  XImage* image = XGetImage(d, w, 0, 0, 800, 600, AllPlanes, ZPixmap);
  if (!image) return out;
  out.resize(800 * 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) out[y * 800 + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return out;
}

// The first pixel that differs from want(x, y), as text; empty when none does.
template <typename Want>
std::string FirstDifference(const std::vector<uint32_t>& shot, Want want) {
  if (shot.size() != 800 * 600) return "no screenshot";
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const uint32_t expected = want(x, y) & 0xFFFFFF;
      if (shot[y * 800 + x] != expected) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): shown %06X, drawn %06X", x, y, shot[y * 800 + x], expected);
        return text;
      }
    }
  }
  return std::string();
}

// Writes the screenshot as a PNG where the failure message says, for looking at it.
std::string SaveScreenshot(const std::vector<uint32_t>& shot, const char* name) {
  if (shot.size() != 800 * 600) return "no screenshot";
  PngSpec spec;
  spec.width = 800;
  spec.height = 600;
  spec.colourType = 2;
  for (uint32_t p : shot) {
    spec.samples.push_back((p >> 16) & 0xFF);
    spec.samples.push_back((p >> 8) & 0xFF);
    spec.samples.push_back(p & 0xFF);
  }
  const Bytes png = MakePng(spec);
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  return path.string();
}

void FillBackBuffer(uint32_t (*picture)(int, int)) {
  DibSurface* bb = gPresenter.BackBufferDib;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) bb->rows[y][x] = picture(x, y);
  }
}

// Presents the dirty area and takes screenshots until the window shows want, pumping the
// main thread's messages meanwhile (the window may still be mapping); the last screenshot.
template <typename Want>
std::vector<uint32_t> PresentUntilShown(Display* d, Window w, Box area, Want want) {
  std::vector<uint32_t> shot;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    plat::WindowMessage msg;
    while (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
    InvalidateScreenRect(area.x, area.y, area.w, area.h);
    FrameDrawn = 1;
    PresentFrame(1);
    shot = Screenshot(d, w);
    if (FirstDifference(shot, want).empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < limit);
  return shot;
}

TEST(PresenterDisplay, AFrameDrawnIntoTheBackBufferAppearsInTheWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  setenv("TVS_PLATFORM", "sdl", 1);
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's GL driver leaks what its globals held when SDL unloads it, which the leak check
  // reports: under AddressSanitizer the picture goes through SDL's software renderer (the
  // same presenter calls); the normal build shows it through the default renderer.
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
  plat::ForceBackend(plat::BackendKind::Sdl);
  plat::ResetMessageQueueForTests();
  plat::SetMainThread();
  gSystem.SystemBlockFlag = 1;
  SetPaceWaitForTests(NoPaceWait);
  ASSERT_EQ(InitWindowPump(), 1);
  ASSERT_EQ(SetUpWindows(), 1);
  ASSERT_EQ(InitPresenter(), 1);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(plat::detail::SdlWindow(plat::kMainWindow), &info), SDL_TRUE);
  const Window w = info.info.x11.window;
  // Off-screen storage of its own: a screenshot of the window whatever covers it.
  int eventBase = 0, errorBase = 0;
  ASSERT_TRUE(XCompositeQueryExtension(d, &eventBase, &errorBase)) << "the display has no Composite";
  XCompositeRedirectWindow(d, w, CompositeRedirectAutomatic);

  // The whole frame.
  FillBackBuffer(FirstPicture);
  std::vector<uint32_t> shot = PresentUntilShown(d, w, {0, 0, 800, 600}, FirstPicture);
  std::string diff = FirstDifference(shot, FirstPicture);
  EXPECT_TRUE(diff.empty()) << "waited 20 s for the window to show the frame; first difference " << diff
                            << "; screenshot " << SaveScreenshot(shot, "presenter_whole.png");

  // A new picture everywhere, but only a small dirty rectangle presented: the window changes
  // there (rows 100..140, the bottom inclusive) and nowhere else.
  FillBackBuffer(SecondPicture);
  auto mixed = [](int x, int y) {
    const bool inside = x >= 100 && x < 150 && y >= 100 && y <= 140;
    return inside ? SecondPicture(x, y) : FirstPicture(x, y);
  };
  shot = PresentUntilShown(d, w, {100, 100, 50, 40}, mixed);
  diff = FirstDifference(shot, mixed);
  EXPECT_TRUE(diff.empty()) << "waited 20 s for the dirty rectangle to show; first difference " << diff
                            << "; screenshot " << SaveScreenshot(shot, "presenter_dirty.png");
  if (std::getenv("TVS_KEEP_SCREENSHOTS")) {
    std::printf("screenshot %s\n", SaveScreenshot(shot, "presenter_dirty.png").c_str());
  }

  XCloseDisplay(d);
  ShutdownPresenter();
  SetPaceWaitForTests(nullptr);
  ReleaseWindows();
  gSystem.SystemBlockFlag = 0;
}

}  // namespace
