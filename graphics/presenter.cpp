// The presenter: back buffer, DirtyRect, present paths, frame pacing and screen snapshots.
//
// The DirtyRect has an explicit empty state: its edges are only numbers, so a rectangle that
// starts at -1 is a rectangle like any other. A union counts itself in a serial, and
// PresentFrame empties the rectangle only when no union came in while it presented: an area
// invalidated during a present is shown by the next frame instead of being lost.
#include "graphics/presenter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/cpu_image.h"
#include "foundation/engine_state.h"
#include "foundation/engine_wait.h"
#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "platform/clock.h"
#include "platform/present.h"

Presenter gPresenter;
std::atomic<uint32_t> FrameDrawn{0};
std::atomic<uint32_t> LastFrameTime{0};
std::atomic<uint8_t> FrameRateIndex{4};
CpuImage* ScreenSnapshot = nullptr;
CpuImage* SceneSnapshot = nullptr;

namespace {

constexpr int32_t kMaxSurfaceSide = 16384;  // the display rectangle of any desktop
constexpr int32_t kControlBarPixelsWide = 460;
constexpr int32_t kControlBarPixelsHigh = 30;
constexpr int32_t kWiden = 2;  // the scaled paths sample around each pixel

struct DirtyArea {
  std::mutex m;
  bool empty = true;
  DirtyRectRecord rect;  // all four -1 while empty
  uint32_t serial = 0;   // unions so far
};
DirtyArea DirtyRect;

// Whether the installed path widens the DirtyRect (every path but the plain copy). Kept
// beside the table so that invalidating threads need not read the table the main thread
// switches.
std::atomic<bool> gWidenDirtyRect{false};
std::atomic<PaceWaitFunction> gPaceWait{nullptr};

int NoBackBuffer(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (pixels) *pixels = nullptr;
  return 0;
}
void Nothing() {}

// What is installed before InitPresenter and after ShutdownPresenter: no back buffer.
constexpr PresentFunctionTable kNoPresenter = {Nothing, NoBackBuffer, Nothing, Nothing, NoBackBuffer, Nothing};
constexpr PresentFunctionTable kDibFunctions = {PresentBitBlt,    GetBackBufferDib,    Nothing,
                                                ClearBackBufferDib, GetControlBarBuffer, PresentControlBar};

void InstallPresentFunctions(void (*present)()) {
  PresentFunctionTable table = kDibFunctions;
  table.Present = present;
  PresentFunctions = table;
  gWidenDirtyRect.store(present != PresentBitBlt);
}

void AddToDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Nothing inside: an inverted or empty rectangle would turn the union inside out.
  if (right <= left || bottom <= top) return;
  // Nothing of it can ever be shown (rows from 600 on are below the picture; the bottom row
  // is inclusive), and it would only stretch the union over the picture.
  if (right <= 0 || left >= kScreenPixelsWide || bottom < 0 || top >= kScreenPixelsHigh) return;
  std::lock_guard<std::mutex> g(DirtyRect.m);
  DirtyRectRecord& r = DirtyRect.rect;
  if (DirtyRect.empty) {
    r = {left, top, right, bottom};
    DirtyRect.empty = false;
  } else {
    r.left = std::min(r.left, left);
    r.top = std::min(r.top, top);
    r.right = std::max(r.right, right);
    r.bottom = std::max(r.bottom, bottom);
  }
  ++DirtyRect.serial;
  if (!gWidenDirtyRect.load()) return;
  // The whole accumulated rectangle widens at every union, as the scalers expect.
  if (r.left > 0) r.left -= kWiden;
  if (r.top > 0) r.top -= kWiden;
  if (r.right < kScreenPixelsWide) r.right += kWiden;
  if (r.bottom < kScreenPixelsHigh) r.bottom += kWiden;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, kScreenPixelsWide);
  r.bottom = std::min(r.bottom, kScreenPixelsHigh);
}

// Clamps the DirtyRect to the screen in place; false when it is empty.
bool ClampDirtyRect(DirtyRectRecord* out) {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  if (DirtyRect.empty) return false;
  DirtyRectRecord& r = DirtyRect.rect;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, kScreenPixelsWide);
  r.bottom = std::min(r.bottom, kScreenPixelsHigh);
  *out = r;
  return true;
}

uint32_t DirtySerial() {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  return DirtyRect.serial;
}

void ClearDirtyRectUnlessChangedSince(uint32_t serial) {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  if (DirtyRect.serial != serial) return;
  DirtyRect.empty = true;
  DirtyRect.rect = DirtyRectRecord{};
}

// Shows the rows top..bottom (inclusive) of the clamped rectangle. Row 600 is the spare row
// below the picture: it is never shown.
void ShowRows(const DirtyRectRecord& r) {
  const DibSurface* bb = gPresenter.BackBufferDib;
  if (!bb || !bb->bits) return;
  const int32_t lastRow = std::min(r.bottom, kScreenPixelsHigh - 1);
  if (r.left >= r.right || r.top > lastRow) return;
  plat::PresentPicture(bb->bits, bb->width, plat::Rect{r.left, r.top, r.right, lastRow + 1});
}

void PresentScaled() {
  DirtyRectRecord r;
  if (!ClampDirtyRect(&r) || r.left >= r.right || r.top >= r.bottom) return;
  ShowRows(r);
}

void FreeSurface(DibSurface*& surface) {
  if (surface) FreeDibSurface(surface);
  surface = nullptr;
}

void DestroySnapshot(CpuImage*& image) {
  if (image && image->destroy) {
    image->destroy(&image);
  }
  image = nullptr;
}

// Replaces or makes one snapshot; 1, or 0 when the image cannot be made.
int CaptureSnapshot(CpuImage*& snapshot, int skipHideable) {
  if (snapshot) return CaptureScreenInto(snapshot, skipHideable);
  snapshot = CaptureScreenImage(kScreenPixelsWide, skipHideable);
  return snapshot ? 1 : 0;
}

}  // namespace

PresentFunctionTable PresentFunctions = kNoPresenter;

DibSurface* CreateDibSurface(uint32_t, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
  auto* s = new (std::nothrow) DibSurface;
  if (!s) return nullptr;
  const size_t rowCount = static_cast<size_t>(height) + 2;
  s->bits = new (std::nothrow) uint32_t[static_cast<size_t>(width) * rowCount]();
  s->rows = new (std::nothrow) uint32_t*[rowCount];
  if (!s->bits || !s->rows) {
    delete[] s->bits;
    delete[] s->rows;
    delete s;
    return nullptr;
  }
  for (size_t i = 0; i < rowCount; ++i) s->rows[i] = s->bits + static_cast<size_t>(width) * i;
  s->width = width;
  s->height = height;
  s->size = width * height * 4;
  s->sizeWithSpare = width * (height + 2) * 4;
  s->valid = 1;
  return s;
}

int FreeDibSurface(DibSurface* surface) {
  if (!surface || !surface->valid) return 0;
  delete[] surface->bits;
  delete[] surface->rows;
  delete surface;
  return 1;
}

DirtyRectRecord ReadDirtyRect() {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  return DirtyRect.rect;
}

void ClearDirtyRect() {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  DirtyRect.empty = true;
  DirtyRect.rect = DirtyRectRecord{};
}

void InvalidateScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Far edges past the 32-bit range lie outside the screen either way.
  auto farEdge = [](int32_t from, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + size, INT32_MIN, INT32_MAX));
  };
  AddToDirtyRect(x, y, farEdge(x, width), farEdge(y, height));
}

void InvalidateSprite(Sprite* sprite) {
  if (!SpriteHasPicture(sprite)) return;
  const SpriteGeometry& g = *sprite->geometry;
  const int corners = std::min(g.vertexCount, 4);
  int32_t minX = g.screenX[0], maxX = g.screenX[0], minY = g.screenY[0], maxY = g.screenY[0];
  for (int i = 1; i < corners; ++i) {
    minX = std::min<int32_t>(minX, g.screenX[i]);
    maxX = std::max<int32_t>(maxX, g.screenX[i]);
    minY = std::min<int32_t>(minY, g.screenY[i]);
    maxY = std::max<int32_t>(maxY, g.screenY[i]);
  }
  if (const ClipRect* clip = sprite->clipRect) {
    const int32_t clipLeft = clip->leftBytes >> 2;
    minX = std::max(minX, clipLeft);
    minY = std::max(minY, clip->top);
    maxX = std::min(maxX, clipLeft + (clip->widthBytes >> 2));
    maxY = std::min(maxY, clip->top + clip->height);
  }
  AddToDirtyRect(minX, minY, maxX, maxY);
}

void PresentBitBlt() {
  DirtyRectRecord r;
  if (ClampDirtyRect(&r)) ShowRows(r);
}

void PresentScaledNearest() { PresentScaled(); }
void PresentScaledBilinear() { PresentScaled(); }

int GetBackBufferDib(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  const DibSurface* bb = gPresenter.BackBufferDib;
  if (!bb) return NoBackBuffer(width, height, pixels);
  if (width) *width = static_cast<uint32_t>(bb->width);
  if (height) *height = static_cast<uint32_t>(bb->height);
  if (pixels) *pixels = bb->bits;
  return 1;
}

void ClearBackBufferDib() {
  if (DibSurface* s = gPresenter.CurrentBackSurface) std::memset(s->bits, 0, static_cast<size_t>(s->size));
}

int GetControlBarBuffer(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  const DibSurface* bar = gPresenter.ControlBarDib;
  if (!bar) return NoBackBuffer(width, height, pixels);
  if (width) *width = static_cast<uint32_t>(bar->width);
  if (height) *height = static_cast<uint32_t>(bar->height);
  if (pixels) *pixels = bar->bits;
  return 1;
}

// The bar's picture is drawn afresh for every showing; no platform window can carry it yet
// (the bar's window exists only where one can be placed under the main window).
void PresentControlBar() {
  if (DibSurface* bar = gPresenter.ControlBarDib) std::memset(bar->bits, 0, static_cast<size_t>(bar->size));
}

int LockBackBufferForDraw(uint32_t* width, uint32_t* height, uint32_t** pixels, DirtyRectRecord* dirty) {
  FrameDrawn.store(1);
  if (dirty) *dirty = ReadDirtyRect();
  return PresentFunctions.GetBackBuffer(width, height, pixels);
}

void UnlockBackBuffer() { PresentFunctions.ReleaseBackBuffer(); }

double GetFrameRate() {
  const uint8_t i = FrameRateIndex.load();
  return FrameRateTable[i < kFrameRateCount ? i : kFrameRateCount - 1];
}

int InitFrameTables() {
  FrameRateIndex.store(4);
  LastFrameTime.store(plat::NowMs());
  return 1;
}

void SetPaceWaitForTests(PaceWaitFunction wait) { gPaceWait.store(wait); }

uint32_t WaitFrameTime(uint32_t ms) {
  const PaceWaitFunction hook = gPaceWait.load();
  return (hook ? hook : WaitEngineEvents)(WaitQuit | WaitStateChanged, nullptr, ms);
}

void PaceFrame() {
  double speed = GetPlaySpeedFactor();
  if (!(speed > 0)) speed = 1.0;
  const double target = CurrentFrameInterval() / speed;
  const uint32_t elapsed = plat::NowMs() - LastFrameTime.load();
  const double wait = std::trunc(target - static_cast<double>(elapsed));
  if (wait > 0) WaitFrameTime(static_cast<uint32_t>(wait));
  LastFrameTime.store(plat::NowMs());
}

int PresentDirtyArea(int force) {
  if (!force) {
    const uint32_t state = gSystem.EngineState.load();
    if (state != StateRunning && state != StateSystemScreen) return 0;
  }
  const uint32_t seen = DirtySerial();
  // Taken before presenting: a draw during the present keeps the flag for the next frame.
  if (FrameDrawn.exchange(0)) PresentFunctions.Present();
  ClearDirtyRectUnlessChangedSince(seen);
  return 1;
}

void PresentFrame(int force) {
  if (PresentDirtyArea(force) && !gSystem.SkipMode.load()) PaceFrame();
}

void ShiftDirtyRows(int32_t topBy, int32_t bottomBy) {
  std::lock_guard<std::mutex> g(DirtyRect.m);
  if (DirtyRect.empty) return;
  DirtyRect.rect.top += topBy;
  DirtyRect.rect.bottom += bottomBy;
}

int SelectPresentPath(int fullScreen) {
  // No scaling device is made on this platform (the platform's renderer does the scaling),
  // so nothing needs releasing and the exclusive display switch is the window's own
  // (EnterFullScreen makes the virtual 800 x 600 screen).
  gPresenter.CurrentBackSurface = gPresenter.BackBufferDib;
  void (*present)() = PresentBitBlt;
  plat::PresentFilter filter = plat::PresentFilter::Nearest;
  if (fullScreen && gSystem.AspectFixedMode.load()) {
    switch (gSystem.ScalingMode.load()) {
      case 1:  // the filtering device: without one, the nearest path stands in
      case 2: present = PresentScaledNearest; break;
      case 3:
        present = PresentScaledBilinear;
        filter = plat::PresentFilter::Linear;
        break;
      default: break;
    }
  }
  InstallPresentFunctions(present);
  plat::SetPresentFilter(filter);
  return 1;
}

int InitPresenter() {
  if (!gWindow.ready.load()) return 0;
  ShutdownPresenter();
  gPresenter = Presenter{};
  ClearDirtyRect();
  ScreenSnapshot = SceneSnapshot = nullptr;
  const plat::Rect display = gWindow.DisplayRect;
  const int32_t displayW = display.right - display.left, displayH = display.bottom - display.top;
  gPresenter.BackBufferDib = CreateDibSurface(gWindow.MainWindow, kScreenPixelsWide, kScreenPixelsHigh);
  gPresenter.TargetDib = CreateDibSurface(gWindow.MainWindow, displayW, displayH);
  if (gWindow.ControlBarWindow) {
    gPresenter.ControlBarDib = CreateDibSurface(gWindow.ControlBarWindow, kControlBarPixelsWide, kControlBarPixelsHigh);
  }
  const bool made = gPresenter.BackBufferDib && gPresenter.TargetDib &&
                    (!gWindow.ControlBarWindow || gPresenter.ControlBarDib);
  if (!made || !InitFrameTables() ||
      !plat::OpenPresenter(gWindow.MainWindow, kScreenPixelsWide, kScreenPixelsHigh)) {
    FreeSurface(gPresenter.BackBufferDib);
    FreeSurface(gPresenter.TargetDib);
    FreeSurface(gPresenter.ControlBarDib);
    gPresenter = Presenter{};
    return 0;
  }
  // Filtering while scaling is the platform renderer's; no second device exists to report.
  gSystem.HardwareInterpolation = 0;
  gPresenter.CurrentBackSurface = gPresenter.BackBufferDib;
  gPresenter.ScaleStepX = (kScreenPixelsWide << 16) / displayW;
  gPresenter.ScaleStepY = (kScreenPixelsHigh << 16) / displayH;
  InstallPresentFunctions(PresentBitBlt);
  plat::SetPresentFilter(plat::PresentFilter::Nearest);
  PresentFunctions.ClearBackBuffer();
  InvalidateScreenRect(0, 0, kScreenPixelsWide, kScreenPixelsHigh);
  FrameDrawn.store(1);
  PresentFrame(1);  // the window shows black
  gPresenter.ready = 1;
  return 1;
}

void ShutdownPresenter() {
  if (!gPresenter.ready) return;
  PresentFunctions = kNoPresenter;
  gWidenDirtyRect.store(false);
  plat::ClosePresenter();
  FreeSurface(gPresenter.BackBufferDib);
  FreeSurface(gPresenter.ControlBarDib);
  FreeSurface(gPresenter.TargetDib);
  DestroySnapshot(ScreenSnapshot);
  DestroySnapshot(SceneSnapshot);
  gPresenter = Presenter{};
  ClearDirtyRect();
  FrameDrawn.store(0);
}

int CaptureScreenSnapshots() {
  PresentFunctions.ClearBackBuffer();
  if (!CaptureSnapshot(SceneSnapshot, 1)) return 0;
  return CaptureSnapshot(ScreenSnapshot, 0);
}
