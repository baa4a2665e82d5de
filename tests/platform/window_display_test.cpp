// The SDL window on a real (virtual) display: its client area, its UTF-8 title, and the SDL
// event loop woken by posts and sends from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

std::atomic<int> gSeen{0};

intptr_t CountingProc(const plat::WindowMessage& msg) {
  if (msg.message == plat::kMsgUser) ++gSeen;
  return msg.message == plat::kMsgUser + 1 ? 77 : 0;
}

TEST(SdlWindowDisplay, MainWindowHasItsClientAreaAndTitle) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  setenv("TVS_PLATFORM", "sdl", 1);
  plat::ForceBackend(plat::BackendKind::Sdl);
  plat::ResetMessageQueueForTests();
  plat::SetMainThread();
  plat::SetWindowProcedure(plat::kMainWindow, CountingProc);

  // "ウィンドウ" in Shift-JIS, then in UTF-8.
  const char* sjisTitle = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45";
  ASSERT_TRUE(plat::CreateWindow(plat::kMainWindow, sjisTitle, 800, 600));
  plat::ShowWindow(plat::kMainWindow, true);
  int w = 0, h = 0;
  ASSERT_TRUE(plat::GetDrawableSize(plat::kMainWindow, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(plat::GetNativeWindowTitle(plat::kMainWindow),
            "\xE3\x82\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6");

  // The desktop takes a whole icon picture; one whose pixels do not fill it is refused.
  const plat::IconPicture icon{2, 2, {0xFF0000FFu, 0x00000000u, 0x80FF0000u, 0xFFFFFFFFu}};
  EXPECT_TRUE(plat::SetWindowIcon(plat::kMainWindow, icon));
  EXPECT_EQ(plat::GetWindowIcon(plat::kMainWindow).pixels, icon.pixels);
  EXPECT_FALSE(plat::SetWindowIcon(plat::kMainWindow, plat::IconPicture{2, 3, icon.pixels}));
  EXPECT_FALSE(plat::SetWindowIcon(plat::kControlBarWindow, icon));

  // Another thread's post and send both reach the main thread waiting in the SDL loop.
  std::atomic<intptr_t> sent{-1};
  std::thread other([&] {
    plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0);
    sent = plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 1, 0, 0);
  });
  plat::WindowMessage msg;
  // Blocks in SDL until the post wakes it; the desktop's own messages (paint, focus) may come first.
  do {
    ASSERT_EQ(plat::GetMessage(&msg), 1);
    plat::DispatchMessage(msg);
  } while (msg.message != plat::kMsgUser);
  // The send is answered by the next look at the queue; the limit only guards against a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sent.load() == -1 && std::chrono::steady_clock::now() < deadline) {
    while (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  other.join();
  EXPECT_EQ(sent.load(), 77) << "the send was not answered within 30 s";

  plat::DestroyWindow(plat::kMainWindow);
  EXPECT_FALSE(plat::WindowExists(plat::kMainWindow));
}

}  // namespace
