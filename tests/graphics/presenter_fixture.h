// A presenter on the headless main window: the engine fixture, a fresh headless window and
// InitPresenter, with the pacing wait recorded instead of waited (the threaded tests put the
// real wait back). The back buffer gets a pattern whose every pixel is distinct, so a shown
// picture tells which pixels reached the window.
#pragma once

#include <optional>
#include <vector>

#include "foundation/engine_wait.h"
#include "graphics/presenter.h"
#include "platform/present.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/window_fixture.h"

inline std::vector<uint32_t> gPaceWaits;

inline uint32_t RecordPaceWait(uint32_t, plat::Event*, uint32_t timeoutMs) {
  gPaceWaits.push_back(timeoutMs);
  return WaitTimedOut;
}

inline uint32_t PatternPixel(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(y) << 10) | x; }

class PresenterTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    window_.emplace();
    ASSERT_TRUE(window_->ok());
    gPaceWaits.clear();
    SetPaceWaitForTests(RecordPaceWait);
    ASSERT_EQ(InitPresenter(), 1);
    gPaceWaits.clear();
  }
  void TearDown() override {
    ShutdownPresenter();
    SetPaceWaitForTests(nullptr);
    window_.reset();
    EngineFixture::TearDown();
  }

  static uint32_t* BackBuffer() {
    uint32_t* bits = nullptr;
    PresentFunctions.GetBackBuffer(nullptr, nullptr, &bits);
    return bits;
  }
  // The pattern over the whole buffer, spare rows included.
  static void FillPattern() {
    DibSurface* bb = gPresenter.BackBufferDib;
    for (int y = 0; y < bb->height + 2; ++y) {
      for (int x = 0; x < bb->width; ++x) bb->rows[y][x] = PatternPixel(x, y);
    }
  }
  static uint32_t Shown(int x, int y) {
    int w = 0, h = 0;
    const std::vector<uint32_t> picture = plat::ShownPicture(&w, &h);
    return picture.at(static_cast<size_t>(y) * w + x);
  }

  std::optional<HeadlessWindow> window_;
};
