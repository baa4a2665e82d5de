// The tree under several threads: a replacement that waits on a gate, bounded gate waits, and
// creators, deleters, polls and the frame's deleter running side by side.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/scene/scene_fixture.h"

namespace {

TEST_F(SceneFixture, AReplacementLooksThePathUpAgainAfterItsGateWait) {
  ASSERT_EQ(CreateTreeGates(), 1);
  ASSERT_NE(Make("a"), nullptr);
  ASSERT_NE(Make("a/child"), nullptr);
  plat::Event* changeGate = TreeChangeGate.load();
  plat::ResetEvent(changeGate);  // another deleter is at work
  plat::Event* locked = plat::CreateEvent(false);
  std::atomic<SceneObject*> made{nullptr};
  std::thread creator([&] {
    ASSERT_EQ(LockScene(), 1);
    plat::SetEvent(locked);
    made = CreateObjectNode(kNamespace, "a");  // finds a, lets SceneLock go, waits on the gate
    UnlockScene();
  });
  ASSERT_EQ(plat::WaitForEvent(locked, plat::kInfinite), 0);
  {
    SceneLockScope scene;  // had once the creator waits on the gate
    ASSERT_TRUE(scene.held());
    EXPECT_EQ(DeleteObject(Find("a"), kNamespace), 1);  // the object it found is gone
    ASSERT_NE(CreateObjectNode(kNamespace, "b"), nullptr);
  }
  plat::SetEvent(changeGate);
  creator.join();
  plat::DestroyEvent(locked);
  ASSERT_NE(made.load(), nullptr);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "b a");
  EXPECT_EQ(made.load()->firstChild, nullptr);
  EXPECT_EQ(IsTreeGateOpen(TreeChangeGate), 1);
}

TEST_F(SceneFixture, DeleteObjectsGoesAheadWhenAGateStaysClosed) {
  ASSERT_EQ(CreateTreeGates(), 1);
  ASSERT_NE(Make("a"), nullptr);
  plat::UseFakeClock(true, 1000);
  plat::ResetEvent(TreeDeleteGate.load());  // never opened by anyone
  std::atomic<int> result{-1};
  std::thread deleter([&] { result = DeleteObjects(kNamespace, "a"); });
  // The waits are 1500 ms and 1500 ms more of the fake clock; no real time is needed.
  for (int i = 0; i < 100000 && result.load() == -1; ++i) {
    plat::AdvanceFakeClock(50);
    std::this_thread::yield();
  }
  deleter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(Find("a"), nullptr);
  EXPECT_EQ(IsTreeGateOpen(TreeDeleteGate), 1);
}

TEST_F(SceneFixture, CreatorsDeletersPollsAndTheFrameShareTheTree) {
  ASSERT_EQ(CreateTreeGates(), 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t] {
      const std::string top = "t" + std::to_string(t);
      const std::string child = top + "/k";
      for (int i = 0; i < 150; ++i) {
        {
          SceneLockScope scene;
          SceneObject* o = CreateObjectNode(kNamespace, top.c_str());
          if (o) CopyTextField(o->alias, "al");
          CreateObjectNode(kNamespace, child.c_str());
          CreateObjectNode(kNamespace, "shared");  // replaced by every thread in turn
          if (SceneObject* d = CreateObjectNode(kNamespace, (top + "/d").c_str())) d->disused = 1;
        }
        DeleteObjects(kNamespace, i % 2 ? child.c_str() : "@al/k");
        if (i % 5 == 0) DeleteObjects(kNamespace, top.c_str());
      }
    });
  }
  threads.emplace_back([&] {  // animation polls
    while (!stop.load()) {
      RequestRecord record;
      record.namespaceId = kNamespace;
      record.flag = 1;
      record.callback = CheckAnimating;
      SetRequestPattern(&record, "*");
      SceneLockScope scene;
      DispatchRequest(NamespaceFirstChild(kNamespace), &record);
    }
  });
  threads.emplace_back([&] {  // the frame's deleter
    while (!stop.load()) {
      SceneLockScope scene;
      SortRenderList(0);
      for (RenderListNode* n = RenderLists[GameSceneList].head.next; n; n = n->next) {
        if (n->object->disused && DeleteDisusedObject(n->object)) break;  // rescan next time
      }
    }
  });
  for (int t = 0; t < 3; ++t) threads[t].join();
  stop = true;
  for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(DeleteObjects(kNamespace, "*"), 1);
  EXPECT_EQ(ListNames(GameSceneList), "");
}

}  // namespace
