// The WindowBlock: the engine's windows (main, full-screen backdrop, control bar), the title,
// the full-screen flag and the full-screen display rectangle. Written on the main thread by
// SetUpWindows, the screen-mode switch (under SceneLock) and ReleaseWindows; the flag and the
// rectangle are read by every thread (cursor mapping, presenter), so those are atomics or are
// written only before other threads look.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window.h"

struct DesktopMode {
  int32_t width = 0;
  int32_t height = 0;
};

struct WindowBlock {
  std::atomic<uint32_t> initialised{0};
  std::atomic<uint32_t> ready{0};  // the presenter refuses to start without it
  char MainWindowClass[256] = {};
  char WindowTitle[256] = {};
  // Window ids of the platform layer; 0 when absent.
  uint32_t BackdropWindow = 0;
  uint32_t MainWindow = 0;
  uint32_t ControlBarWindow = 0;
  std::atomic<uint32_t> FullScreen{0};
  uint32_t Desktop4x3 = 0;         // trunc(width / height x 100) is 133
  plat::Rect DisplayRect;          // 0, 0, largest 4:3 width and height of the desktop
  double ScaleX = 0;               // DisplayRect width / 800
  double ScaleY = 0;               // DisplayRect height / 600
  DesktopMode desktopMode;
};

extern WindowBlock gWindow;

// What WM_USER+18 asks for (its wParam): the wanted mode, so repeated requests cannot toggle
// the window into the wrong one; ScreenModeRelayout lays an existing full screen out again
// (a new scaling mode).
constexpr uintptr_t ScreenModeWindowed = 0;
constexpr uintptr_t ScreenModeFullScreen = 1;
constexpr uintptr_t ScreenModeRelayout = 2;

// Main thread. Start-up step: class name, title, main window. 1, or 0 (start-up ends).
int SetUpWindows();
// Main thread. Destroys the windows and clears the block. 1.
int ReleaseWindows();
// Main thread, SceneLock held by the caller (SwitchScreenMode). 1, or 0 when the desktop
// refused (nothing changed).
int EnterFullScreen();
int EnterWindowedMode();
// 1 in full screen (the border area is cleared), else 0 and nothing painted.
int PaintBlack();

void GetDisplayRect(plat::Rect* out);
double GetDisplayScaleX();
double GetDisplayScaleY();

// The steps of SetUpWindows, each 1 or 0.
int CreateMainWindow();
int CreateControlBarWindow();
int CreateBackdropWindow();
int ReadDesktopMode();
int CenterWindowOver(uint32_t outer, uint32_t window);
int PlaceWindowBelow(uint32_t outer, uint32_t window);
// Reads the "window" section's title of "./system/System.ini" into the block, else string 103.
void ReadWindowTitle();

// Fills Desktop4x3, DisplayRect, ScaleX and ScaleY of the block for a desktop size.
void ComputeDisplayRect(WindowBlock* block, int32_t desktopWidth, int32_t desktopHeight);
