// The cursor shape and the mapping between screen pixels and game coordinates, both ways, in
// a window and in both kinds of full screen at several desktop sizes.
#include <gtest/gtest.h>

#include "foundation/cursor.h"
#include "foundation/window_messages.h"
#include "tests/support/window_fixture.h"

namespace {

// Windowed leaves the screen mode alone. The other two both go full screen and differ in
// AspectFixedMode: 1 for Scaled, 0 for Unscaled.
enum class Mode { Windowed, Unscaled, Scaled };

// The flag is written before the message is sent, so that it is in place when the mode switch is
// handled. The window must exist by then, because the message goes to kMainWindow.
void Enter(Mode mode) {
  if (mode == Mode::Windowed) return;
  gSystem.AspectFixedMode = mode == Mode::Scaled ? 1 : 0;
  plat::SendMessage(plat::kMainWindow, MsgSwitchScreenMode, ScreenModeFullScreen, 0);
}

TEST(CursorMapping, PictureCornersMapBothWays) {
  struct Case {
    const char* name;
    int w, h;
    Mode mode;
    int tolerance;  // a scaled picture rounds by half a pixel; a small desktop has fewer pixels
  } cases[] = {
      {"window 1024x768", 1024, 768, Mode::Windowed, 0},
      {"window 1920x1080", 1920, 1080, Mode::Windowed, 0},
      {"unscaled 1920x1080", 1920, 1080, Mode::Unscaled, 0},
      {"unscaled 640x480", 640, 480, Mode::Unscaled, 1},
      {"scaled 1920x1080", 1920, 1080, Mode::Scaled, 1},
      {"scaled 1280x1024", 1280, 1024, Mode::Scaled, 1},
      {"scaled 1024x768", 1024, 768, Mode::Scaled, 1},
  };
  // Game coordinates run from 0,0 to 799,599. The last point has unlike x and y away from the
  // centre, so swapped axes would show.
  const int points[][2] = {{0, 0}, {799, 599}, {400, 300}, {123, 457}};
  for (const Case& c : cases) {
    HeadlessWindow window(c.w, c.h);
    ASSERT_TRUE(window.ok());
    Enter(c.mode);
    for (const auto& p : points) {
      // Writing a position and reading it back proves that the two mappings undo each other. An
      // offset shared by both would cancel out here, which is why the tests below use fixed screen
      // pixels.
      SetGameCursorPos(plat::kMainWindow, p[0], p[1]);
      int32_t x = -1, y = -1;
      GetGameCursorPos(plat::kMainWindow, &x, &y);
      EXPECT_NEAR(x, p[0], c.tolerance) << c.name << " " << p[0];
      EXPECT_NEAR(y, p[1], c.tolerance) << c.name << " " << p[1];
    }
  }
}

TEST(CursorMapping, WindowedClientCorners) {
  HeadlessWindow window(1024, 768);
  plat::Rect client;
  ASSERT_TRUE(plat::GetClientRect(plat::kMainWindow, &client));
  plat::SetCursorPos(client.left, client.top);
  int32_t x, y;
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // right and bottom lie one past the last pixel. The client is 800 by 600 at 1:1, so right - 1
  // reads as 799.
  plat::SetCursorPos(client.right - 1, client.bottom - 1);
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, 799);
  EXPECT_EQ(y, 599);
  plat::SetCursorPos(client.left - 10, client.top);  // left of the picture: no clamping
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, -10);
}

TEST(CursorMapping, ScaledFullScreenOnAWideDesktop) {
  HeadlessWindow window(1920, 1080);
  Enter(Mode::Scaled);
  plat::Rect rect;
  ASSERT_TRUE(plat::GetWindowRect(plat::kMainWindow, &rect));
  // The 800x600 picture grows by 1080 / 600 = 1.8 to 1440x1080, which leaves (1920 - 1440) / 2 =
  // 240 pixels on the left.
  ASSERT_EQ(rect.left, 240);
  plat::SetCursorPos(rect.left + 720, 540);
  int32_t x, y;
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  SetGameCursorPos(plat::kMainWindow, 400, 300);
  int sx, sy;
  plat::GetCursorPos(&sx, &sy);
  EXPECT_EQ(sx, rect.left + 720);
  EXPECT_EQ(sy, 540);
  plat::SetCursorPos(rect.left - 90, 540);  // on the black border left of the picture
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, -49);  // -50 + 0.5, truncated toward zero
}

TEST(CursorMapping, UnscaledFullScreenIsWindowRelative) {
  HeadlessWindow window(1920, 1080);
  Enter(Mode::Unscaled);
  plat::Rect rect;
  ASSERT_TRUE(plat::GetWindowRect(plat::kMainWindow, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 800);
  plat::SetCursorPos(250, 130);
  int32_t x, y;
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, 250);
  EXPECT_EQ(y, 130);
}

TEST(CursorMapping, InjectedPointerLandsOnItsClientPoint) {
  HeadlessWindow window(1920, 1080);
  Enter(Mode::Scaled);
  // The packed point counts from the window's client corner: 720 / 1.8 = 400. Taken as a screen
  // position it would give (720 - 240) / 1.8, about 267.
  plat::InjectInput(plat::kMainWindow, plat::kMsgMouseMove, 0, plat::PackPoint(720, 540));
  int32_t x, y;
  GetGameCursorPos(plat::kMainWindow, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

// Choosing and applying are separate steps: ChooseCursor stores the id and posts a message, and
// dispatching that message applies the shape.
TEST(CursorShape, ChosenAnywhereAppliedOnTheMainThread) {
  CursorStatePtr = nullptr;
  EXPECT_EQ(GetCursorId(), plat::kCursorArrow);
  HeadlessWindow window;
  ChooseCursor(plat::kCursorHand);  // no CursorState: nothing stored or posted
  plat::WindowMessage msg;
  EXPECT_EQ(plat::PeekMessage(&msg, false), 0);
  ASSERT_EQ(InitCursorState(&gCursorState), 1);
  // A null state is refused and leaves the installed one in place, since the next ChooseCursor
  // still stores its id.
  EXPECT_EQ(InitCursorState(nullptr), 0);
  ChooseCursor(plat::kCursorWait);
  EXPECT_EQ(GetCursorId(), plat::kCursorWait);
  ASSERT_EQ(plat::PeekMessage(&msg, true), 1);
  EXPECT_EQ(msg.message, plat::kMsgSetCursor);
  plat::DispatchMessage(msg);
  EXPECT_EQ(plat::GetCursorShape(), plat::kCursorWait);
  // The pointer is global, so it goes back to null for later tests.
  CursorStatePtr = nullptr;
}

}  // namespace
