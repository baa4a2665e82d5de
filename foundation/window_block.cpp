// The engine's windows on the platform layer. A full screen here is desktop full screen: the
// picture is scaled into the desktop's largest 4:3 rectangle and the rest stays black, so the
// backdrop window is a record that marks that border area, and the display-mode switch of an
// unscaled full screen becomes a virtual 800 x 600 screen of the platform layer.
#include "foundation/window_block.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/control_bar.h"
#include "foundation/file_object.h"
#include "foundation/ini_reader.h"
#include "foundation/system_block.h"
#include "graphics/graphics_services.h"
#include "platform/messages.h"
#include "foundation/sjis_text.h"
#include "resources/program_icons.h"
#include "resources/string_table.h"
#include "script/variables.h"

WindowBlock gWindow;

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
// "ウィンドウ"
constexpr const char* kWindowSection = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45";

// The main and backdrop windows show icon 107, the control bar its small icon 108. A desktop
// that refuses an icon leaves the window as it was, so the result is not looked at.
void SetProgramIcon(uint32_t window, uint32_t iconId) {
  plat::IconPicture icon;
  if (LoadProgramIcon(iconId, &icon)) plat::SetWindowIcon(window, icon);
}

void ClearWindowBlock() {
  gWindow.initialised = 0;
  gWindow.ready = 0;
  std::memset(gWindow.MainWindowClass, 0, sizeof gWindow.MainWindowClass);
  std::memset(gWindow.WindowTitle, 0, sizeof gWindow.WindowTitle);
  gWindow.BackdropWindow = gWindow.MainWindow = gWindow.ControlBarWindow = 0;
  gWindow.FullScreen = 0;
  gWindow.Desktop4x3 = 0;
  gWindow.DisplayRect = plat::Rect{};
  gWindow.ScaleX = gWindow.ScaleY = 0;
  gWindow.desktopMode = DesktopMode{};
}

void DismissBackdrop() {
  if (!gWindow.BackdropWindow) return;
  // The backdrop's procedure destroys it; the window is forgotten either way.
  plat::SendMessage(gWindow.BackdropWindow, plat::kMsgDestroy, 0, 0);
  plat::DestroyWindow(gWindow.BackdropWindow);
  gWindow.BackdropWindow = 0;
}

}  // namespace

void ComputeDisplayRect(WindowBlock* block, int32_t width, int32_t height) {
  block->Desktop4x3 = (height > 0 && static_cast<int64_t>(width) * 100 / height == 133) ? 1 : 0;
  const int32_t byWidth = static_cast<int32_t>(width * 0.75);
  const int32_t bottom = height < byWidth ? height : byWidth;
  block->DisplayRect = {0, 0, static_cast<int32_t>(bottom * 1.3333333 + 0.5), bottom};
  block->ScaleX = block->DisplayRect.right / 800.0;
  block->ScaleY = block->DisplayRect.bottom / 600.0;
}

void ReadWindowTitle() {
  FileObject file;
  bool found = false;
  if (OpenFile(&file, "./system/System.ini")) {
    if (file.load && file.load(&file) && file.buffer) {
      found = IniGetValue(reinterpret_cast<const char*>(file.buffer), file.size, kWindowSection, "title",
                          gWindow.WindowTitle, sizeof gWindow.WindowTitle, IniModeText) == 1;
    }
    if (file.release) file.release(&file);
  }
  if (!found) LoadStringText(StringGameTitle, gWindow.WindowTitle, sizeof gWindow.WindowTitle);
}

int SetUpWindows() {
  ClearWindowBlock();
  InstallStringTable();
  LoadStringText(StringMainWindowClass, gWindow.MainWindowClass, sizeof gWindow.MainWindowClass);
  ReadWindowTitle();
  if (!CreateMainWindow()) return 0;
  if (gControlBar.ControlBarEnabled.load() && !CreateControlBarWindow()) return 0;
  plat::ShowWindow(gWindow.MainWindow, true);
  gWindow.ready = 1;
  gWindow.initialised = 1;
  return 1;
}

int ReleaseWindows() {
  if (!gWindow.initialised) return 1;
  DismissBackdrop();
  if (gWindow.ControlBarWindow) plat::DestroyWindow(gWindow.ControlBarWindow);
  if (gWindow.MainWindow) plat::DestroyWindow(gWindow.MainWindow);
  ClearWindowBlock();
  return 1;
}

int ReadDesktopMode() {
  int w = 0, h = 0;
  plat::GetDesktopSize(&w, &h);
  if (w <= 0 || h <= 0) return 0;
  gWindow.desktopMode.width = w;
  gWindow.desktopMode.height = h;
  return 1;
}

int CreateMainWindow() {
  if (!gSystem.SystemBlockFlag.load()) return 0;
  if (!plat::CreateWindow(plat::kMainWindow, gWindow.WindowTitle, kClientWidth, kClientHeight)) return 0;
  gWindow.MainWindow = plat::kMainWindow;
  SetProgramIcon(gWindow.MainWindow, IconProgram);
  plat::CenterWindow(gWindow.MainWindow);
  if (!ReadDesktopMode()) return 0;
  ComputeDisplayRect(&gWindow, gWindow.desktopMode.width, gWindow.desktopMode.height);
  return 1;
}

// The control bar's window needs a second window placed under the main one; where the
// platform cannot place one, the bar keeps its records without a window.
int CreateControlBarWindow() {
  if (!plat::CanPlaceWindowBelow()) return 1;
  if (!plat::CreateWindow(plat::kControlBarWindow, gWindow.WindowTitle, 460, 30)) return 0;
  gWindow.ControlBarWindow = plat::kControlBarWindow;
  SetProgramIcon(gWindow.ControlBarWindow, IconProgramSmall);
  return PlaceWindowBelow(gWindow.MainWindow, gWindow.ControlBarWindow);
}

int CreateBackdropWindow() {
  if (!plat::CreateWindow(plat::kBackdropWindow, gWindow.WindowTitle, 0, 0)) return 0;
  gWindow.BackdropWindow = plat::kBackdropWindow;
  SetProgramIcon(gWindow.BackdropWindow, IconProgram);
  return 1;
}

int CenterWindowOver(uint32_t, uint32_t window) {
  plat::CenterWindow(window);
  return plat::WindowExists(window) ? 1 : 0;
}

int PlaceWindowBelow(uint32_t outer, uint32_t window) {
  plat::Rect o, w;
  if (!plat::GetWindowRect(outer, &o) || !plat::GetWindowRect(window, &w)) return 0;
  const int x = ((o.left + o.right) >> 1) - ((w.right - w.left) >> 1);
  return plat::MoveWindow(window, x, o.bottom) ? 1 : 0;
}

int EnterFullScreen() {
  const bool scaled = gSystem.AspectFixedMode.load() != 0;
  if (!plat::SetWindowFullScreen(gWindow.MainWindow, true,
                                 scaled ? plat::FullScreenKind::Scaled : plat::FullScreenKind::Switched)) {
    return 0;
  }
  gWindow.FullScreen = 1;
  // Made anew on every entry, so entering twice leaves exactly one.
  DismissBackdrop();
  if (scaled) CreateBackdropWindow();
  SelectPresentPath(1);
  plat::ShowWindow(gWindow.MainWindow, true);
  SetVariableNumber("#SYSTEM_window_full", 1.0);
  PaintBlack();
  return 1;
}

int EnterWindowedMode() {
  SelectPresentPath(0);
  DismissBackdrop();
  if (!plat::SetWindowFullScreen(gWindow.MainWindow, false, plat::FullScreenKind::Scaled)) return 0;
  gWindow.FullScreen = 0;
  plat::CenterWindow(gWindow.MainWindow);
  plat::ShowWindow(gWindow.MainWindow, true);
  SetVariableNumber("#SYSTEM_window_full", 0.0);
  return 1;
}

int PaintBlack() {
  if (!gWindow.FullScreen.load()) return 0;
  // The border around the letter-boxed picture is the presenter's to clear; without scaling
  // the back buffer itself is cleared as well.
  if (!gSystem.AspectFixedMode.load() && PresentFunctions.ClearBackBuffer) PresentFunctions.ClearBackBuffer();
  return 1;
}

void GetDisplayRect(plat::Rect* out) {
  if (out) *out = gWindow.DisplayRect;
}
double GetDisplayScaleX() { return gWindow.ScaleX; }
double GetDisplayScaleY() { return gWindow.ScaleY; }
