/*
 * Checks how script contexts are loaded, chained, looked up and freed. LoadScript reads a file
 * into slot 0 of a context, scans its blocks into frames, follows its includes into further slots,
 * gives the context a namespace and starts at the labelled block. The contexts form a chain from a
 * fixed head in a global area, so each test makes a ScriptFixture first. Scripts are written
 * through it, and slots and frames are compared as short strings. Tests that change the global
 * engine state, the path prefix or the object tree reset it at their end.
 */
#include "script/script_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "platform/event.h"
#include "scene/object_tree.h"
#include "tests/support/script_fixture.h"

namespace {

// The head of the chain is a fixed record inside the engine area, so inUse tells whether it is
// occupied, not a null pointer.
ScriptContext& Main() { return gScriptEngineArea.MainScriptContext; }

// Slots that hold a file, as "slot:path" with the included flag as "+".
std::string Slots(const ScriptContext* context) {
  std::string out;
  for (int i = 0; i < kScriptFileSlots; ++i) {
    // A slot counts as used when it has a buffer. Free slots are skipped but keep their number, so
    // gaps stay visible in the text.
    if (!context->files[i].buffer) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(i) + ":" + context->files[i].path + (context->included[i] ? "+" : "");
  }
  return out;
}

TEST(ScriptContextTest, LoadScriptStartsAtTheLabelledChapterOrScene) {
  ScriptFixture fixture;
  fixture.Write("start.s", "\ncut main { a; }\nchapter main { b; }\nscene other { c; }\n");
  ScriptContext* context = LoadScript("start.s", "main", nullptr);
  // With no context passed in, the first load takes the fixed head.
  ASSERT_EQ(context, &Main());
  ASSERT_NE(context->currentFrame, nullptr);
  // The file has a cut named main in front of the chapter. The label passes over it, since only
  // chapters and scenes can be started this way.
  EXPECT_EQ(context->currentFrame->kind, BlockChapter);
  EXPECT_NE(context->namespaceId, -1);
  EXPECT_NE(NamespaceRoot(context->namespaceId), nullptr);

  // A second load goes behind the first in the chain; a label naming a cut fails and frees
  // the new context (the chain is as before).
  fixture.Write("cuts.s", "\ncut main { a; }\n");
  EXPECT_EQ(LoadScript("cuts.s", "main", context), nullptr);
  EXPECT_EQ(context->next, nullptr);
  ScriptContext* second = LoadScript("start.s", "other", context);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(context->next, second);
  EXPECT_EQ(second->previous, context);
  // The context handed to LoadScript becomes the one to return to, which here is also its
  // predecessor in the chain.
  EXPECT_EQ(second->returnContext, context);
  EXPECT_EQ(second->currentFrame->kind, BlockScene);
  EXPECT_EQ(LastContext(), second);
  EXPECT_NE(second->namespaceId, context->namespaceId);

  // Copied now because second can't be read after FreeContext. The id is needed to see that the
  // namespace went with its context.
  const int32_t ns = second->namespaceId;
  FreeContext(second);
  EXPECT_EQ(context->next, nullptr);
  EXPECT_EQ(NamespaceRoot(ns), nullptr);
}

// The four names stand for no name, a file that doesn't exist, a block without its closing brace
// and a file without text. All go through the same head, so each failure has to release it before
// the next load.
TEST(ScriptContextTest, LoadFailuresLeaveNothingBehind) {
  ScriptFixture fixture;
  fixture.Write("broken.s", "\nscene main { a;");
  fixture.Write("empty.s", "");
  for (const char* name : {"", "missing.s", "broken.s", "empty.s"}) {
    EXPECT_EQ(LoadScript(name, "main", nullptr), nullptr) << name;
    EXPECT_FALSE(Main().inUse) << name;
    EXPECT_EQ(Main().next, nullptr) << name;
  }
  EXPECT_EQ(LoadScript(nullptr, "main", nullptr), nullptr);
}

TEST(ScriptContextTest, ScriptPaths) {
  ScriptFixture fixture;
  char path[kFilePathSize];
  SetResourcePathPrefix("data/");
  EXPECT_EQ(BuildScriptPath("a.s", path, sizeof path), 1);
  EXPECT_STREQ(path, "data/a.s");
  EXPECT_EQ(BuildScriptPath("file:x/b.s", path, sizeof path), 1);
  EXPECT_STREQ(path, "x/b.s");
  EXPECT_EQ(BuildScriptPath("file:", path, sizeof path), 1);  // nothing behind the prefix
  EXPECT_STREQ(path, "data/file:");
  // A name that doesn't fit the buffer fails instead of being cut, which could name a different
  // file.
  EXPECT_EQ(BuildScriptPath(std::string(260, 'n').c_str(), path, sizeof path), 0);
  EXPECT_EQ(BuildScriptPath("", path, sizeof path), 0);

  fixture.Write("data/a.s", "\nscene main { a; }");
  fixture.Write("x/b.s", "\nscene main { b; }");
  ScriptContext* context = LoadScript("a.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  // The result is the slot: 0 holds a.s, so the file named past the prefix gets 1.
  EXPECT_EQ(LoadIncludeFile("file:x/b.s", context), 1);
  // The prefix is global and would apply to the paths of later tests.
  SetResourcePathPrefix("");
}

TEST(ScriptContextTest, IncludesNestAndEveryFileIsLoadedOnce) {
  ScriptFixture fixture;
  fixture.Write("main.s",
                "#include \"a.s\"\n"
                "#include \"A.S\"\n"          // another letter case
                "x = \"#include \"c.s\"\";\n"  // inside a string
                "// #include \"c.s\"\n"       // inside a comment
                "/* #include \"c.s\" */\n"
                "\nscene main { m; }\n");
  fixture.Write("a.s", "#include \"sub/b.s\"\n\nscene a { a; }\n");
  // This file includes itself with the other separator, then the main file, then a file that
  // doesn't exist. The first two must end in files already loaded instead of an endless round, and
  // the missing one doesn't make the load fail.
  fixture.Write("sub/b.s", "#include \"sub\\b.s\"\n#include \"main.s\"\n#include \"gone.s\"\n\ncut b { b; }\n");
  fixture.Write("c.s", "\nscene c { c; }\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  // An included file is scanned (blocks, then its own includes) before the walk of its
  // includer goes on. b.s names the main file again, which only marks it included.
  EXPECT_EQ(Slots(context), "0:main.s+ 1:a.s+ 2:sub\\b.s+");
  // The number is the block kind: 2 for the scenes, 4 for the cut.
  EXPECT_EQ(ScriptFixture::Frames(context), "2:main 2:a 4:b");
  EXPECT_EQ(ScriptFixture::Frame(context, "a")->fileSlot, 1);

  // Lookups by name ignore case and separator and leave the caller's text alone.
  char name[] = "SUB\\B.s";
  EXPECT_EQ(FindFileSlot(context, name), 2);
  EXPECT_STREQ(name, "SUB\\B.s");
  EXPECT_EQ(FindFileSlot(context, "c.s"), -1);
  // Loading a file again gives its existing slot, however the name is written.
  EXPECT_EQ(LoadIncludeFile("Sub/B.S", context), 2);
}

// The first scene of bad.s scans without trouble and already has a frame when the second one
// fails, so cleaning up means removing that frame too and not just the slot.
TEST(ScriptContextTest, FailedIncludeRemovesItsFramesAndFreesItsSlot) {
  ScriptFixture fixture;
  fixture.Write("main.s", "\nscene main { m; }\n");
  fixture.Write("bad.s", "\nscene one { a; }\nscene two {\n<PRE x>[t] never closed\n}\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(LoadIncludeFile("bad.s", context), -1);
  EXPECT_EQ(ScriptFixture::Frames(context), "2:main");
  EXPECT_EQ(Slots(context), "0:main.s");
  // It is not found as loaded afterwards.
  EXPECT_EQ(FindFileSlot(context, "bad.s"), -1);
}

TEST(ScriptContextTest, TheFiveHundredThirteenthFileFails) {
  ScriptFixture fixture;
  fixture.Write("main.s", "\nscene main { m; }\n");
  fixture.Write("last.s", "\nscene last { l; }\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  // Slot 0 holds main.s and this fills every slot up to the one before the last, which leaves room
  // for exactly one more file. The fillers are real blocks with a release function, so the context
  // can free them like loaded files.
  for (int i = 1; i < kScriptFileSlots - 1; ++i) {
    context->files[i].buffer = static_cast<uint8_t*>(AllocBlock(1));
    context->files[i].release = ReleaseFile;
  }
  EXPECT_EQ(LoadIncludeFile("last.s", context), kScriptFileSlots - 1);
  fixture.Write("more.s", "\nscene more { l; }\n");
  EXPECT_EQ(LoadIncludeFile("more.s", context), -1);
  EXPECT_EQ(FindFreeFileSlot(context), -1);
}

TEST(ScriptContextTest, ReturnedSceneFileIsUnloadedUnlessIncludedOrStillRunning) {
  ScriptFixture fixture;
  fixture.Write("main.s", "#include \"inc.s\"\n\nscene main { m; }\n");
  fixture.Write("inc.s", "\nscene i { a; }\n");
  fixture.Write("called.s", "\nscene Main { a; }\ncut helper { b; }\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  // Loaded by a direct call, not by an include line, so the slot doesn't carry the included flag.
  // That is what lets it be unloaded later.
  const int called = LoadIncludeFile("called.s", context);
  ASSERT_EQ(called, 2);
  ScriptFrame* scene = ScriptFixture::Frame(context, "Main");
  ScriptFrame* helper = ScriptFixture::Frame(context, "helper");
  ASSERT_TRUE(scene && helper);

  // A routine of the file still runs: the file stays.
  helper->state = 16;
  UnloadReturnedFile(scene, context);
  EXPECT_EQ(Slots(context), "0:main.s 1:inc.s+ 2:called.s");
  helper->state = 0;
  // Only scene and cut frames unload.
  UnloadReturnedFile(&context->rootFrame, context);
  // Frame i is a scene too, but inc.s carries the included flag, so its file stays.
  UnloadReturnedFile(ScriptFixture::Frame(context, "i"), context);
  EXPECT_EQ(Slots(context), "0:main.s 1:inc.s+ 2:called.s");
  UnloadReturnedFile(scene, context);
  EXPECT_EQ(Slots(context), "0:main.s 1:inc.s+");
  // Both frames of called.s went with the file, so scene and helper are dangling from here on.
  EXPECT_EQ(ScriptFixture::Frames(context), "2:main 2:i");
}

// Contexts and frames draw from one series of ids, which is why both go into the same set. Each
// round frees its context, so the next may get the same memory back but must not get the same ids.
// Three rounds of one context and three frames make 12.
TEST(ScriptContextTest, SerialIdsAreNonZeroAndNeverReused) {
  ScriptFixture fixture;
  std::set<uint32_t> seen;
  ScriptContext* head = &Main();
  for (int round = 0; round < 3; ++round) {
    ScriptContext* context = AllocContext(head);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(seen.insert(context->serialId).second);
    for (int i = 0; i < 3; ++i) {
      ScriptFrame* frame = AllocFrame(context);
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(seen.insert(frame->serialId).second);
      // A new frame's event starts out set, so a wait on it returns at once.
      EXPECT_TRUE(plat::IsEventSet(frame->event));
    }
    // The root frame is embedded in the context, yet the first allocated frame links back to it
    // like to any other.
    EXPECT_EQ(context->rootFrame.next->previous, &context->rootFrame);
    FreeContext(context);
  }
  EXPECT_EQ(seen.count(0), 0u);
  EXPECT_EQ(seen.size(), 12u);
}

TEST(ScriptContextTest, LoadTimesFollowTheLoadOrder) {
  ScriptFixture fixture;
  fixture.Write("main.s", "#include \"a.s\"\n#include \"b.s\"\n\nscene main { m; }\n");
  fixture.Write("a.s", "\ncut a { a; }\n");
  fixture.Write("b.s", "\ncut b { b; }\n");
  ScriptContext* context = LoadScript("main.s", "main", nullptr);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->loadTimes[0], 0u);
  // The order is strict although small files load within a moment, so the times must differ even
  // when a coarse clock would give the same reading twice.
  EXPECT_LT(context->loadTimes[0], context->loadTimes[1]);
  EXPECT_LT(context->loadTimes[1], context->loadTimes[2]);
}

TEST(ScriptContextTest, ReloadUsesTheSavedTextAndRecreatesTheFrames) {
  ScriptFixture fixture;
  fixture.Write("main.s", "\nscene main { on disk; }\n");
  ScriptContext* context = AllocContext(&Main());
  ASSERT_NE(context, nullptr);
  // Differs from the text on disk, so the body checked below shows which of the two was used.
  const std::string savedText = "\nscene main { saved; }\ncut c { x; }\n";
  FileObject saved{};
  std::strcpy(saved.path, "main.s");
  // The buffer borrows the string's storage, so savedText has to outlive both reloads. The cast is
  // needed because the field isn't const.
  saved.buffer = reinterpret_cast<uint8_t*>(const_cast<char*>(savedText.data()));
  saved.size = static_cast<uint32_t>(savedText.size());
  EXPECT_EQ(ReloadScriptFile(&saved, context), 0);
  EXPECT_EQ(ScriptFixture::Frames(context), "2:main 4:c");
  EXPECT_EQ(ScriptFixture::Body(&context->rootFrame), " saved; ");
  EXPECT_EQ(ReloadScriptFile(&saved, context), 0);  // loaded already
  saved.buffer = nullptr;
  // A saved file without text fails even though main.s is already loaded in slot 0.
  EXPECT_EQ(ReloadScriptFile(&saved, context), -1);
}

TEST(ScriptContextTest, NamespaceIdsAreFreeIdsInRange) {
  ScriptFixture fixture;
  ScriptContext* context = AllocStandaloneContext();
  // Every id but one is taken: the search still ends, on that one.
  for (int32_t id = 0; id < 32768; ++id) {
    // Leaves one gap in the range 0 to 32767. Ids picked at random would rarely hit it, so the
    // search must be able to cover the whole range.
    if (id != 12345) CreateNamespace(id);
  }
  EXPECT_EQ(AssignNamespace(context), 1);
  EXPECT_EQ(context->namespaceId, 12345);
  ScriptContext* full = AllocStandaloneContext();
  EXPECT_EQ(AssignNamespace(full), 0);
  // With no id left the context keeps -1, the value for having no namespace.
  EXPECT_EQ(full->namespaceId, -1);
  FreeContext(full);
  FreeContext(context);
  // Freeing the context gave back its namespace, which makes 12345 free again.
  EXPECT_EQ(NamespaceRoot(12345), nullptr);
  ClearObjectTree();  // the namespaces this test made would fill the range for later tests
}

TEST(ScriptContextTest, ContextLookups) {
  ScriptFixture fixture;
  fixture.Write("main.s", "\nscene main { m; }\ncut c { x; }\n");
  ScriptContext* first = LoadScript("main.s", "main", nullptr);
  // The same script is loaded twice, so names and texts are equal in both contexts and the lookups
  // must go by frame address and by id.
  ScriptContext* second = LoadScript("main.s", "main", first);
  ASSERT_TRUE(first && second);
  ScriptFrame* cut = ScriptFixture::Frame(second, "c");
  EXPECT_EQ(FindContextOfFrame(cut), second);
  EXPECT_EQ(GetFrameContext(&first->rootFrame), first);
  ScriptFrame outside;
  EXPECT_EQ(FindContextOfFrame(&outside), nullptr);

  // By namespace: a context that does not run hands over to the running one.
  first->handOver = second;
  second->running = 1;
  // All these lookups ask for the first context's namespace. While only second runs, the link
  // leads to it. With neither running, the end of the link is taken, which is second again. Once
  // first runs itself, it is returned and the link isn't followed.
  EXPECT_EQ(FindContextByNamespace(first->namespaceId), second);
  second->running = 0;
  EXPECT_EQ(FindContextByNamespace(first->namespaceId), second);  // none runs: the last
  first->running = 1;
  EXPECT_EQ(FindContextByNamespace(first->namespaceId), first);
  EXPECT_EQ(FindContextByNamespace(-5), nullptr);

  // The saved ids are a separate set from the live ones. They let references from a save be
  // matched to contexts and frames that were made anew with other ids.
  second->savedNamespaceId = 77;
  cut->savedFrameId = 0xABCD;
  EXPECT_EQ(FindContextBySavedNamespace(77), second);
  EXPECT_EQ(FindFrameBySavedId(0xABCD), cut);
  EXPECT_EQ(FindFrameBySavedId(0xABCE), nullptr);

  // In state 400 the lookups see the intruding chain.
  gSystem.EngineState = StateSystemScreen;
  EXPECT_EQ(CurrentChainHead(), &gScriptEngineArea.IntrudeScriptContext);
  // The frame still exists in the main chain; it is just out of view while the head is the
  // intruding one.
  EXPECT_EQ(FindContextOfFrame(cut), nullptr);
  // The state is global, and left like this the lookups of later tests would look at the wrong
  // chain.
  gSystem.EngineState = StateRunning;
}

}  // namespace
