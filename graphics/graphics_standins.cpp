// Stand-ins for the graphics services: creation fails, start-up steps succeed without doing
// anything, and drawing, invalidating and presenting do nothing. Replaced piece by piece by
// the graphics subsystem.
#include "graphics/graphics_services.h"
#include "graphics/graphics_standins.h"

GraphicsStandinLog gGraphicsStandinLog;

DirtyRectRecord DirtyRect;
std::atomic<uint32_t> FrameDrawn{0};
std::atomic<uint32_t> LastFrameTime{0};
std::atomic<uint8_t> FrameRateIndex{4};
CpuImage* ScreenSnapshot = nullptr;
CpuImage* SceneSnapshot = nullptr;

int CreateDirect3DDevice() { return 1; }
void RestoreLostDevice() {}
int InitPresenter() { return 1; }
void ShutdownPresenter() {}
int InitRenderWorkers() { return 1; }
void StopRenderWorkers() {}
void SelectPresentPath(int) {}
void ToggleDisplayMode(uint32_t) {}

void InvalidateScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  GraphicsStandinLog& log = gGraphicsStandinLog;
  ++log.invalidateScreenRectCalls;
  log.lastInvalidateRect[0] = x;
  log.lastInvalidateRect[1] = y;
  log.lastInvalidateRect[2] = width;
  log.lastInvalidateRect[3] = height;
}
void InvalidateSprite(Sprite*) {}
void PresentFrame(int) { FrameDrawn = 0; }
void PaceFrame() {}
void CaptureScreenSnapshots() {}

namespace {
void NoPresent() {}
int NoBackBuffer(uint32_t* width, uint32_t* height, uint32_t** pixels) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (pixels) *pixels = nullptr;
  return 0;
}
}  // namespace

PresentFunctionTable PresentFunctions = {NoPresent, NoBackBuffer, NoPresent,
                                         NoPresent, NoBackBuffer, NoPresent};

int DrawTexture(Sprite*, MaskComponent*, TweenSlot*, EffectState*) { return 0; }
int DrawTextureMasked(Sprite*, MaskComponent*, TweenSlot*, EffectState*) { return 0; }
void DrawMaskComponent(MaskComponent*, MaskComponent*) {}

namespace {
EffectState* CreateNoEffect(SceneObject*, RequestRecord*) { return nullptr; }
}  // namespace
EffectCreateOp FindEffectCreate(const char*, SceneObject*, RequestRecord*) { return CreateNoEffect; }
EffectSaveOp FindEffectSave(const char*) { return nullptr; }
EffectLoadOp FindEffectLoad(const char*) { return nullptr; }
