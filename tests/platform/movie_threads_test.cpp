#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "platform/movie.h"
#include "platform/quit.h"
#include "tests/platform/movie_recorder.h"
#include "tests/support/movie_clips.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
constexpr int64_t kMs = plat::kMovieUnitsPerMs;

bool SpinUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The sink takes the engine's frame lock, as the movie player's conversion does.
struct LockedSink {
  plat::Lock* lock = plat::CreateLock();
  std::atomic<int> entered{0};
  std::atomic<int> done{0};
  ~LockedSink() { plat::DestroyLock(lock); }
  static void Sink(void* context, const plat::MovieFrame*) {
    auto* self = static_cast<LockedSink*>(context);
    self->entered.fetch_add(1);
    if (plat::AcquireLock(self->lock, plat::kInfinite) == plat::LockResult::Acquired) plat::ReleaseLock(self->lock);
    self->done.fetch_add(1);
  }
};

TEST(MovieGraphThreads, ControlCallsReturnWhileTheSinkWaitsForTheCallersLock) {
  TempGameFolder game;
  plat::UseFakeClock(true, 0);
  WriteClip("clip.avi", ClipSpec{});
  LockedSink sink;
  auto graph = plat::MovieGraph::Open("clip.avi", LockedSink::Sink, &sink);
  ASSERT_NE(graph, nullptr);

  ASSERT_EQ(plat::AcquireLock(sink.lock, plat::kInfinite), plat::LockResult::Acquired);
  ASSERT_TRUE(graph->Run());
  ASSERT_TRUE(SpinUntil([&] { return sink.entered.load() == 1; }));
  // The delivery thread now waits in the sink for the lock this thread holds.
  EXPECT_TRUE(graph->Stop());
  EXPECT_TRUE(graph->SetPosition(500 * kMs));
  EXPECT_EQ(graph->GetPosition(), 500 * kMs);
  EXPECT_TRUE(graph->Pause());
  EXPECT_TRUE(graph->SetPosition(0));
  EXPECT_TRUE(graph->Run());
  plat::AdvanceFakeClock(300);
  EXPECT_EQ(graph->GetPosition(), 300 * kMs);
  EXPECT_FALSE(graph->NextMovieEvent(nullptr));
  int32_t code = -1;
  EXPECT_EQ(graph->WaitForCompletion(0, &code), plat::MovieWaitResult::Timeout);
  EXPECT_EQ(sink.done.load(), 0);
  ASSERT_TRUE(plat::ReleaseLock(sink.lock));

  // Once the lock is free, delivery goes on from the last seek.
  ASSERT_TRUE(SpinUntil([&] { return sink.done.load() >= 2; }));
  graph.reset();
  plat::UseFakeClock(false);
}

TEST(MovieGraphThreads, DestroyingEndsADecoderThatWaitsForAFreePicture) {
  TempGameFolder game;
  plat::UseFakeClock(true, 0);
  ClipSpec spec;
  spec.frames = 20;
  WriteClip("clip.avi", spec);
  struct Hoarder {
    std::mutex mutex;
    std::vector<const plat::MovieFrame*> kept;
    static void Sink(void* context, const plat::MovieFrame* f) {
      auto* self = static_cast<Hoarder*>(context);
      plat::RetainMovieFrame(f);
      std::lock_guard<std::mutex> lock(self->mutex);
      self->kept.push_back(f);
    }
    size_t Count() {
      std::lock_guard<std::mutex> lock(mutex);
      return kept.size();
    }
  } hoarder;
  auto graph = plat::MovieGraph::Open("clip.avi", Hoarder::Sink, &hoarder);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Run());
  // Every picture the pool has is kept by the sink: decoding stops for want of a free one. The
  // clock moves on only after each delivery, so no picture is late and dropped however slowly
  // the decoder runs.
  size_t delivered = 0;
  ASSERT_TRUE(SpinUntil([&] {
    const size_t count = hoarder.Count();
    if (count > delivered) {
      delivered = count;
      plat::AdvanceFakeClock(100);
    }
    return count == static_cast<size_t>(plat::kMovieFramePool);
  }));
  plat::AdvanceFakeClock(1000);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(hoarder.Count(), static_cast<size_t>(plat::kMovieFramePool));
  graph.reset();
  // The kept pictures are intact after the graph has gone.
  for (size_t i = 0; i < hoarder.kept.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(hoarder.kept[i]->time, hoarder.kept[i - 1]->time);
    }
    EXPECT_EQ(hoarder.kept[i]->size, 192u * 48);
  }
  for (const plat::MovieFrame* f : hoarder.kept) plat::ReleaseMovieFrame(f);
  plat::UseFakeClock(false);
}

// Set once the wait under test has returned, for the threads that drive it.
std::atomic<bool> gWaitReturned{false};

TEST(MovieGraphThreads, WaitForCompletionEndsOnEveryWayAMovieStops) {
  struct Case {
    const char* what;
    bool fakeClock;
    bool run;
    std::function<void(plat::MovieGraph&, std::atomic<bool>& late)> other;  // on another thread
    plat::MovieWaitResult result;
    int32_t code;
    uint32_t timeoutMs;
  } cases[] = {
      {"stopped", true, false, nullptr, plat::MovieWaitResult::WrongState, -1, plat::kInfinite},
      {"the movie ends (real clock)", false, true, nullptr, plat::MovieWaitResult::Ended, plat::kMovieComplete,
       plat::kInfinite},
      {"another thread pauses, then stops", true, true,
       [](plat::MovieGraph& g, std::atomic<bool>& late) {
         std::this_thread::sleep_for(30ms);  // the wait has begun: a paused graph refuses one
         g.Pause();
         std::this_thread::sleep_for(30ms);
         late = true;
         g.Stop();
       },
       plat::MovieWaitResult::Ended, 0, plat::kInfinite},
      {"the game quits", true, true,
       [](plat::MovieGraph&, std::atomic<bool>& late) {
         std::this_thread::sleep_for(20ms);
         late = true;
         plat::SignalQuit();
       },
       plat::MovieWaitResult::Quit, -1, plat::kInfinite},
      {"time-out on the fake clock", true, true,
       [](plat::MovieGraph&, std::atomic<bool>& late) {
         // The wait may begin after the first steps: the clock goes on until it has ended, and
         // no wait of 250 ms can end before the fifth step.
         for (int i = 0; !gWaitReturned.load(); ++i) {
           std::this_thread::sleep_for(5ms);
           if (i >= 4) late = true;
           plat::AdvanceFakeClock(50);
         }
       },
       plat::MovieWaitResult::Timeout, -1, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempGameFolder game;
    plat::UseFakeClock(c.fakeClock, 0);
    ClipSpec spec;
    // The real-clock case plays to its end; on the fake clock the clip outlasts every step the
    // time-out case puts on the clock.
    spec.frames = c.fakeClock ? 60 : 3;
    WriteClip("clip.avi", spec);
    MovieRecorder recorder;
    auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder);
    ASSERT_NE(graph, nullptr);
    if (c.run) {
      ASSERT_TRUE(graph->Run());
    }
    std::atomic<bool> late{c.other == nullptr};
    gWaitReturned = false;
    std::thread other;
    if (c.other) other = std::thread([&] { c.other(*graph, late); });
    int32_t code = -1;
    EXPECT_EQ(graph->WaitForCompletion(c.timeoutMs, &code), c.result);
    gWaitReturned = true;
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(late.load()) << "the wait ended before the other thread's last step";
    if (other.joinable()) other.join();
    graph.reset();
    plat::ResetQuitForTests();
    plat::UseFakeClock(false);
  }
  // A paused graph is not running either.
  TempGameFolder game;
  WriteClip("clip.avi", ClipSpec{});
  MovieRecorder recorder;
  auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Pause());
  EXPECT_EQ(graph->WaitForCompletion(0, nullptr), plat::MovieWaitResult::WrongState);
}

}  // namespace
