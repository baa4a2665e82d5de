// The whole program run in-process on the headless backend: start-up, the main loop and the
// teardown of a small game, ended by a quit request from another thread while the main loop
// sits idle in its message wait with nothing in the queue; and a folder with nothing to load.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/engine_state.h"
#include "foundation/startup.h"
#include "foundation/system_block.h"
#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "tests/e2e/game_process.h"
#include "tests/support/ini_fixture.h"

namespace {

namespace fs = std::filesystem;

// Only a hang guard: a quit normally ends the loop at once.
constexpr auto kHangGuard = std::chrono::seconds(20);

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The scheduler state of a thread of this process ('S' while it sleeps in a wait).
char ThreadState(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// The game's folders in a sandbox made the working directory and the user's folders.
class WholeGame : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ForceBackend(plat::BackendKind::Headless);
    setenv("XDG_RUNTIME_DIR", sandbox.runtimeFolder().c_str(), 1);
    setenv("XDG_DATA_HOME", sandbox.dataFolder().c_str(), 1);
    setenv("HOME", sandbox.homeFolder().c_str(), 1);
    previous = fs::current_path();
    fs::current_path(sandbox.gameFolder());
    // A game that ran before in this process closed the queue and quit for good.
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
    plat::SetMainThread();
  }
  void TearDown() override { fs::current_path(previous); }

  GameSandbox sandbox;
  fs::path previous;
};

TEST_F(WholeGame, AFolderWithNothingToLoadFailsAtTheGameStartWith1) {
  // The start-up chain completes (it ends in StateStart); the game start cannot find the
  // start script and fails; the teardown still runs.
  EXPECT_EQ(WinMain(), 1);
  EXPECT_EQ(gSystem.EngineState.load(), StateStart);
  EXPECT_EQ(gSystem.SystemBlockFlag.load(), 0u);
}

TEST_F(WholeGame, AQuitFromAnotherThreadEndsAnIdleMainLoopAndTheGameWith0) {
  // A game of loose files: System.ini names the start script, which has its "main" block.
  WriteFile(sandbox.gameFolder() / "system/System.ini",
            IniFixture().Section(INI_PRODUCT).Key("name", "Quit test").Section(INI_SCRIPT)
                .Key("start", "script\\start.txt").text());
  // "// 終わり" (the end) in the comment, as Shift-JIS.
  WriteFile(sandbox.gameFolder() / "script/start.txt",
            "// \x8f\x49\x82\xed\x82\xe8\r\nchapter main\r\n{\r\n\tWaitKey();\r\n}\r\n");
  const long mainTid = ::syscall(SYS_gettid);

  std::mutex m;
  std::condition_variable cv;
  bool returned = false;
  std::atomic<bool> sawIdleLoop{false};
  std::thread script([&] {
    // Idle: the game runs and the main thread has slept in its wait for a while.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    int sleeping = 0;
    while (sleeping < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const bool running = gSystem.EngineState.load() == StateRunning;
      sleeping = running && ThreadState(mainTid) == 'S' ? sleeping + 1 : 0;
      if (gSystem.QuitFlag.load()) break;  // the game ended by itself
    }
    sawIdleLoop = sleeping >= 5;
    RequestQuit();
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, kHangGuard, [&] { return returned; })) {
      std::fprintf(stderr, "the main loop did not end after the quit request\n");
      std::_Exit(1);
    }
  });

  const int exitCode = WinMain();
  {
    std::lock_guard<std::mutex> lock(m);
    returned = true;
  }
  cv.notify_all();
  script.join();

  EXPECT_TRUE(sawIdleLoop.load()) << "the game never sat idle in its message wait";
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gSystem.SystemBlockFlag.load(), 0u);  // the teardown ran
}

}  // namespace
