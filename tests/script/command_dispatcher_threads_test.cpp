// Two threads that reach gated commands at once: exactly one runs at a time, the other's
// statement stays put until the gate is free again, and both run in the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "script/command_dispatcher.h"
#include "script/command_kit.h"
#include "script/interpreter.h"
#include "tests/support/engine_fixture.h"

namespace {

// Handlers currently between taking the gate and leaving; gMostInside keeps the highest value this
// ever had.
std::atomic<int> gInside{0};
std::atomic<int> gMostInside{0};
std::atomic<int> gRuns{0};

char* Slow(ScriptContext*, ScriptFrame* frame, char* position) {
  CommandGateGuard guard;
  if (!TryCommandGate(&guard)) return position;
  const int now = ++gInside;
  int most = gMostInside.load();
  // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends once
  // another thread has stored a value at least as high.
  while (now > most && !gMostInside.compare_exchange_weak(most, now)) {
  }
  // Keeps the gate held long enough for the other thread to run into it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Has to come before the return, where the guard lets the next thread in; counted later, two
  // could seem to be inside.
  --gInside;
  ++gRuns;
  return ReadCommandArguments(frame, position, nullptr);
}

class CommandDispatcherThreads : public EngineFixture {
 protected:
  void TearDown() override {
    SetCommandHandler("SetChip", nullptr);
    EngineFixture::TearDown();
  }
};

TEST_F(CommandDispatcherThreads, GatedCommandsOfTwoThreadsTakeTurns) {
  SetCommandHandler("SetChip", Slow);
  constexpr int kStatements = 20;
  auto run = [] {
    char text[] = "SetChip(1);";
    ScriptFrame frame;
    // Only statements that ran are counted. One that gave way is tried again from the start of the
    // text.
    for (int done = 0; done < kStatements;) {
      char* cursor = text;
      const int result = DispatchStatement(nullptr, &frame, &cursor);
      if (result == CommandRan) {
        EXPECT_STREQ(cursor, "");
        ++done;
      } else {
        EXPECT_EQ(result, CommandGaveWay);
        EXPECT_EQ(cursor, text);
        std::this_thread::yield();
      }
    }
  };
  std::thread a(run);
  std::thread b(run);
  a.join();
  b.join();
  EXPECT_EQ(gRuns.load(), 2 * kStatements);
  EXPECT_EQ(gMostInside.load(), 1);
}

}  // namespace
