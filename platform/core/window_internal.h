// Private to the platform layer: the window model shared by both backends and the table a
// backend fills. The model (guarded by its own mutex) holds the geometry every thread may read:
// desktop size, frame, each window's client place and full-screen state, and the pointer in
// desktop pixels. The backend does the real work on the main thread and reports what the
// desktop did back into the model.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat::detail {

struct WindowBackend {
  // Main thread. Makes the real window (the main window only); false on failure.
  bool (*create)(uint32_t window, const std::string& utf8Title, int clientW, int clientH);
  void (*destroy)(uint32_t window);
  void (*setTitle)(uint32_t window, const std::string& utf8Title);
  // Main thread. False when the desktop refuses the icon.
  bool (*setIcon)(uint32_t window, const IconPicture& icon);
  void (*show)(uint32_t window, bool show);
  // Main thread. Client top-left in desktop pixels.
  void (*move)(uint32_t window, int clientX, int clientY);
  // Main thread. False when the desktop refuses.
  bool (*setFullScreen)(uint32_t window, bool fullScreen);
  void (*setCursorShape)(uint32_t cursorId);
  // Any thread. Desktop pixels. False when refused.
  bool (*warpPointer)(int x, int y);
  // Main thread. What the desktop really has: the drawable size and the title (UTF-8).
  bool (*drawableSize)(uint32_t window, int* w, int* h);
  std::string (*nativeTitle)(uint32_t window);
};

const WindowBackend& HeadlessWindowBackend();
const WindowBackend& SdlWindowBackend();

// Model updates from a backend (any thread).
void ModelSetDesktop(int width, int height);
void ModelSetFrame(FrameMetrics frame);
void ModelSetClientOrigin(uint32_t window, int clientX, int clientY);
void ModelSetPointer(int desktopX, int desktopY);
// A point in the window's drawable (SDL window pixels) as client coordinates of the engine's
// view of the window (full screen: relative to the picture rectangle; virtual screen: in
// 800 x 600 units).
void ModelDrawableToClient(uint32_t window, int dx, int dy, int* cx, int* cy);
// The desktop position of a drawable point.
void ModelDrawableToDesktop(uint32_t window, int dx, int dy, int* x, int* y);

// The largest 4:3 rectangle of a screen (width = trunc(height x 1.3333333 + 0.5)), centred.
Rect LetterboxRect(int screenW, int screenH);

}  // namespace plat::detail
