#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "script/variables.h"

namespace {

constexpr int kPerThread = 1500;

// Each thread creates its own names and a shared set in the same order; a walker and a
// clearer of the other table run at the same time.
void CreateNames(int thread, std::vector<VariableEntry*>* own, std::vector<VariableEntry*>* shared) {
  char name[32];
  for (int i = 0; i < kPerThread; ++i) {
    std::snprintf(name, sizeof name, "$t%d_%d", thread, i);
    own->push_back(FindOrCreateVariable(name));
    std::snprintf(name, sizeof name, "$shared_%d", i);
    shared->push_back(FindOrCreateVariable(name));
    SetVariableNumber(name, thread);
  }
}

TEST(VariableStoreThreads, ConcurrentCreationGivesDistinctEntries) {
  ASSERT_EQ(ClearLocalVariables(), 1);
  std::vector<VariableEntry*> own[2];
  std::vector<VariableEntry*> shared[2];
  std::thread a(CreateNames, 0, &own[0], &shared[0]);
  std::thread b(CreateNames, 1, &own[1], &shared[1]);
  std::thread walker([] {
    for (int i = 0; i < 50; ++i) {
      WalkVariables('$', [](VariableEntry* e, void*) { return e->name[0] == '$' ? 1 : 0; }, nullptr);
      SetVariableText("#other_table", "x");
      ClearGlobalVariables();
    }
  });
  a.join();
  b.join();
  walker.join();

  std::set<VariableEntry*> distinct;
  for (int t = 0; t < 2; ++t) {
    for (VariableEntry* e : own[t]) {
      ASSERT_NE(e, nullptr);
      distinct.insert(e);
    }
  }
  EXPECT_EQ(distinct.size(), 2u * kPerThread);
  for (int i = 0; i < kPerThread; ++i) {
    ASSERT_NE(shared[0][i], nullptr);
    EXPECT_EQ(shared[0][i], shared[1][i]) << "one entry per name";
    EXPECT_EQ(distinct.count(shared[0][i]), 0u);
  }
  // The used run is unbroken and holds exactly the names made.
  const size_t used = WalkVariables('$', [](VariableEntry*, void*) { return 1; }, nullptr);
  EXPECT_EQ(used, 3u * kPerThread);
  ClearLocalVariables();
}

}  // namespace
