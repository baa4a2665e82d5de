// The display rectangle, the title and the screen-mode switch on the headless backend.
#include <gtest/gtest.h>

#include "foundation/window_block.h"
#include "foundation/window_messages.h"
#include "foundation/window_procs.h"
#include "resources/program_icons.h"
#include "tests/support/ini_fixture.h"
#include "script/variables.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_fixture.h"

namespace {

// The height decides the width where the desktop is wide enough: 1080 gives 1440. At 1280x1024 the
// height would ask for 1365 columns, more than there are, so the width decides instead and gives
// 960 lines. Desktop4x3 is 1 only in the rows where the rectangle covers the whole desktop.
TEST(DisplayRect, LargestFourByThreeRectangleOfTheDesktop) {
  struct Case {
    const char* name;
    int w, h;
    int right, bottom;
    uint32_t desktop4x3;
  } cases[] = {
      {"1920x1080", 1920, 1080, 1440, 1080, 0},
      {"1280x1024", 1280, 1024, 1280, 960, 0},
      {"1024x768", 1024, 768, 1024, 768, 1},
      {"800x600", 800, 600, 800, 600, 1},
      {"1366x768", 1366, 768, 1024, 768, 0},
      {"2560x1600", 2560, 1600, 2133, 1600, 0},  // 1600 x 1.3333333 rounds down to 2133
  };
  // The scales are relative to the 800 x 600 game picture and are taken from the rounded
  // rectangle. 1440x1080 gives 1.8 both ways, but 2133x1600 gives 2.66625 across and about 2.66667
  // down, so the two can't be assumed equal.
  for (const Case& c : cases) {
    WindowBlock b;
    ComputeDisplayRect(&b, c.w, c.h);
    EXPECT_EQ(b.DisplayRect.left, 0) << c.name;
    EXPECT_EQ(b.DisplayRect.right, c.right) << c.name;
    EXPECT_EQ(b.DisplayRect.bottom, c.bottom) << c.name;
    EXPECT_EQ(b.Desktop4x3, c.desktop4x3) << c.name;
    EXPECT_DOUBLE_EQ(b.ScaleX, c.right / 800.0) << c.name;
    EXPECT_DOUBLE_EQ(b.ScaleY, c.bottom / 600.0) << c.name;
  }
}

// A title key counts only inside the window section: the row with the same key under [x] still
// gets the game title.
TEST(WindowTitle, FromTheWindowSectionElseTheGameTitle) {
  struct Case {
    const char* name;
    const char* ini;  // null: no System.ini
    const char* title;
  } cases[] = {
      {"no file", nullptr, "Ashkelvar"},
      {"no window section", "[x]\r\ntitle = Other\r\n", "Ashkelvar"},
      {"title set", "[" INI_WINDOW "]\r\ntitle = My Game\r\n", "My Game"},
  };
  // The ini must be in the folder before the window is made, since the title is checked straight
  // after construction. Each row has its own folder and window, so no title carries over from the
  // row before.
  for (const Case& c : cases) {
    TempGameFolder folder;
    if (c.ini) folder.Write("system/System.ini", c.ini);
    HeadlessWindow window;
    ASSERT_TRUE(window.ok()) << c.name;
    EXPECT_STREQ(gWindow.WindowTitle, c.title) << c.name;
    EXPECT_EQ(plat::GetWindowTitle(plat::kMainWindow), c.title) << c.name;
    EXPECT_STREQ(gWindow.MainWindowClass, "T2System") << c.name;
  }
}

// The main window and the backdrop window must both show the 32 x 32 program icon, compared pixel
// by pixel with the picture loaded directly.
TEST(SetUpWindows, WindowsShowTheProgramIcons) {
  HeadlessWindow window;
  ASSERT_TRUE(window.ok());
  plat::IconPicture large;
  ASSERT_TRUE(LoadProgramIcon(IconProgram, &large));
  const plat::IconPicture shown = plat::GetWindowIcon(plat::kMainWindow);
  EXPECT_EQ(shown.width, 32);
  EXPECT_EQ(shown.height, 32);
  EXPECT_EQ(shown.pixels, large.pixels);
  ASSERT_EQ(CreateBackdropWindow(), 1);
  EXPECT_EQ(plat::GetWindowIcon(plat::kBackdropWindow).pixels, large.pixels);
}

// The fixture has already made the windows, so they are released first; otherwise the main window
// would still exist and the last check would mean nothing.
TEST(SetUpWindows, FailsBeforeTheSystemBlockIsReady) {
  HeadlessWindow window;
  ReleaseWindows();
  gSystem.SystemBlockFlag = 0;
  EXPECT_EQ(SetUpWindows(), 0);
  EXPECT_FALSE(plat::WindowExists(plat::kMainWindow));
}

// A send returns only after the window procedure has handled the message, so callers can check the
// new mode on the next line.
intptr_t Switch(uintptr_t wanted) {
  return plat::SendMessage(plat::kMainWindow, MsgSwitchScreenMode, wanted, 0);
}

// Every request is sent twice, or followed by its opposite, to show that asking for the mode
// already in force changes nothing. The lock stops only the way into full screen: a locked window
// stays a window, while a locked full screen can still be left.
TEST(SwitchScreenMode, MessageCarriesTheWantedMode) {
  struct Case {
    const char* name;
    bool startFull;
    uint32_t lock;
    uintptr_t first, second;  // two requests in a row
    bool endFull;
  } cases[] = {
      {"enter", false, 0, ScreenModeFullScreen, ScreenModeFullScreen, true},
      {"leave", true, 0, ScreenModeWindowed, ScreenModeWindowed, false},
      {"enter then leave", false, 0, ScreenModeFullScreen, ScreenModeWindowed, false},
      {"lock keeps the window", false, 1, ScreenModeFullScreen, ScreenModeFullScreen, false},
      {"lock does not hold full screen", true, 1, ScreenModeWindowed, ScreenModeWindowed, false},
      {"relayout keeps full screen", true, 0, ScreenModeRelayout, ScreenModeRelayout, true},
      {"relayout leaves a window alone", false, 0, ScreenModeRelayout, ScreenModeRelayout, false},
  };
  for (const Case& c : cases) {
    // The mode switch must end the same with or without the fixed aspect; only the backdrop
    // differs.
    for (uint32_t aspect : {0u, 1u}) {
      HeadlessWindow window(1920, 1080);
      gSystem.AspectFixedMode = aspect;
      // Full screen is entered before the lock is set, because the lock would refuse it and the
      // row could not start as planned.
      if (c.startFull) Switch(ScreenModeFullScreen);
      ASSERT_EQ(gWindow.FullScreen.load() != 0, c.startFull) << c.name;
      gSystem.WindowFullLock = c.lock;
      Switch(c.first);
      Switch(c.second);
      const bool full = gWindow.FullScreen.load() != 0;
      EXPECT_EQ(full, c.endFull) << c.name << " aspect " << aspect;
      EXPECT_EQ(plat::IsWindowFullScreen(plat::kMainWindow), c.endFull) << c.name;
      // The variable is checked only in rows that were in full screen at some point. In the others
      // no switch took place that would have to store it, so its value isn't part of the test.
      const bool everFull = c.startFull || (c.first == ScreenModeFullScreen && !c.lock);
      if (everFull) {
        EXPECT_EQ(GetVariableNumber("#SYSTEM_window_full", -1), full ? 1.0 : 0.0) << c.name;
      }
      // The backdrop exists exactly in scaled full screen.
      EXPECT_EQ(plat::WindowExists(plat::kBackdropWindow), full && aspect != 0) << c.name;
      EXPECT_EQ(gWindow.BackdropWindow != 0, full && aspect != 0) << c.name;
    }
  }
}

TEST(SwitchScreenMode, BackToTheWindowRestoresTheCentredClientArea) {
  HeadlessWindow window(1920, 1080);
  gSystem.AspectFixedMode = 1;
  // Kept so that the window can be shown to return to its old place, not just to its old size.
  plat::Rect before;
  ASSERT_TRUE(plat::GetClientRect(plat::kMainWindow, &before));
  Switch(ScreenModeFullScreen);
  // The 1920 x 1080 desktop holds a 1440 x 1080 rectangle, which leaves (1920 - 1440) / 2 = 240
  // columns on each side.
  plat::Rect full;
  ASSERT_TRUE(plat::GetWindowRect(plat::kMainWindow, &full));
  EXPECT_EQ(full.left, 240);  // centred on the desktop
  EXPECT_EQ(full.right - full.left, 1440);
  EXPECT_EQ(full.bottom - full.top, 1080);
  Switch(ScreenModeWindowed);
  plat::Rect after;
  ASSERT_TRUE(plat::GetClientRect(plat::kMainWindow, &after));
  EXPECT_EQ(after.right - after.left, 800);
  EXPECT_EQ(after.bottom - after.top, 600);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_window_full", -1), 0.0);
}

}  // namespace
