// A headless main window for the window, cursor and procedure tests: the main thread is the
// test's thread, the queue and windows are fresh, the pump is in the given mode and the
// simulated desktop has the given size.
#pragma once

#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/window_block.h"
#include "foundation/window_procs.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "platform/window.h"

class HeadlessWindow {
 public:
  explicit HeadlessWindow(int desktopW = 1024, int desktopH = 768, int mode = PumpModeGame) {
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
    plat::ResetWindowsForTests();
    plat::SetMainThread();
    plat::SetHeadlessDesktop(desktopW, desktopH, plat::FrameMetrics{3, 3, 19});
    plat::ShownBoxes(true);
    plat::SetHeadlessBoxPolicy(nullptr);
    gSystem.SystemBlockFlag = 1;
    gSystem.QuitFlag = 0;
    gSystem.AspectFixedMode = 0;
    gSystem.WindowFullLock = 0;
    // The window procedures take UiLock and SceneLock, as in the game.
    InitThreadsAndLocks();
    ok_ = InitWindowPump() == 1 && SetUpWindows() == 1;
    PumpMessages(mode);
  }
  ~HeadlessWindow() {
    ReleaseWindows();
    plat::ResetWindowsForTests();
    plat::ResetMessageQueueForTests();
    plat::SetHeadlessBoxPolicy(nullptr);
    plat::ResetQuitForTests();
    gSystem.QuitFlag = 0;
    gSystem.AspectFixedMode = 0;
    gSystem.WindowFullLock = 0;
    gSystem.SystemBlockFlag = 0;
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};
