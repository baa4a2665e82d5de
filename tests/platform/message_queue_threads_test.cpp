// The main thread's message queue on the headless backend: posting order, blocking sends,
// inline sends on the main thread, and senders released by quit and by closing the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/lock.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "platform/thread.h"

namespace {

// Drives one process-wide message queue from the test's own thread, which plays the main thread,
// while helper threads post, send or signal quit. A post is queued and read later; a send from a
// helper blocks until the main thread answers it or the queue refuses it. Answered messages end in
// EchoProc, which leaves a count and the thread it ran on in these atomics. Its result depends on
// the arguments, so a test can tell a handled send from one that was released with 0.
std::atomic<uint32_t> gHandledOnThread{0};
std::atomic<int> gHandled{0};

// Returns twice wParam plus lParam, so 20 and 1 give 41. The sends that expect to be refused pass
// arguments with a nonzero echo, so a 0 cannot have come from here.
intptr_t EchoProc(const plat::WindowMessage& msg) {
  gHandledOnThread = plat::CurrentThreadId();
  ++gHandled;
  return static_cast<intptr_t>(msg.wParam) * 2 + msg.lParam;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetMessageQueueForTests();
    plat::SetMainThread();
    // The backdrop window gets no procedure, and one test relies on that.
    plat::SetWindowProcedure(plat::kMainWindow, EchoProc);
    gHandled = 0;
    gHandledOnThread = 0;
  }
  void TearDown() override {
    // Quit stays set once signalled and SetUp does not clear it. Without this, sends and
    // GetMessage in the next test would return 0 at once.
    plat::ResetQuitForTests();
    plat::ResetMessageQueueForTests();
  }
  // Runs the main thread's loop until pred holds (or a generous real-time guard passes).
  template <typename Pred>
  bool PumpUntil(Pred pred) {
    // Up to 5000 rounds with a sleep of 1 ms each, so at least five seconds pass before it gives
    // up.
    for (int i = 0; i < 5000 && !pred(); ++i) {
      plat::WindowMessage msg;
      while (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so that the caller learns whether the condition was met or the guard ran
    // out.
    return pred();
  }
};

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderPerPoster) {
  constexpr int kPosters = 4, kEach = 200;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([p] {
      // The message number names the poster and wParam carries its running number, so the reader
      // can check each poster's order by itself.
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(plat::PostMessage(plat::kMainWindow, plat::kMsgUser + p, i, 0));
    });
  }
  int next[kPosters] = {};
  for (int got = 0; got < kPosters * kEach; ++got) {
    plat::WindowMessage msg;
    // Reading starts while the posters may still be running; GetMessage blocks when it gets ahead
    // of them. The loop takes exactly 4 * 200 = 800 messages.
    ASSERT_EQ(plat::GetMessage(&msg), 1);
    const int p = static_cast<int>(msg.message - plat::kMsgUser);
    // The poster number is an index into next, so it is checked before use.
    ASSERT_GE(p, 0);
    ASSERT_LT(p, kPosters);
    EXPECT_EQ(msg.wParam, static_cast<uintptr_t>(next[p]));
    ++next[p];
  }
  for (auto& t : posters) t.join();
  plat::WindowMessage msg;
  EXPECT_EQ(plat::PeekMessage(&msg, false), 0);
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessage) {
  plat::PostMessage(plat::kMainWindow, plat::kMsgPaint, 7, 0);
  plat::WindowMessage msg;
  ASSERT_EQ(plat::PeekMessage(&msg, false), 1);
  // The first peek left the message in place; this one takes it, and the last one finds the queue
  // empty.
  ASSERT_EQ(plat::PeekMessage(&msg, true), 1);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(plat::PeekMessage(&msg, true), 0);
}

TEST_F(MessageQueueTest, SendBlocksUntilTheMainThreadHandlesIt) {
  std::atomic<bool> returned{false};
  std::atomic<intptr_t> result{-1};
  std::thread sender([&] {
    result = plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 17, 20, 1);
    returned = true;
  });
  // Gives the sender time to get into its wait. If it is slower than that, the two checks below
  // still hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(returned.load());  // nobody has looked at the queue yet
  EXPECT_EQ(gHandled.load(), 0);
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  sender.join();
  EXPECT_EQ(result.load(), 41);
  // The procedure ran on the main thread, not on the one that sent.
  EXPECT_EQ(gHandledOnThread.load(), plat::CurrentThreadId());
}

TEST_F(MessageQueueTest, GetMessageAnswersSendsWhileItWaitsForPosts) {
  std::thread sender([] {
    // The post follows only after the send has returned. A GetMessage that waited for posts alone
    // would therefore never return.
    EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 18, 1, 0), 2);
    plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0);
  });
  plat::WindowMessage msg;
  ASSERT_EQ(plat::GetMessage(&msg), 1);  // the send was answered inside, then the post came
  EXPECT_EQ(msg.message, plat::kMsgUser);
  sender.join();
}

TEST_F(MessageQueueTest, SendFromTheMainThreadRunsInline) {
  // Nothing pumps the queue here, so a send that queued itself would wait for its own thread
  // forever. 3 * 2 + 4 = 10.
  EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 3, 4), 10);
  EXPECT_EQ(gHandled.load(), 1);
  plat::WindowMessage msg;
  EXPECT_EQ(plat::PeekMessage(&msg, false), 0);
}

TEST_F(MessageQueueTest, SendToAWindowWithoutProcedureReturnsZeroAtOnce) {
  // The main thread goes straight to join without pumping, so a send that waited for it would hang
  // the test.
  std::thread sender([] { EXPECT_EQ(plat::SendMessage(plat::kBackdropWindow, plat::kMsgUser, 1, 1), 0); });
  sender.join();
}

TEST_F(MessageQueueTest, WaitingSendReturnsZeroWhenTheGameQuits) {
  std::atomic<int> returned{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser + 17, 5, 0), 0);
      ++returned;
    });
  }
  // Meant to catch the senders while they wait. One that arrives after the quit gets 0 as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  plat::SignalQuit();
  for (auto& t : senders) t.join();
  EXPECT_EQ(returned.load(), 3);
  // Quit is sticky: a late send does not wait, and the main thread finds no more messages.
  std::thread late([] { EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 1, 0), 0); });
  late.join();
  plat::WindowMessage msg;
  // 0 stands for quit, as against 1 for a message and -1 for a call from the wrong thread.
  EXPECT_EQ(plat::GetMessage(&msg), 0);
  EXPECT_EQ(gHandled.load(), 0);
  // Nor does the main thread's own send run the procedure any more.
  EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 3, 4), 0);
  EXPECT_EQ(gHandled.load(), 0);
}

// Counts the sends that went through it.
std::atomic<int> gDispatched{0};
// Has to pass the message on and return its result, since that result is what the sender gets
// back.
intptr_t CountingDispatcher(const plat::WindowMessage& msg) {
  ++gDispatched;
  return plat::DispatchMessage(msg);
}

TEST_F(MessageQueueTest, AMainThreadLockWaitAnswersSendsThroughTheDispatcher) {
  plat::SetSendDispatcher(CountingDispatcher);
  gDispatched = 0;
  plat::Lock* lock = plat::CreateLock();
  std::atomic<bool> holding{false};
  std::atomic<intptr_t> result{-1};
  std::thread sender([&] {
    ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite), plat::LockResult::Acquired);
    // Set only once the lock is held, so the main thread's own attempt is sure to find it taken.
    holding = true;
    // Sends while holding the lock the main thread is about to wait for: each side depends on the
    // other until the wait answers the send.
    result = plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 20, 1);
    plat::ReleaseLock(lock);
  });
  while (!holding.load()) std::this_thread::yield();
  // Without answerSends the wait would never end: the sender lets go only once answered.
  ASSERT_EQ(plat::AcquireLock(lock, plat::kInfinite, /*answerSends=*/true), plat::LockResult::Acquired);
  plat::ReleaseLock(lock);
  sender.join();
  EXPECT_EQ(result.load(), 41);
  // The lock wait used the installed dispatcher, and used it once for the one send.
  EXPECT_EQ(gDispatched.load(), 1);
  EXPECT_EQ(gHandledOnThread.load(), plat::CurrentThreadId());
  plat::DestroyLock(lock);
}

TEST_F(MessageQueueTest, CloseAnswersPendingSendsAndRefusesMore) {
  std::thread sender([] { EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 9, 0), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  plat::CloseMessageQueue();
  sender.join();
  EXPECT_FALSE(plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0));
  EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 1, 0), 0);  // not even inline
  plat::WindowMessage msg;
  // On a closed queue GetMessage returns 0 rather than block, just as after quit.
  EXPECT_EQ(plat::GetMessage(&msg), 0);
  EXPECT_EQ(gHandled.load(), 0);
}

TEST_F(MessageQueueTest, RefusingSendsAnswersPendingAndNewSendsWhilePostsStillQueue) {
  std::thread sender([] { EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 9, 0), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  plat::RefuseSends(true);  // whether or not the send was queued yet, it answers 0
  sender.join();
  std::thread late([] { EXPECT_EQ(plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 1, 0), 0); });
  late.join();
  // Refusal covers sends alone: this post is accepted and stays queued until the pump below.
  EXPECT_TRUE(plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0));
  EXPECT_EQ(gHandled.load(), 0);
  plat::RefuseSends(false);
  std::atomic<intptr_t> result{-1};
  std::thread again([&] { result = plat::SendMessage(plat::kMainWindow, plat::kMsgUser, 4, 1); });
  // -1 marks a send that has not returned. Both an answer (4 * 2 + 1 = 9) and a refusal (0) end
  // the wait, and the check below tells them apart.
  EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
  again.join();
  EXPECT_EQ(result.load(), 9);
}

TEST_F(MessageQueueTest, QuitWakesABlockedGetMessage) {
  std::thread quitter([] {
    // Lets GetMessage block first. Should quit come earlier, it is sticky and the answer is the
    // same.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    plat::SignalQuit();
  });
  plat::WindowMessage msg;
  EXPECT_EQ(plat::GetMessage(&msg), 0);
  quitter.join();
}

TEST_F(MessageQueueTest, OnlyTheMainThreadReadsTheQueue) {
  plat::PostMessage(plat::kMainWindow, plat::kMsgUser, 0, 0);
  std::thread other([] {
    plat::WindowMessage msg;
    // A message is waiting, but a peek from another thread reports none, even when asked to remove
    // it.
    EXPECT_EQ(plat::PeekMessage(&msg, true), 0);
    EXPECT_EQ(plat::GetMessage(&msg), -1);
  });
  other.join();
  plat::WindowMessage msg;
  // The message is still there, so the other thread's calls took nothing.
  EXPECT_EQ(plat::PeekMessage(&msg, true), 1);
}

}  // namespace
