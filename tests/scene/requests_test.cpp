// Request dispatch: which objects a pattern reaches, in which order, and how a walk ends.
#include <string>

#include "tests/scene/scene_fixture.h"

namespace {

std::string gVisited;

void Visit(const SceneObject* object) {
  gVisited += std::string(gVisited.empty() ? "" : " ") + object->name;
}

int Record(SceneObject* object, RequestRecord*) {
  Visit(object);
  return 1;
}

// Busy: b and abcd still animate.
int BusyHook(SceneObject* object, RequestRecord* record) {
  Visit(object);
  if (std::strcmp(object->name, "b") != 0 && std::strcmp(object->name, "abcd") != 0) return 0;
  record->flag = 0;
  return 1;
}

int IdleHook(SceneObject* object, RequestRecord*) {
  Visit(object);
  return 0;
}

// Takes the input at b: nothing after it is offered the request.
int ConsumeAtB(SceneObject* object, RequestRecord* record) {
  Visit(object);
  if (std::strcmp(object->name, "b") == 0) record->callback = ReturnZero;
  return 1;
}

int RecordKeyword(SceneObject* object, const char*) {
  Visit(object);
  return 1;
}

// The small tree of the fixture, plus "sys" (alias x) in the system screen's list.
class RequestTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    MakeSmallTree();
    gSystem.EngineState = StateSystemScreen;
    CopyTextField(Make("sys")->alias, "x");
    gSystem.EngineState = StateRunning;
    gVisited.clear();
  }

  // Dispatches the pattern over namespace 7 and gives the objects reached, in order.
  static std::string Reach(const char* pattern, RequestCallback callback = Record, int flag = 0,
                           uint32_t includeChildren = 0, int* result = nullptr) {
    gVisited.clear();
    RequestRecord record;
    record.namespaceId = kNamespace;
    record.flag = flag;
    record.includeChildren = includeChildren;
    record.callback = callback;
    record.keyword = "Word";
    EXPECT_EQ(SetRequestPattern(&record, pattern), 1);
    SceneLockScope scene;
    const int r = DispatchRequest(NamespaceFirstChild(kNamespace), &record);
    if (result) *result = r;
    return gVisited;
  }
};

TEST_F(RequestTest, PatternsReachTheirObjects) {
  struct Case {
    const char* label;
    const char* pattern;
    uint32_t state;
    const char* reached;
  } cases[] = {
      {"exact; a Group passes it on", "a", StateRunning, "a b c d"},
      {"exact, not a Group", "abXcd", StateRunning, "abXcd"},
      {"prefix", "ab*cd", StateRunning, "abcd abXcd"},
      {"every top-level object and the Groups' descendants", "*", StateRunning,
       "a b c d abcd abXcd ROOTS r sys"},
      {"empty pattern", "", StateRunning, "a b c d abcd abXcd ROOTS r sys"},
      {"children", "a/*", StateRunning, "b c d"},
      {"trailing slash", "a/", StateRunning, "b c d"},
      {"path", "a/b/c", StateRunning, "c"},
      {"leading slash", "/a", StateRunning, ""},
      {"unknown parent", "zz/b", StateRunning, ""},
      {"alias, in render order", "@x", StateRunning, "a b c d abXcd"},
      {"alias prefix", "@x*", StateRunning, "a b c d abcd abXcd"},
      {"any alias", "@*", StateRunning, "a b c d abcd abXcd"},
      {"empty alias", "@", StateRunning, ""},
      {"children of any object", "@*/e", StateRunning, "e"},
      {"children without an alias", "@/r", StateRunning, "r"},
      {"below an alias", "@x/b", StateRunning, "b c"},
      {"system screen", "@x", StateSystemScreen, "sys"},
      {"game scene from the system screen", "<@x", StateSystemScreen, "a b c d abXcd"},
      {"game scene below an alias", "<@x/d", StateSystemScreen, "d"},
      {"a tree walk does not look at the render lists", "sys", StateRunning, "sys"},
  };
  for (const Case& c : cases) {
    gSystem.EngineState = c.state;
    EXPECT_EQ(Reach(c.pattern), c.reached) << c.label << ": " << c.pattern;
  }
}

TEST_F(RequestTest, CallbacksThatStayAtTheMatchedObject) {
  EXPECT_EQ(Reach("abXcd", Record, 0, 1), "abXcd e");  // include children
  int result = -1;
  EXPECT_EQ(Reach("a", ConsumeAtB, 0, 0, &result), "a b");
  EXPECT_EQ(Reach("*", ConsumeAtB), "a b");
  EXPECT_EQ(result, 1);

  // Keywords, aliases and buttons reach the matched object only in a tree walk; an alias
  // walk passes keywords and aliases on to a Group's children (one level: their tree walk
  // goes no deeper), never button updates.
  for (SceneObject* o : {Find("a"), Find("a/b"), Find("a/b/c"), Find("a/d"), Find("abXcd")})
    o->keywordHandler = RecordKeyword;
  EXPECT_EQ(Reach("a", CallKeywordHandler), "a");
  EXPECT_EQ(Reach("@x", CallKeywordHandler), "a b d abXcd");
  // ApplyAlias with an empty second text clears the alias of every object it reaches.
  for (const char* path : {"a/b", "a/b/c", "a/d"}) CopyTextField(Find(path)->alias, "k");
  Reach("a", ApplyAlias);
  EXPECT_STREQ(Find("a")->alias, "");
  EXPECT_STREQ(Find("a/b")->alias, "k");
  CopyTextField(Find("a")->alias, "x");
  Reach("@x", ApplyAlias);
  for (const char* path : {"a", "a/b", "a/d", "abXcd"}) EXPECT_STREQ(Find(path)->alias, "") << path;
  EXPECT_STREQ(Find("a/b/c")->alias, "k");
  for (const char* path : {"a", "abXcd"}) CopyTextField(Find(path)->alias, "x");
  gSceneStandinLog.updateButtonCalls = 0;
  Reach("@x", UpdateButton);
  EXPECT_EQ(gSceneStandinLog.updateButtonCalls, 2);
  Reach("*", UpdateButton);
  EXPECT_EQ(gSceneStandinLog.updateButtonCalls, 2 + 5);
}

TEST_F(RequestTest, AnimationPollsStopAtTheFirstBusyObject) {
  gSceneStandinLog.checkAnimatingHook = BusyHook;
  struct Case {
    const char* pattern;
    const char* polled;
  } cases[] = {
      // A busy Group still passes the poll to its children before the walk ends.
      {"*", "a b c"},
      {"@x*", "a b c"},
      {"ab*", "abcd"},
      {"a/*", "b c"},
      {"a/d", "d"},
      {"ROOTS", "ROOTS r"},  // nothing busy: every match polled
  };
  for (const Case& c : cases) EXPECT_EQ(Reach(c.pattern, CheckAnimating, 1), c.polled) << c.pattern;
  gSceneStandinLog.checkAnimatingHook = IdleHook;
  EXPECT_EQ(Reach("*", CheckAnimating, 1), "a b c d abcd abXcd ROOTS r sys");
  gSceneStandinLog.checkAnimatingHook = nullptr;
}

TEST_F(RequestTest, OneRecordServesSeveralNamespaces) {
  ASSERT_EQ(CreateNamespace(8), 1);
  ASSERT_NE(Make("a", 8), nullptr);
  ASSERT_NE(Make("a/b", 8), nullptr);
  RequestRecord record;
  record.callback = Record;
  SetRequestPattern(&record, "a/*");
  gVisited.clear();
  SceneLockScope scene;
  DispatchRequest(NamespaceFirstChild(kNamespace), &record);
  EXPECT_STREQ(record.pattern, "a/*");
  DispatchRequest(NamespaceFirstChild(8), &record);
  EXPECT_STREQ(record.pattern, "a/*");
  EXPECT_EQ(gVisited, "b c d b");

  // The '<' goes on the first dispatch and is remembered for the next.
  gSystem.EngineState = StateSystemScreen;
  SetRequestPattern(&record, "<@x/d");
  gVisited.clear();
  DispatchRequest(NamespaceFirstChild(kNamespace), &record);
  DispatchRequest(NamespaceFirstChild(8), &record);
  EXPECT_STREQ(record.pattern, "@x/d");
  EXPECT_EQ(record.gameScene, 1u);
  EXPECT_EQ(gVisited, "d d");
}

TEST_F(RequestTest, ResultsOfTheWalks) {
  struct Case {
    const char* pattern;
    int result;
  } cases[] = {
      {"a", 1}, {"zz", 0}, {"zz/b", 1}, {"a/zz", 0}, {"abcd/x", 0}, {"@x", 1}, {"@zz", 0},
  };
  for (const Case& c : cases) {
    int result = -1;
    Reach(c.pattern, Record, 0, 0, &result);
    EXPECT_EQ(result, c.result) << c.pattern;
  }
  RequestRecord record;
  EXPECT_EQ(DispatchRequest(nullptr, &record), 0);
  EXPECT_EQ(DispatchRequest(Find("a"), nullptr), 0);
  // Patterns longer than the record's field could match nothing: refused, never cut.
  const std::string longPattern(256, 'a');
  EXPECT_EQ(SetRequestPattern(&record, longPattern.c_str()), 0);
  EXPECT_EQ(SetRequestPattern(&record, longPattern.substr(1).c_str()), 1);
}

}  // namespace
