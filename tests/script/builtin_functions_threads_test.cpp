// The built-ins that depend on the thread they run on or that block it: Random's per-thread
// generator and SoundAmplitude's wait.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/random.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/expression_probe.h"

namespace {

class BuiltinThreads : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    InstallExpressionEvaluator();
    plat::UseFakeClock(true, 700);
    plat::UseFakeTimeSeconds(true, 1000);
  }
  void TearDown() override {
    plat::UseFakeTimeSeconds(false);
    EngineFixture::TearDown();
  }
};

// The classic generator's first numbers from a seed, as a fresh thread's Random draws them.
std::vector<int> Sequence(uint32_t seed, int count) {
  std::vector<int> out;
  std::thread([&] {
    plat::SeedRandom(seed);
    for (int i = 0; i < count; ++i) out.push_back(plat::Random());
  }).join();
  return out;
}

TEST_F(BuiltinThreads, RandomSeedsEachThreadOnceFromTheClocks) {
  // Seconds plus milliseconds (no frame): every thread starts from the same seed and then
  // advances, however often the clocks stand still.
  const std::vector<int> expected = Sequence(1000 + 700, 3);
  std::vector<double> first, second;
  std::thread a([&] {
    for (int i = 0; i < 3; ++i) first.push_back(Evaluate("Random(32768)").value);
  });
  std::thread b([&] {
    for (int i = 0; i < 3; ++i) second.push_back(Evaluate("Random(32768)").value);
  });
  a.join();
  b.join();
  const std::vector<double> want(expected.begin(), expected.end());
  EXPECT_EQ(first, want);
  EXPECT_EQ(second, want) << "one thread's calls do not advance another's generator";
  EXPECT_NE(want[0], want[1]);
}

TEST_F(BuiltinThreads, SilentSoundAmplitudeWaitsForAnEventOrThreeSeconds) {
  std::atomic<bool> done{false};
  std::atomic<double> level{-1};
  auto start = [&] {
    done = false;
    return std::thread([&] {
      level = Evaluate("SoundAmplitude(voice,\"NULL\")").value;
      done = true;
    });
  };

  // An engine event that happens while it waits ends the wait. Sets before the wait began do
  // not count, so the event is set until the wait has seen one.
  std::thread waiter = start();
  EXPECT_TRUE(Eventually([&] {
    plat::SetEvent(gSystem.VariableChangedEvent);
    return done.load();
  }));
  waiter.join();
  EXPECT_EQ(level.load(), 0);

  // Without events it ends when 3,000 ms have passed on the clock.
  plat::ResetEvent(gSystem.VariableChangedEvent);
  waiter = start();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  plat::AdvanceFakeClock(2990);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load()) << "returned before its time-out";
  EXPECT_TRUE(Eventually([&] {
    plat::AdvanceFakeClock(10);
    return done.load();
  }));
  waiter.join();
  EXPECT_EQ(level.load(), 0);

  // Once the game quits it does not wait at all.
  gSystem.QuitFlag = 1;
  EXPECT_EQ(Evaluate("SoundAmplitude(voice)").value, 0);
}

}  // namespace
