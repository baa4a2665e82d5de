// The object tree: making nodes by path, the render lists, namespaces and the name lookups.
#include <string>

#include "scene/object_callbacks.h"
#include "script/variables.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Over the small tree of the fixture.
class TreeTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    MakeSmallTree();
  }
};

std::string NameOf(const SceneObject* o) { return o ? o->name : "(none)"; }

TEST_F(TreeTest, FindObjectByPathFollowsSegmentsPrefixesAndAliases) {
  SetVariableText("$who", "xy");
  const std::string longSegment(256, 'q');
  struct Case {
    const char* path;
    const char* found;
  } cases[] = {
      {"a", "a"},
      {"a/b/c", "c"},
      {"a/b/", "b"},          // one trailing '/' still finds b
      {"a/b//", "(none)"},
      {"/a", "(none)"},
      {"a//b", "(none)"},
      {"*", "a"},             // sibling order, not render order
      {"ab*cd", "abcd"},      // only the bytes before '*' count
      {"abX*", "abXcd"},
      {"a/*", "b"},
      {"ab", "(none)"},
      {"ROOTS/r", "r"},       // an ordinary object, whatever its name
      {"a/@xy", "abcd"},      // a later '@' abandons the path
      {"@x/b", "b"},
      {"@x/d", "d"},
      {"@x/e", "(none)"},     // only the first object with alias x is searched
      {"@$who", "abcd"},      // a variable stands for its text
      {"@$nobody", "(none)"},
      {"@x*", "a"},
      {"@", "(none)"},
      {"", "(none)"},
      {longSegment.c_str(), "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(Find(c.path)), c.found) << c.path;

  SceneLockScope scene;
  EXPECT_EQ(FindSibling(NamespaceFirstChild(kNamespace), "abX*"), Find("abXcd"));
  EXPECT_EQ(FindSibling(NamespaceFirstChild(kNamespace), ""), nullptr);
  EXPECT_EQ(FindObjectByPath(nullptr, "a"), nullptr);
  // An empty name is reached by "*" and never by an exact segment.
  SceneObject* d = Find("a/d");
  d->name[0] = '\0';
  EXPECT_EQ(FindSibling(Find("a/b"), ""), nullptr);
  EXPECT_EQ(Find("a/b")->nextSibling, d);
  EXPECT_EQ(FindObjectByPath(d, "*"), d);
}

TEST_F(TreeTest, CreationChecksThePathBeforeReplacingAnything) {
  const std::string longName(256, 'n');
  const std::string fullName(255, 'n');
  SceneObject* b = Find("a/b");
  struct Case {
    std::string path;
    bool made;
  } cases[] = {
      {"a/b/", false},  // found by lookup, but never made, and b stays
      {"/a", false},
      {"", false},
      {"nothere/z", false},
      {"a/" + longName, false},
      {longName, false},
      {"a/" + fullName, true},
      {"@xy/z", true},   // the parent found by alias
  };
  for (const Case& c : cases) EXPECT_EQ(Make(c.path.c_str()) != nullptr, c.made) << c.path;
  EXPECT_EQ(Find("a/b"), b);
  EXPECT_EQ(NameOf(Find("abcd/z")), "z");
  SceneLockScope scene;
  EXPECT_EQ(CreateObjectNode(-1, "q"), nullptr);
  EXPECT_EQ(CreateObjectNode(99, "q"), nullptr);
  EXPECT_EQ(CreateObjectNode(kNamespace, nullptr), nullptr);
}

TEST_F(TreeTest, NewNodesTakeDefaultsAndInheritFromTheirParent) {
  SceneObject* a = Find("a");
  a->x = 10;
  a->y = 20;
  a->z = 30;
  CanvasRecord canvas;
  Camera camera;
  CanvasRecord* rootCanvas = a->canvas;
  a->canvas = &canvas;
  a->camera = &camera;
  SceneObject* child = Make("a/n");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->x, 10);
  EXPECT_EQ(child->z, 30);
  EXPECT_EQ(child->canvas, &canvas);
  EXPECT_EQ(child->camera, &camera);
  EXPECT_EQ(child->group, 1u);
  EXPECT_EQ(child->saveable, 1u);
  EXPECT_EQ(child->ready, 0u);
  EXPECT_EQ(child->drawCallback, NoOpCallback);
  EXPECT_EQ(child->keywordHandler, HandleBaseRequest);
  EXPECT_EQ(child->buttonTimes[5], -1);
  EXPECT_EQ(child->nameSum, StringByteSum("n"));
  EXPECT_EQ(child->namespaceId, kNamespace);
  EXPECT_EQ(child->identity, child->handle);
  EXPECT_EQ(child->creationNumber, 10);
  EXPECT_GT(child->handle, Find("ROOTS/r")->handle);  // a counter, never an address
  a->canvas = rootCanvas;
  a->camera = nullptr;
  child->canvas = nullptr;
  child->camera = nullptr;

  Find("abXcd")->x = 5;
  SceneObject* e = Make("abXcd/f");  // below an object that is not a Group
  EXPECT_EQ(e->x, 0);
  // The top level sits on the root's canvas, at 0, 0, 0.
  EXPECT_EQ(Find("a")->canvas, &RootCanvas);
  EXPECT_EQ(RootCanvas.owner, NamespaceRoot(kNamespace));
}

TEST_F(TreeTest, ReplacementDeletesTheSubtreeFirstAndAppendsTheNewObject) {
  const int32_t before = Find("ROOTS/r")->creationNumber;
  SceneObject* fresh = Make("a");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->handle, 0u);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "abcd abXcd ROOTS a");
  EXPECT_GT(fresh->creationNumber, before);
  EXPECT_EQ(fresh->firstChild, nullptr);
  EXPECT_EQ(ListNames(GameSceneList), "abcd abXcd e ROOTS r a");

  // A Locked object is not replaced; nothing changes.
  Find("abcd")->lock = 1;
  EXPECT_EQ(Make("abcd"), nullptr);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "abcd abXcd ROOTS a");
}

TEST_F(TreeTest, RootsAreKnownByIdentityNotByName) {
  SceneObject* roots = Find("ROOTS");
  SceneObject* r = Find("ROOTS/r");
  SceneLockScope scene;
  EXPECT_EQ(IsRootObject(NamespaceRoot(kNamespace)), 1);
  EXPECT_EQ(IsRootObject(roots), 0);
  EXPECT_EQ(IsRootObject(nullptr), 0);
  EXPECT_EQ(NamespaceIdOfObject(r), kNamespace);
  EXPECT_EQ(NamespaceIdOfObject(roots), kNamespace);
  EXPECT_EQ(NamespaceIdOfObject(nullptr), -1);
  // Replacing ROOTS makes one new object, not a second one beside it.
  ASSERT_NE(CreateObjectNode(kNamespace, "ROOTS"), nullptr);
  EXPECT_EQ(Children(NamespaceFirstChild(kNamespace)), "a abcd abXcd ROOTS");
  // A root itself is never deleted.
  EXPECT_EQ(DeleteObject(NamespaceRoot(kNamespace), kNamespace), 0);
}

TEST_F(TreeTest, RenderListsSortByPriorityThenCreation) {
  Find("a")->priority = 5;
  Find("abcd")->priority = -1;
  Find("ROOTS/r")->priority = 5;
  SceneLockScope scene;
  SortRenderList(0);
  EXPECT_EQ(ListNames(GameSceneList), "abcd b c d abXcd e ROOTS a r");
  EXPECT_EQ(RenderLists[GameSceneList].sorted, 1u);
  SortRenderListByCreation();
  EXPECT_EQ(ListNames(GameSceneList), "a b c d abcd abXcd e ROOTS r");
  EXPECT_EQ(RenderLists[GameSceneList].sorted, 0u);

  // In the system screen, new objects join its own list with its own counter; the game list
  // is sorted only when forced.
  gSystem.EngineState = StateSystemScreen;
  SceneObject* s = CreateObjectNode(kNamespace, "sys");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->creationNumber, 1);
  EXPECT_EQ(ListNames(SystemScreenList), "sys");
  SortRenderList(0);
  EXPECT_EQ(RenderLists[GameSceneList].sorted, 0u);
  SortRenderList(1);
  EXPECT_EQ(ListNames(GameSceneList), "abcd b c d abXcd e ROOTS a r");

  // LastDrawableNode passes over state children and gives none when only they are left.
  EXPECT_EQ(LastDrawableNode()->object, s);
  s->stateChild = 1;
  EXPECT_EQ(LastDrawableNode(), nullptr);
  gSystem.EngineState = StateRunning;
  Find("ROOTS/r")->stateChild = 1;
  EXPECT_EQ(LastDrawableNode()->object, Find("a"));
  EXPECT_EQ(RemoveFromRenderList(s), 1);
  EXPECT_EQ(RemoveFromRenderList(s), 0);
}

TEST_F(TreeTest, AliasLookupsSeeOnlyTheShownScene) {
  gSystem.EngineState = StateSystemScreen;
  SceneObject* s = Make("sys");
  CopyTextField(s->alias, "x");
  EXPECT_EQ(Find("@x"), s);
  EXPECT_EQ(Find("@xy"), nullptr);
  gSystem.EngineState = StateRunning;
  EXPECT_EQ(Find("@x"), Find("a"));
}

TEST_F(TreeTest, LookupsByNameAndScope) {
  CpuImage image{};
  Sprite sprite{};
  CpuImage spriteImage{};
  sprite.image = &spriteImage;
  Find("a/b")->image = &image;
  Find("a/d")->sprite = &sprite;
  const std::string longScope(300, 's');
  SceneLockScope scene;
  struct Case {
    const char* name;
    const char* scope;
    int32_t ns;
    const CpuImage* image;
    int exists;
  } cases[] = {
      {"b", "a", kNamespace, &image, 1},
      {"b", "\x01" "a", kNamespace, &image, 0},  // the marked scope: used without the mark
      {"a", "\x01", kNamespace, nullptr, 0},      // the mark alone: an empty scope here only
      {"a/b", "", kNamespace, &image, 1},
      {"d", "a", kNamespace, nullptr, 1},         // the held image, not the sprite's
      {"a/d", nullptr, -1, &spriteImage, 0},      // any namespace: the sprite's image first
      {"a/b", nullptr, -1, &image, 0},
      {"@x", "", kNamespace, nullptr, 1},
      {"b", longScope.c_str(), kNamespace, nullptr, 0},
      {"", "a", kNamespace, nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindObjectImage(c.name, c.scope, c.ns), c.image) << c.name;
    if (c.ns != -1) {
      EXPECT_EQ(ObjectExists(c.name, c.scope, c.ns), c.exists) << c.name;
    }
  }
  int32_t x = -1, y = -1, z = -1;
  Find("a/b")->x = 3;
  EXPECT_EQ(FindObjectPosition("a/b", &x, &y, &z), 1);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(FindObjectPosition("nothing", &x, &y, &z), 0);
  Find("a/b")->image = nullptr;
  Find("a/d")->sprite = nullptr;
}

TEST_F(SceneFixture, NamespacesReuseTheFirstRecordAndKeepTheOthers) {
  ASSERT_EQ(CreateNamespace(8), 1);
  ASSERT_EQ(CreateNamespace(9), 1);
  ASSERT_NE(Make("p", 8), nullptr);
  ASSERT_NE(Make("q", 9), nullptr);
  EXPECT_EQ(RemoveNamespace(kNamespace), 1);
  EXPECT_EQ(RemoveNamespace(kNamespace), 0);
  EXPECT_EQ(CreateNamespace(-1), 0);
  ASSERT_EQ(CreateNamespace(10), 1);  // takes the freed first record
  EXPECT_EQ(NamespaceList.id, 10);
  EXPECT_NE(Find("p", 8), nullptr);
  EXPECT_NE(Find("q", 9), nullptr);
  EXPECT_EQ(RemoveNamespace(9), 1);
  EXPECT_EQ(NamespaceRoot(9), nullptr);
  EXPECT_EQ(NamespaceFirstChild(9), nullptr);
  EXPECT_EQ(SetNamespaceFirstChild(9, Find("p", 8)), 0);
  EXPECT_NE(Find("p", 8), nullptr);
  EXPECT_EQ(ListNames(GameSceneList), "p");
}

TEST_F(SceneFixture, RemovingANamespaceUnlocksAndReleasesEverything) {
  SceneObject* top = Make("top");
  Make("top/child")->lock = 1;
  top->lock = 1;
  top->sprite = FakeSprite(top);
  ASSERT_EQ(CreateNamespace(8), 1);
  EXPECT_EQ(RemoveNamespace(kNamespace), 1);
  EXPECT_EQ(gComponentEvents, std::vector<std::string>{"sprite top"});
  EXPECT_EQ(ListNames(GameSceneList), "");
  EXPECT_EQ(NamespaceRoot(kNamespace), nullptr);
}

}  // namespace
