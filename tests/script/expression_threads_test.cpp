#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "script/expression.h"
#include "script/variables.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 400;

void Statement(const char* text) {
  std::string copy = text;
  EvaluateArgument(nullptr, nullptr, copy.data());
}

// Script threads share the variables: every increment and compound assignment reads and
// writes its variable in one step, so none is lost, and subscripted names resolve on each
// thread by itself.
TEST(ExpressionThreads, SharedVariablesLoseNoStore) {
  ASSERT_EQ(ClearLocalVariables(), 1);
  InstallExpressionEvaluator();
  Statement("$n=0");
  Statement("$m=0");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kPerThread; ++i) {
        Statement("$n++");
        Statement("$m+=2");
        Statement("$a[$n%7]=$n");
        Statement("$s+=\"x\"");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(GetVariableNumber("$n", -1), kThreads * kPerThread);
  EXPECT_EQ(GetVariableNumber("$m", -1), 2 * kThreads * kPerThread);
  EXPECT_EQ(CountArrayElements("$a"), 7);
  SetArrayNameResolver(nullptr);
  ClearLocalVariables();
}

}  // namespace
