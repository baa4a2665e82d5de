// The program's main window on a real (virtual) display: an 800 x 600 client area and the
// title from System.ini.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "foundation/window_procs.h"
#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Skipped where no X display is set. Otherwise the SDL backend is forced, so that the size and
// title come from a native window instead of the headless one.
TEST(MainWindowDisplay, ClientAreaAndSystemIniTitle) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  setenv("TVS_PLATFORM", "sdl", 1);
  plat::ForceBackend(plat::BackendKind::Sdl);
  TempGameFolder folder;
  // "ウィンドウ" section, title "テスト版" (Shift-JIS).
  folder.Write("system/System.ini", "[" INI_WINDOW "]\r\ntitle = \x83\x65\x83\x58\x83\x67\x94\xC5\r\n");
  plat::ResetMessageQueueForTests();
  plat::SetMainThread();
  // SetUpWindows returns 0 while this flag is clear. The locks and the window pump are also set up
  // before the windows.
  gSystem.SystemBlockFlag = 1;
  ASSERT_EQ(InitThreadsAndLocks(), 1);
  ASSERT_EQ(InitWindowPump(), 1);
  ASSERT_EQ(SetUpWindows(), 1);
  PumpMessages(PumpModeGame);
  int w = 0, h = 0;
  ASSERT_TRUE(plat::GetDrawableSize(gWindow.MainWindow, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // The ini holds the title in Shift-JIS, while the native window reports UTF-8: the same four
  // characters, converted on the way.
  EXPECT_EQ(plat::GetNativeWindowTitle(gWindow.MainWindow),
            "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE7\x89\x88");  // テスト版
  EXPECT_EQ(gWindow.ready.load(), 1u);
  EXPECT_EQ(plat::GetWindowIcon(gWindow.MainWindow).width, 32);
  ReleaseWindows();
  EXPECT_FALSE(plat::WindowExists(plat::kMainWindow));
  // The flag is global and would otherwise stay set for later tests.
  gSystem.SystemBlockFlag = 0;
}

}  // namespace
