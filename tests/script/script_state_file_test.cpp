// The script state block: every restored field matches the chain that was saved (two contexts,
// nested frames, loop and select stacks, parameters and text slots, include flags), and every
// corrupt field refuses the whole block with nothing left behind.
#include "script/script_state_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/bounded_text.h"
#include "foundation/byte_cursor.h"
#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "scene/object_tree.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

ScriptContext& Main() { return gScriptEngineArea.MainScriptContext; }

// Follows the list from the main context and keeps those in use, in list order. Positions in this
// vector are what Describe prints for links between contexts.
std::vector<ScriptContext*> Chain() {
  std::vector<ScriptContext*> chain;
  for (ScriptContext* c = &Main(); c; c = c->next) {
    if (c->inUse) chain.push_back(c);
  }
  return chain;
}

// Counts from the root frame, which is 0. A null link gives -1 and a pointer that is not in this
// context's list gives -2, so a link left pointing at a freed or foreign frame shows up in
// Describe as something other than "no link".
int IndexOf(const ScriptContext* context, const ScriptFrame* frame) {
  int i = 0;
  for (const ScriptFrame* f = &context->rootFrame; f; f = f->next, ++i) {
    if (f == frame) return i;
  }
  return frame ? -2 : -1;
}

// The same scheme for contexts. Because the chain holds contexts in use, a link to one out of use
// also gives -2.
int IndexOf(const std::vector<ScriptContext*>& chain, const ScriptContext* context) {
  for (size_t i = 0; i < chain.size(); ++i) {
    if (chain[i] == context) return static_cast<int>(i);
  }
  return context ? -2 : -1;
}

// Positions are compared as distances from the body's start, since the restored text lies in other
// memory and raw addresses would differ. Null prints as "-", which keeps it apart from offset 0.
std::string Offset(const ScriptFrame* f, const char* p) {
  return p ? std::to_string(p - f->bodyStart) : "-";
}

// Everything the block restores, in words: files with their included flag and text, and per
// frame its state, positions (as body offsets), stacks, parameters, slots and links (as list
// indices).
std::string Describe() {
  // Serial identities, namespace ids and thread handles are left out on purpose: a restored chain
  // gets its own, so including them would make the text before and after a correct restore differ.
  const std::vector<ScriptContext*> chain = Chain();
  std::string out;
  for (const ScriptContext* c : chain) {
    out += "context running=" + std::to_string(c->running.load()) + " current=" +
           std::to_string(IndexOf(c, c->currentFrame)) + " handOver=" + std::to_string(IndexOf(chain, c->handOver)) +
           " return=" + std::to_string(IndexOf(chain, c->returnContext)) + "\n";
    for (int i = 0; i < kScriptFileSlots; ++i) {
      const FileObject& file = c->files[i];
      if (!file.buffer) continue;
      out += " file " + std::to_string(i) + ":" + file.path + (c->included[i] ? "+" : "") + " [" +
             std::string(reinterpret_cast<const char*>(file.buffer), file.size) + "]\n";
    }
    for (const ScriptFrame* f = &c->rootFrame; f; f = f->next) {
      out += " frame " + std::to_string(f->kind) + ":" + f->name + " use=" + std::to_string(f->inUse) +
             " state=" + std::to_string(f->state.load()) + " objects=" + std::to_string(f->objectsFlag) +
             " reserved=" + std::to_string(f->reserved) + " mode=" + std::to_string(f->runMode) + " scope=" +
             f->scope + " resume=" + Offset(f, f->resumePoint) + " cursor=" + Offset(f, f->cursor) +
             " callee=" + std::to_string(IndexOf(c, f->callee)) + " return=" + std::to_string(IndexOf(c, f->returnFrame)) +
             " levels=" + std::to_string(f->whileLevel) + "/" + std::to_string(f->selectLevel) + "\n  stacks";
      for (char* const* stack : {f->whileStarts, f->whileEnds, f->selectStarts, f->selectEnds}) {
        // Every level is printed, not just those up to the current one, so entries above or below
        // the saved level must come back too.
        for (int i = 0; i < kLoopLevels; ++i) out += " " + Offset(f, stack[i]);
        out += " |";
      }
      for (const uint8_t taken : f->caseTaken) out += " " + std::to_string(taken);
      out += "\n  values";
      for (const FrameParameter& p : f->parameters) out += std::string(" '") + p.value + "'";
      out += "\n  slots";
      // strnlen stops at the slot's size, because a slot may be filled to its last byte without an
      // end.
      for (const char* slot : f->textSlots) out += " '" + std::string(slot, strnlen(slot, kFrameTextSlotSize)) + "'";
      out += "\n";
    }
  }
  return out;
}

// Counts the entries behind the list head, not the head itself. Compared before and after a
// refused restore, it shows whether a namespace was left behind.
int CountNamespaces() {
  int n = 0;
  for (const ObjectNamespace* ns = NamespaceList.next; ns; ns = ns->next) ++n;
  return n;
}

std::string Prefix() {
  char prefix[ScriptNameSize];
  GetResourcePathPrefix(prefix, sizeof prefix);
  return prefix;
}

// The offset is not checked here: the caller must know that four bytes stand behind it. The same
// holds for PutWord.
uint32_t WordAt(const Bytes& block, size_t offset) {
  ByteCursor in(block.data() + offset, 4);
  return in.U32();
}
void PutWord(Bytes& block, size_t offset, uint32_t value) { PutU32(block.data() + offset, value); }

// The offset of the only place the words stand in a row.
size_t Find(const Bytes& block, std::initializer_list<uint32_t> words) {
  // The words are written with the same PutU32 that PutWord uses, so the pattern has the block's
  // byte order.
  Bytes pattern;
  for (const uint32_t w : words) {
    uint8_t b[4];
    PutU32(b, w);
    pattern.insert(pattern.end(), b, b + 4);
  }
  size_t found = SIZE_MAX;
  // Tries every byte offset, since texts of any length stand before the fields and nothing is
  // aligned. Adding the pattern's size on the left keeps the comparison right for a block shorter
  // than the pattern.
  for (size_t i = 0; i + pattern.size() <= block.size(); ++i) {
    if (std::memcmp(block.data() + i, pattern.data(), pattern.size()) != 0) continue;
    // The search goes on after a match so that a second one is reported. An ambiguous pattern
    // would let a case corrupt some other field than the one it names.
    EXPECT_EQ(found, SIZE_MAX) << "the pattern stands twice";
    found = i;
  }
  EXPECT_NE(found, SIZE_MAX) << "the pattern is missing";
  return found;
}

// Replaces count bytes at offset with the given bytes and keeps the total right.
void Splice(Bytes& block, size_t offset, size_t count, const std::string& bytes) {
  block.erase(block.begin() + static_cast<ptrdiff_t>(offset), block.begin() + static_cast<ptrdiff_t>(offset + count));
  block.insert(block.begin() + static_cast<ptrdiff_t>(offset), bytes.begin(), bytes.end());
  // The word at 8 holds the block's total size. Replacing a path of 12 bytes by one of 260 makes
  // the block 248 bytes longer; with the old total it would be refused for its size, and the path
  // check would not be tested.
  PutWord(block, 8, static_cast<uint32_t>(block.size()));
}

// BuildChain looks up "(#n", "select" and the loop's closing brace in this text, and the frame and
// file indices follow from its routines and its include. Changing the text means checking those
// searches and the expected file lines as well.
const char* kStart =
    "#include \"inc.s\"\r\n"
    "chapter main\r\n{\r\n\tcall_scene other.s->Intro;\r\n\twhile (#n < 3)\r\n\t{\r\n\t\tselect\r\n\t\t{\r\n"
    "\t\t\tcase \"a\": { #p = 1; }\r\n\t\t}\r\n\t}\r\n}\r\n"
    "function F(a, \"b\")\r\n{\r\n\tG(a);\r\n}\r\n";
const char* kNext = "\r\nchapter main\r\n{\r\n\t#q = 1;\r\n}\r\nscene S\r\n{\r\n\t#r = 2;\r\n}\r\n";

class ScriptStateFile : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    gSystem.SaveEnabled = 0;  // the read-text history is not written unless a test asks
    // The scripts are loaded by bare names such as "start.s" and found under this prefix.
    SetResourcePathPrefix("data/");
    scripts.Write("data/start.s", kStart);
    scripts.Write("data/inc.s", "\r\nfunction G(x)\r\n{\r\n\t#g = 1;\r\n}\r\n");
    scripts.Write("data/other.s", "\r\nscene Intro\r\n{\r\n\t#i = 1;\r\n}\r\n");
    scripts.Write("data/next.s", kNext);
  }
  void TearDown() override {
    // The threads go first, while the contexts and script texts they may use still exist; FreeAll
    // comes after.
    StopAllThreads();  // ends a restored chain's thread at its start gate
    scripts.FreeAll();
    SetResourcePathPrefix("");
    EngineFixture::TearDown();
  }

  // Two contexts as call_chapter leaves them, the first waiting in a select inside a while
  // loop, a function called from it with parameter values, a scene loaded by call_scene, and
  // text in the slots.
  void BuildChain() {
    // The scripts are loaded for real, then the run-time fields are set by hand, so no script
    // thread has to be brought to this exact point. The ASSERT macros return from the function
    // they stand in, which is why this one is void.
    first = LoadScript("start.s", "main", nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_GE(LoadIncludeFile("other.s", first), 0);
    second = LoadScript("next.s", "main", first);
    ASSERT_NE(second, nullptr);
    // The control lies with the second context: the first has handed over and stopped running. At
    // least one context must run, as the "no running context" case shows.
    first->handOver = second;
    first->running = 0;
    second->running = 1;

    ScriptFrame* main = ScriptFixture::Frame(first, "main");
    ScriptFrame* f = ScriptFixture::Frame(first, "F");
    ScriptFrame* g = ScriptFixture::Frame(first, "G");
    ASSERT_TRUE(main && f && g);
    char* body = main->bodyStart;
    // The searches run on a copy, and the offsets found are then added to the real body, because
    // the frame's fields must point into its own text.
    const std::string text(body);
    char* loop = body + text.find("(#n");
    char* select = body + text.find("select");
    main->state = FrameWaitingForCallee;
    main->whileStarts[0] = loop;
    // The first "}\r\n}" begins at the brace that closes the while loop. The inner braces do not
    // match, as tabs stand between their line end and the next brace.
    main->whileEnds[0] = body + text.find("}\r\n}");
    main->selectStarts[0] = select;
    // Thirty characters on is the blank behind "#p" inside the case. The spot has no meaning to
    // the script; it just has to lie in the text and come back at the same offset.
    main->selectEnds[0] = select + 30;
    main->caseTaken[0] = 1;
    main->resumePoint = main->cursor = select;
    main->callee = f;
    CopyTextField(main->scope, "main");
    CopyTextField(main->parameters[0].value, "v");
    CopyTextField(main->textSlots[0], "t");
    std::memset(main->textSlots[15], 'x', kFrameTextSlotSize - 1);  // a full slot
    f->state = FrameWaitingForCallee;
    f->returnFrame = main;
    f->callee = g;
    f->objectsFlag = 0;
    f->reserved = 7;
    f->runMode = RunModeNamedRoutine;
    // A handle of no real thread. The round trip checks that it is not carried over into the
    // restored frame.
    f->thread = ThreadHandle{12345};
    CopyTextField(f->parameters[0].value, "41");
    CopyTextField(f->parameters[1].value, "\x82\xa0");  // あ
    f->whileLevel = 3;
    // Seven is the last index of an eight-entry stack, so this is the highest level that still
    // passes; a level of 8 is refused among the corrupt cases.
    f->selectLevel = 7;
    f->whileStarts[3] = f->bodyStart + 1;
    // An end position may equal the body's end. This and the resume point of G check that the
    // limit itself is accepted.
    f->whileEnds[3] = f->bodyEnd;
    g->state = FrameRunning;
    g->returnFrame = f;
    g->resumePoint = g->cursor = g->bodyEnd;
    CopyTextField(g->scope, "main/F");
    first->currentFrame = g;
  }

  Bytes Save() {
    uint32_t size = 0;
    uint8_t* block = SaveScriptState(&size);
    EXPECT_NE(block, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a failed save gives an empty
    // vector and each caller asserts on that.
    if (!block) return {};
    Bytes bytes(block, block + size);
    // The saved block belongs to the caller. It is copied first, so tests can cut and change it
    // freely without owning engine memory.
    FreeBlock(block);
    return bytes;
  }

  int Restore(const Bytes& block) {
    // The restore runs in the loading state, and the state goes back to running whatever the
    // result, so that the corrupt cases can follow one another. A restored chain does not start
    // running by this: its thread still waits at its gate.
    SetEngineState(StateLoading);
    const int result = RestoreScriptState(block.data(), static_cast<uint32_t>(block.size()));
    SetEngineState(StateRunning);
    return result;
  }

  ScriptFixture scripts;
  ScriptContext* first = nullptr;
  ScriptContext* second = nullptr;
};

TEST_F(ScriptStateFile, EveryFieldOfTheChainComesBack) {
  BuildChain();
  const std::string before = Describe();
  // Read now because FreeAll ends the contexts these pointers lead to.
  const int32_t namespaces[2] = {first->namespaceId, second->namespaceId};
  const Bytes block = Save();
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(WordAt(block, 8), block.size());
  EXPECT_EQ(WordAt(block, 12), 2u);
  scripts.FreeAll();
  // The files on disk have changed since: the saved texts are the ones that run.
  scripts.Write("data/start.s", "\r\nchapter main\r\n{\r\n}\r\n");

  ASSERT_EQ(Restore(block), 1);
  EXPECT_EQ(Describe(), before);
  const std::vector<ScriptContext*> chain = Chain();
  ASSERT_EQ(chain.size(), 2u);
  // The included file keeps its flag, so returning from it does not unload it; the file the
  // scene call loaded does not.
  EXPECT_NE(before.find("file 1:data\\inc.s+ "), std::string::npos);
  EXPECT_NE(before.find("file 2:data\\other.s "), std::string::npos);
  EXPECT_EQ(Prefix(), "data/");
  for (int k = 0; k < 2; ++k) {
    // The saved id is kept beside the new one: a restored context gets a namespace of its own, and
    // the old id remains in savedNamespaceId.
    EXPECT_EQ(chain[k]->savedNamespaceId, namespaces[k]);
    EXPECT_NE(chain[k]->namespaceId, -1);
  }
  // No restored frame claims the thread it had; the chain's thread waits at its start gate.
  for (const ScriptContext* c : chain) {
    for (const ScriptFrame* f = &c->rootFrame; f; f = f->next) EXPECT_EQ(f->thread, kNoThread);
  }
  EXPECT_EQ(GetThreadState(Main().thread), 2);

  // A second save of the restored chain is as long: only the identities in it differ.
  const Bytes again = Save();
  // The identities are words of fixed width, so new values do not change the length. A difference
  // would mean that some text, value or slot was lost or added.
  EXPECT_EQ(again.size(), block.size());
}

TEST_F(ScriptStateFile, NoBlockWithoutAContextOrWhenTheHistoryCannotBeWritten) {
  // Starts at a value other than 0, so the check below proves that a failed save writes the size
  // itself.
  uint32_t size = 7;
  EXPECT_EQ(SaveScriptState(&size), nullptr);
  EXPECT_EQ(size, 0u);
  // With a context loaded, the first reason for refusal is gone and the history is what makes the
  // second save fail.
  ASSERT_NE(LoadScript("next.s", "main", nullptr), nullptr);
  gSystem.SaveEnabled = 1;  // with no save folder to write the history to
  EXPECT_EQ(SaveScriptState(&size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(ScriptStateFile, ACorruptFieldRefusesTheWholeBlock) {
  BuildChain();
  const Bytes good = Save();
  ASSERT_FALSE(good.empty());
  const ScriptFrame* main = ScriptFixture::Frame(first, "main");
  // Identities as saved (the chain is freed before the cases run).
  const uint32_t firstId = first->serialId, secondId = second->serialId;
  const uint32_t mainId = main->serialId, fId = ScriptFixture::Frame(first, "F")->serialId;
  const uint32_t secondRootId = second->rootFrame.serialId;
  // An identity alone can also stand in the block as a link, so the namespace id and the in-use
  // flag are added to make the match unique. From here the header goes on with the running flag at
  // 12, the current frame at 16, the hand-over at 20 and the return at 24.
  const size_t firstHeader = Find(good, {firstId, static_cast<uint32_t>(first->namespaceId), 1});
  const size_t secondHeader = Find(good, {secondId, static_cast<uint32_t>(second->namespaceId), 1});
  // The words of the main frame behind its scope, and the offsets of its later fields there.
  const size_t w = Find(good, {mainId, 1, FrameWaitingForCallee, 1});
  const size_t values = w + 32;
  // A value that is present takes a marker word, its text and four zeros: 4 + 1 + 4 = 9 bytes for
  // "v". An empty one is its marker word alone, so the resume point stands 69 bytes behind the
  // values.
  const size_t resume = values + 9 + 15 * 4;  // one value "v", fifteen empty ones
  // The four stacks follow as eight offsets of 4 bytes each, 32 bytes a stack. The select ends are
  // the fourth, hence the three stacks skipped.
  const size_t whileStarts = resume + 4, selectEnds = resume + 4 + 3 * 32;
  const size_t levels = resume + 4 + 4 * 32;
  // Skips the two level words and the eight case-taken words, 40 bytes in all.
  const size_t slots = levels + 8 + 32;
  // A slot is a length word and then its bytes with the end zero: 4 + 2 for "t", 4 for each empty
  // one, and 4 plus the whole slot size for the full one.
  const size_t callee = slots + 6 + 14 * 4 + 4 + kFrameTextSlotSize;  // "t", 14 empty, one full
  // These checks read known values at the computed offsets. If the block's layout changes, the
  // test stops here instead of corrupting the wrong fields and passing for the wrong reason.
  ASSERT_EQ(WordAt(good, w + 20), BlockChapter);
  ASSERT_EQ(WordAt(good, resume), static_cast<uint32_t>(main->resumePoint - main->bodyStart));
  ASSERT_EQ(WordAt(good, slots), 2u);
  ASSERT_EQ(WordAt(good, callee), fId);
  // The highest offset that is still accepted: it points at the zero that ends the text. The cases
  // use one more than this, the edge check below uses exactly this.
  const size_t textRoom = std::strlen(main->bodyStart);
  const uint32_t pathLength = static_cast<uint32_t>(std::strlen("data/start.s"));
  // The chain must be gone before the cases run; otherwise the checks for an empty main context
  // would be looking at the old one. Nothing below may use the frame and context pointers again.
  scripts.FreeAll();

  struct Case {
    const char* name;
    std::function<void(Bytes&)> corrupt;
  };
  // Captures by copy, as the returned function outlives the arguments of this call.
  auto word = [](size_t at, uint32_t value) { return [=](Bytes& b) { PutWord(b, at, value); }; };
  const Case cases[] = {
      {"magic", word(0, 0x53535658)},
      {"magic word", word(4, 0xF1F1FAC5)},
      {"total beyond the block", word(8, static_cast<uint32_t>(good.size() + 1))},
      {"total short of the blocks", word(8, static_cast<uint32_t>(good.size() - 1))},
      {"a byte behind the blocks", [](Bytes& b) { Splice(b, b.size(), 0, "x"); }},
      {"no context", word(12, 0)},
      {"a context more than the blocks", word(12, 3)},
      {"a huge context count", word(12, 0xFFFFFFFF)},
      {"path of 260 bytes", [&](Bytes& b) { Splice(b, 20, pathLength, std::string(260, 'p')); }},
      {"empty path", [&](Bytes& b) { Splice(b, 20, pathLength, ""); }},
      {"path without its zeros", [&](Bytes& b) { Splice(b, 20 + pathLength + 1, 3, "zzz"); }},
      {"text size beyond the block", word(24 + pathLength, 0x7FFFFFFF)},
      {"text size 0", word(24 + pathLength, 0)},
      {"a file saved twice",
       [&](Bytes& b) {
         // The first file's record starts at 16: a leading word, the path at 20 with four zeros,
         // the text size and the text. That makes 12 bytes beside the path and the text.
         const uint32_t size = WordAt(b, 24 + pathLength);
         std::string record(reinterpret_cast<const char*>(b.data()) + 16, 12 + pathLength + size);
         // The leading word is replaced while the path and text stay as they were, so the copy is
         // a well-formed record and what is wrong is the repetition.
         PutU32(reinterpret_cast<uint8_t*>(record.data()), 0xFFFFFF00);
         Splice(b, firstHeader - 4, 4, record);  // over the last slot's empty record
       }},
      {"context identity 0", word(firstHeader, 0)},
      {"context identity twice", word(secondHeader, firstId)},
      {"namespace id out of range", word(firstHeader + 4, 40000)},
      {"context out of use", word(firstHeader + 8, 0)},
      {"running flag 2", word(firstHeader + 12, 2)},
      {"no running context", word(secondHeader + 12, 0)},
      {"current frame of another context", word(firstHeader + 16, secondRootId)},
      {"hand-over to nothing", word(firstHeader + 20, 99999)},
      {"hand-over backwards", word(secondHeader + 20, firstId)},
      {"return forwards", word(firstHeader + 24, secondId)},
      {"return to itself", word(secondHeader + 24, secondId)},
      {"frame identity 0", word(w, 0)},
      {"frame identity twice", word(w, fId)},
      {"frame in-use 2", word(w + 4, 2)},
      {"unknown state 3", word(w + 8, 3)},
      {"unknown state 23", word(w + 8, 23)},
      {"objects flag 2", word(w + 12, 2)},
      {"kind other than the rescanned", word(w + 20, BlockScene)},
      {"run mode 0", word(w + 24, 0)},
      {"value marker 2", word(values, 2)},
      {"value of 128 bytes", [&](Bytes& b) { Splice(b, values + 4, 1, std::string(128, 'v')); }},
      {"resume point behind the text", word(resume, static_cast<uint32_t>(textRoom + 1))},
      {"while start behind the text", word(whileStarts, 0x80000000)},
      {"select end behind the text", word(selectEnds + 4, static_cast<uint32_t>(textRoom + 1))},
      {"while level 8", word(levels, 8)},
      {"select level 200", word(levels + 4, 200)},
      {"case-taken flag 256", word(levels + 8, 256)},
      {"text slot of 2049 bytes", word(slots, 2049)},
      {"text slot beyond the block", word(slots, 0x7FFFFFFF)},
      {"text slot without its end", [&](Bytes& b) { b[slots + 5] = 'y'; }},
      {"callee unknown", word(callee, 77777)},
      {"callee in another context", word(callee, secondRootId)},
      {"return frame unknown", word(callee + 4, 77777)},
  };
  // Counted after the chain was freed, so each refused restore has to come back to exactly these
  // numbers.
  const int namespacesBefore = CountNamespaces();
  const int threadsBefore = CountRegisteredThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the good block, so one corruption cannot hide behind another.
    Bytes block = good;
    c.corrupt(block);
    EXPECT_EQ(Restore(block), 0);
    EXPECT_EQ(Main().inUse, 0u);
    EXPECT_EQ(Main().next, nullptr);
    EXPECT_EQ(CountNamespaces(), namespacesBefore);
    EXPECT_EQ(CountRegisteredThreads(), threadsBefore);
    EXPECT_EQ(Prefix(), "data/");
  }
  // The edges that are still inside: a resume point at the text's end.
  Bytes edge = good;
  PutWord(edge, resume, static_cast<uint32_t>(textRoom));
  EXPECT_EQ(Restore(edge), 1);
  EXPECT_EQ(RestoreScriptState(nullptr, 100), 0);
}

TEST_F(ScriptStateFile, EveryCutOfTheBlockIsRefused) {
  ASSERT_NE(LoadScript("next.s", "main", nullptr), nullptr);
  // Set by hand since no thread runs the script here. Without a running context the uncut block
  // would be refused too, and the last restore would fail.
  Main().running = 1;
  // A slot without its end is saved cut before the two-byte character that does not fit.
  std::memset(Main().rootFrame.textSlots[2], 'x', kFrameTextSlotSize);
  // The lead byte 0x82 and the 'x' behind it form one two-byte character in the slot's last two
  // bytes. With the end zero just one byte of room is left, so the saved text stops before the
  // pair and is two bytes shorter than the slot.
  Main().rootFrame.textSlots[2][kFrameTextSlotSize - 2] = '\x82';
  const Bytes good = Save();
  scripts.FreeAll();
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    // From 12 bytes on the total word is whole and is set to the cut length, so the refusal must
    // come from the content that is missing and not from a wrong total.
    if (n >= 12) PutWord(cut, 8, static_cast<uint32_t>(n));
    // Stops at the first length that is accepted, and names it.
    ASSERT_EQ(Restore(cut), 0) << n;
    ASSERT_EQ(Main().inUse, 0u) << n;
  }
  // The uncut block still restores, which shows that the cuts were the reason for the refusals.
  ASSERT_EQ(Restore(good), 1);
  EXPECT_EQ(std::strlen(Main().rootFrame.textSlots[2]), kFrameTextSlotSize - 2);
}

}  // namespace
