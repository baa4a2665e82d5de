// The whole program on a real (virtual) X display: the built tvs started as a player starts
// it, watched and driven from outside the way a window manager and a player would.
//
// Timing: these tests run real programs on a real display, so they wait in real time for
// conditions (a window, a box, an exit), with bounds far above what a start or a quit takes
// on a loaded machine under the sanitizers; they run one at a time (see cmake/tests.cmake).
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "foundation/window_procs.h"
#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "platform/window.h"
#include "tests/e2e/game_process.h"
#include "tests/e2e/x11_helpers.h"
#include "tests/support/ini_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kTitle = "Ashkelvar";
constexpr int kWindowTimeoutMs = 30000;  // a start under the sanitizers included
// A quit includes the teardown, which may wait a grace time for the game's threads.
constexpr int kQuitTimeoutMs = 15000;
// How long a box may take to take the key that answers it.
constexpr int kAnswerTimeoutMs = 30000;
// A test that hangs (a box nobody can answer) ends its process rather than the test run.
constexpr unsigned kHangGuardSeconds = 150;

// Start-up shows the window before the game has started; a close request that arrives
// before the game runs is ignored by design, so the tests let the start finish first.
void LetTheGameStart() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

// Asks the window to close, again every half second in case the game had not started yet
// when it was asked, until the game exits or the time is up.
std::optional<int> CloseAndWaitForExit(GameProcess& game, Display* d, Window w) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitTimeoutMs);
  do {
    SendDeleteWindow(d, w);
    if (auto code = game.WaitExit(500)) return code;
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

class GameDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ::alarm(kHangGuardSeconds);
    ASSERT_TRUE(x_) << "cannot open the X display";
    ASSERT_TRUE(std::filesystem::exists(TvsPath())) << TvsPath();
  }

  // Starts tvs in the demo's folder and waits for its window.
  Window StartDemo(GameProcess* game) {
    sandbox_.CopyDemo();
    EXPECT_TRUE(game->Start(sandbox_));
    const Window w = WaitForWindow(x_.display(), kTitle, kWindowTimeoutMs, game->pid());
    EXPECT_NE(w, 0u) << "the game window did not appear";
    return w;
  }

  X11Connection x_;
  GameSandbox sandbox_;
};

TEST_F(GameDisplay, TheDemoShowsItsWindowAndClosingItEndsTheGameWith0) {
  GameProcess game;
  const Window w = StartDemo(&game);
  ASSERT_NE(w, 0u);
  LetTheGameStart();
  ASSERT_TRUE(game.Running());

  // During play with no close script, the close box ends the game without a prompt.
  const auto code = CloseAndWaitForExit(game, x_.display(), w);
  ASSERT_TRUE(code.has_value()) << "still running after the close request"
                                << (FindViewableWindows(x_.display(), kTitle).size() > 1 ? " (a box is open?)" : "");
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(FindViewableWindows(x_.display(), kTitle, game.pid()).empty());
}

TEST_F(GameDisplay, ASecondStartExitsWith1AndBringsTheFirstToTheFront) {
  GameProcess first;
  const Window w = StartDemo(&first);
  ASSERT_NE(w, 0u);
  LetTheGameStart();
  // Something else covers the game, as another program's window would.
  const Window cover = CoverWindow(x_.display(), w);
  ASSERT_TRUE(IsAbove(x_.display(), cover, w));

  GameProcess second;
  ASSERT_TRUE(second.Start(sandbox_));
  const auto code = second.WaitExit(kWindowTimeoutMs);
  ASSERT_TRUE(code.has_value()) << "the second start did not end";
  EXPECT_EQ(*code, 1);

  bool raised = false;
  const auto raiseDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowTimeoutMs);
  while (!(raised = IsAbove(x_.display(), w, cover)) && std::chrono::steady_clock::now() < raiseDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(raised) << "the first game's window was not raised";
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(WindowViewable(x_.display(), w));
  // The second start left no window of its own, and the first still quits normally.
  EXPECT_TRUE(FindViewableWindows(x_.display(), kTitle, second.pid()).empty());
  EXPECT_EQ(FindViewableWindows(x_.display(), kTitle, first.pid()), std::vector<Window>{w});
  XDestroyWindow(x_.display(), cover);
  const auto firstCode = CloseAndWaitForExit(first, x_.display(), w);
  ASSERT_TRUE(firstCode.has_value()) << "the first game did not end after the close request";
  EXPECT_EQ(*firstCode, 0);
}

TEST_F(GameDisplay, AFolderWithNothingToLoadFailsTheGameStartWith1) {
  // No System.ini and no archives: the default start script cannot be found, the game start
  // fails, the teardown runs and nothing is left on the screen.
  GameProcess game;
  ASSERT_TRUE(game.Start(sandbox_));
  const auto code = game.WaitExit(kWindowTimeoutMs);
  ASSERT_TRUE(code.has_value()) << "still running in an empty folder";
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(FindViewableWindows(x_.display(), kTitle, game.pid()).empty());
}

// The quit prompt shown while a movie plays in the window, as a real box on the display,
// answered with the keyboard: Return takes the default "Yes", Escape "No".
class QuitPromptDisplay : public ::testing::TestWithParam<std::pair<unsigned long, int>> {};

TEST_P(QuitPromptDisplay, TheAnswerDecidesWhetherTheGameQuits) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ::alarm(kHangGuardSeconds);
  const auto [key, quits] = GetParam();
  setenv("TVS_PLATFORM", "sdl", 1);
  plat::ForceBackend(plat::BackendKind::Sdl);
  plat::ResetQuitForTests();
  // A title of this process's own, so that the box is told apart from other tests' windows.
  const std::string title = "Prompt " + std::to_string(::getpid());
  TempGameFolder folder;
  folder.Write("system/System.ini", "[" INI_WINDOW "]\r\ntitle = " + title + "\r\n");
  plat::ResetMessageQueueForTests();
  plat::SetMainThread();
  gSystem.SystemBlockFlag = 1;
  gSystem.QuitFlag = 0;
  ASSERT_EQ(InitThreadsAndLocks(), 1);
  ASSERT_EQ(InitWindowPump(), 1);
  ASSERT_EQ(SetUpWindows(), 1);
  PumpMessages(PumpModeMovie);
  X11Connection x;
  ASSERT_TRUE(x);
  const Window main = WaitForWindow(x.display(), title, kWindowTimeoutMs);
  ASSERT_NE(main, 0u) << "the game window did not appear";

  std::atomic<bool> sawBox{false};
  std::atomic<bool> pressed{false};
  std::atomic<bool> closed{false};
  std::thread player([&, key = key] {
    X11Connection px;
    const Window box = px ? WaitForWindow(px.display(), title, kWindowTimeoutMs, 0, {main}) : 0;
    sawBox = box != 0;
    // The box may still be selecting its input when it is first seen: press again until the
    // prompt has returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    while (box && !closed.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!closed.load() && WindowViewable(px.display(), box) && PressKey(px.display(), box, key)) pressed = true;
    }
  });
  ConfirmQuitDuringMovie();  // blocks in the box until it is answered
  closed = true;
  player.join();
  ASSERT_TRUE(sawBox.load()) << "the quit prompt did not appear within " << kWindowTimeoutMs
                             << " ms (SDL's boxes need the core X fonts, xfonts-base)";
  EXPECT_TRUE(pressed.load()) << "the prompt returned before any key was pressed (the display has no XTest?)";
  EXPECT_EQ(gSystem.QuitFlag.load(), static_cast<uint32_t>(quits));

  ReleaseWindows();
  gSystem.SystemBlockFlag = 0;
  gSystem.QuitFlag = 0;
  plat::ResetQuitForTests();
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitPromptDisplay,
                         ::testing::Values(std::make_pair(static_cast<unsigned long>(XK_Return), 1),
                                           std::make_pair(static_cast<unsigned long>(XK_Escape), 0)),
                         [](const auto& info) { return info.param.second ? "ReturnQuits" : "EscapeGoesOn"; });

}  // namespace
