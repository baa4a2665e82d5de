// The command dispatcher: keyword matching with its terminators, the handlers each keyword
// reaches, the gate protocol and the load replay's whitelist.
#include "script/command_dispatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/bounded_text.h"
#include "script/command_gate.h"
#include "script/command_kit.h"
#include "tests/support/engine_fixture.h"

namespace {

// Row i of this table must name the same command as row i of the dispatcher's own table: Row, the
// recorder numbers and the per-index checks all treat the index as the command's identity.
// Commands are grouped so that a changed order shows up in the first loop of
// EveryKeywordReachesItsHandler. The array has kCommandCount entries, so a surplus keyword does
// not compile, while a shortfall leaves null pointers at the end, which the strcmp in Row must not
// meet.
const char* const kKeywords[kCommandCount] = {
    "CreateName", "CreateAnimation", "CreateProcess", "CreateColor", "CreateEffect", "CreateFrame",
    "CreateTexture", "CreateClipTexture", "CreateDifferenceTexture", "CreateMask", "CreateStencil",
    "CreateSurface", "CreateMovie", "CreateCube", "CreateSound", "CreateText", "CreateWindow", "CreateCamera",
    "CreateChoice", "CreateBacklog", "CreateScrollbar", "LoadImage", "LoadClipImage", "LoadColor", "LoadFont",
    "LoadText", "LoadFile", "UnloadFile", "LoadTVT", "Move", "BezierMove", "Request", "Rotate", "Shake",
    "MoveCamera", "MoveCube", "Delete", "Disable", "Fade", "SetChip", "SetAlias", "SetVertex", "SetShade",
    "SetTone", "SetImage", "SetSurface", "SetComposite", "SetBlur", "SetStream", "SetFov", "SetNextFocus",
    "SetScrollbar", "SetScrollSpeed", "SetBacklog", "Zoom", "Draw", "DrawEffect", "DrawTransition", "Wait",
    "WaitKey", "WaitMove", "WaitFade", "WaitZoom", "WaitRotate", "WaitShake", "WaitPlay", "WaitText",
    "WaitAction", "SetVolume", "SetPan", "SetFrequency", "SetLoop", "SetLoopPoint", "SoundEffect", "MoviePlay",
    "ClearScore", "ClearBacklog", "SetBaseTextInterval", "SetFont", "Save", "Load", "DeleteSaveFile", "Position",
    "CursorPosition", "MoveCursor", "DateTime", "WriteFile", "SetShortcut", "Escape", "Reset", "Exit", "System",
};

// The keywords whose handler takes the gate by the try-lock.
const char* const kGated[] = {
    "CreateName", "CreateAnimation", "CreateProcess", "CreateColor", "CreateEffect", "CreateFrame",
    "CreateTexture", "CreateClipTexture", "CreateDifferenceTexture", "CreateMask", "CreateStencil",
    "CreateSurface", "CreateMovie", "CreateCube", "CreateSound", "CreateText", "CreateWindow", "CreateCamera",
    "CreateChoice", "CreateBacklog", "CreateScrollbar", "LoadImage", "LoadClipImage", "LoadColor", "LoadFont",
    "LoadText", "LoadFile", "UnloadFile", "LoadTVT", "Disable", "SetChip", "SetAlias", "SetVertex", "SetShade",
    "SetTone", "SetImage", "SetSurface", "SetComposite", "SetBlur", "SetStream", "SetFov", "SetNextFocus",
    "SetScrollbar", "SetScrollSpeed", "SetBacklog", "DrawEffect", "SetVolume", "SetPan", "SetFrequency",
    "SetLoop", "SetLoopPoint", "SoundEffect", "Save", "Load", "DeleteSaveFile", "SetShortcut",
};

// Turns a keyword into the number its recorder notes in gCalls. The -1 for an unknown keyword can
// match no recorder, since their numbers start at 0, so a misspelt expectation fails instead of
// passing.
int Row(const char* keyword) {
  for (int i = 0; i < kCommandCount; ++i) {
    if (std::strcmp(kKeywords[i], keyword) == 0) return i;
  }
  return -1;
}

// The string on the left makes this a comparison of characters, not of pointers, so equal words
// match wherever they are stored.
bool IsGated(const std::string& keyword) {
  for (const char* k : kGated) {
    if (keyword == k) return true;
  }
  return false;
}

// Recording handlers: Recorder<N> notes N and the position it was given, then moves on as a
// handler that ran.
std::vector<int> gCalls;
// Points into the text of the statement last dispatched, so it is only good for comparison while
// that Text is alive.
char* gGiven = nullptr;

template <int N>
char* Recorder(ScriptContext*, ScriptFrame* frame, char* position) {
  gCalls.push_back(N);
  gGiven = position;
  // With no list to fill, the call is made only for the position behind the statement. Returning
  // the given position unchanged would read as a handler that gave way.
  return ReadCommandArguments(frame, position, nullptr);
}

// Expands the index pack into one function per index, so element i is the recorder that notes i.
template <size_t... I>
std::array<CommandHandler, sizeof...(I)> MakeRecorders(std::index_sequence<I...>) {
  return {&Recorder<static_cast<int>(I)>...};
}
// Built from kCommandCount, so it grows with the command table and InstallRecorders can index it
// with any row.
const auto kRecorders = MakeRecorders(std::make_index_sequence<kCommandCount>());

// A statement text that stays put while the test runs.
struct Text {
  // The zero byte at the end lets a cursor be compared as a C string, and puts the end of the text
  // at bytes.size() - 1.
  explicit Text(std::string s) : bytes(s.begin(), s.end()) { bytes.push_back(0); }
  char* at(size_t i = 0) { return bytes.data() + i; }
  // Writable, because the dispatcher takes char pointers, and never resized after construction,
  // because cursors and body bounds point into it.
  std::vector<char> bytes;
};

class CommandDispatcher : public EngineFixture {
 protected:
  // The recordings are globals that outlive the fixture object, so each test has to start by
  // emptying them.
  void SetUp() override {
    EngineFixture::SetUp();
    gCalls.clear();
    gGiven = nullptr;
  }
  void TearDown() override {
    for (const char* k : kKeywords) SetCommandHandler(k, nullptr);
    EngineFixture::TearDown();
  }
  void InstallRecorders() {
    // The call for ClearBacklog is refused and has no effect. MoveCamera and MoveCube write the
    // same entry, so the later row stays.
    for (int i = 0; i < kCommandCount; ++i) SetCommandHandler(kKeywords[i], kRecorders[i]);
  }
  // Dispatches text with the frame's body ending at bodyEnd bytes (npos: the whole text).
  int Dispatch(Text& text, char** cursor, size_t bodyEnd = std::string::npos) {
    // Set again for every dispatch, since the bounds of the previous call may point into a Text
    // that is gone.
    frame.bodyStart = text.at();
    // The end is exclusive: by default it is the terminating zero, and with bodyEnd 4 the body of
    // "Move(1);" is just "Move".
    frame.bodyEnd = bodyEnd == std::string::npos ? text.at(text.bytes.size() - 1) : text.at(bodyEnd);
    *cursor = text.at();
    return DispatchStatement(nullptr, &frame, cursor);
  }
  ScriptFrame frame;
};

// Checks the names and gate flags row by row before anything is dispatched, because the second
// half relies on the rows being the same on both sides.
TEST_F(CommandDispatcher, EveryKeywordReachesItsHandler) {
  for (int i = 0; i < kCommandCount; ++i) EXPECT_STREQ(CommandKeyword(i), kKeywords[i]) << i;
  // One past the last row yields null, which marks the end of the table.
  EXPECT_EQ(CommandKeyword(kCommandCount), nullptr);
  for (int i = 0; i < kCommandCount; ++i) EXPECT_EQ(CommandIsGated(i), IsGated(kKeywords[i])) << kKeywords[i];
  InstallRecorders();
  for (int i = 0; i < kCommandCount; ++i) {
    const std::string keyword = kKeywords[i];
    SCOPED_TRACE(keyword);
    gCalls.clear();
    // The quoted semicolon must not end the statement. If it did, the cursor would stand on the b
    // behind it and not on "rest".
    Text text(keyword + "(1, \"a;b\");rest");
    char* cursor = nullptr;
    EXPECT_EQ(Dispatch(text, &cursor), CommandRan);
    EXPECT_STREQ(cursor, "rest");
    if (keyword == "ClearBacklog") {
      EXPECT_TRUE(gCalls.empty());  // carried out by the dispatcher itself
      continue;
    }
    // MoveCamera and MoveCube share one handler: the one installed last (MoveCube's).
    const int expected = keyword == "MoveCamera" ? Row("MoveCube") : i;
    // An assertion, because the next line reads gCalls[0], which does not exist if no handler ran.
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0], expected);
    // A handler is given the first letter of its keyword, not the argument list, so it can hand
    // the same position back when it gives way.
    EXPECT_EQ(gGiven, text.at());
  }
  // Zero reports that nothing was installed, both for a command that has no replaceable handler
  // and for a word that is no command.
  EXPECT_EQ(SetCommandHandler("ClearBacklog", kRecorders[0]), 0);
  EXPECT_EQ(SetCommandHandler("Nothing", kRecorders[0]), 0);
}

TEST_F(CommandDispatcher, AKeywordNeedsATerminatorBehindIt) {
  struct Case {
    std::string statement;
    const char* runs;  // the keyword whose handler runs, or null for no command
    size_t bodyEnd = std::string::npos;
  };
  // A keyword counts only if "(", a space, a tab, a line break or the full-width space 0x81 0x40
  // follows it inside the body. Hence "WaitKey();" is not taken for Wait, whose next byte would be
  // K, and "Exit=1;" is left over for other statement kinds. Case matters, and leading blanks are
  // not skipped.
  const Case cases[] = {
      {"WaitKey();", "WaitKey"},
      {"Wait();", "Wait"},
      {"Move\t(1);", "Move"},
      {"Move\r\n(1);", "Move"},
      {"Move\n(1);", "Move"},
      {"Move\x81\x40(1);", "Move"},
      {"Move\x81\x41(1);", nullptr},
      {"move(1);", nullptr},
      {"Exit;", nullptr},
      {"Exit (1);", "Exit"},
      {"Exit=1;", nullptr},
      {"Exits(1);", nullptr},
      {"SetLoopPoint(1);", "SetLoopPoint"},
      {"DrawEffect(1);", "DrawEffect"},
      {"Move", nullptr},
      // The body ends right behind the keyword: what lies beyond is not read.
      {"Move(1);", nullptr, 4},
      // The full-width space is cut by the body end.
      {"Move\x81\x40", nullptr, 5},
      {" Move(1);", nullptr},
  };
  InstallRecorders();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    gCalls.clear();
    Text text(c.statement);
    char* cursor = nullptr;
    // With bodyEnd 4 the "(" of "Move(1);" lies at offset 4, just outside the body, so there is no
    // terminator. With 5 only the first byte of the two-byte space is inside.
    const int result = Dispatch(text, &cursor, c.bodyEnd);
    if (c.runs) {
      EXPECT_EQ(result, CommandRan);
      ASSERT_EQ(gCalls.size(), 1u);
      EXPECT_EQ(gCalls[0], Row(c.runs));
    } else {
      EXPECT_EQ(result, CommandNone);
      EXPECT_TRUE(gCalls.empty());
      EXPECT_EQ(cursor, text.at());  // no function of that name: the call leaves it
    }
  }
}

TEST_F(CommandDispatcher, AHeldGateLeavesTheStatementWhereItIs) {
  Text gated("CreateName(\"a\");x");
  Text plain("Move(\"a\");x");
  char* cursor = nullptr;
  ASSERT_EQ(TryTakeCommandGate(0), 1);
  EXPECT_EQ(Dispatch(gated, &cursor), CommandGaveWay);
  // The cursor has to stay on the first letter, because the caller repeats the statement by
  // dispatching from the same cursor.
  EXPECT_EQ(cursor, gated.at());
  EXPECT_EQ(Dispatch(plain, &cursor), CommandRan);  // ungated commands run regardless
  EXPECT_STREQ(cursor, "x");
  ReleaseCommandGate();
  EXPECT_EQ(Dispatch(gated, &cursor), CommandRan);
  EXPECT_STREQ(cursor, "x");
  // The stand-in gave the gate back.
  EXPECT_EQ(TryTakeCommandGate(0), 1);
  ReleaseCommandGate();
}

// The run gate is tested before the statement is looked at: a call of an unknown function and an
// assignment also report CommandGaveWay, where they would otherwise be CommandNone.
TEST_F(CommandDispatcher, HeldScriptsRunNoStatement) {
  InstallRecorders();
  plat::ResetEvent(gSystem.ScriptRunGate);
  for (const char* statement : {"Move(1);", "f(1);", "#a = 1;"}) {
    SCOPED_TRACE(statement);
    Text text(statement);
    char* cursor = nullptr;
    EXPECT_EQ(Dispatch(text, &cursor), CommandGaveWay);
    EXPECT_EQ(cursor, text.at());
  }
  EXPECT_TRUE(gCalls.empty());
  // Opened again so that nothing after this point finds scripts held.
  plat::SetEvent(gSystem.ScriptRunGate);
}

TEST_F(CommandDispatcher, ClearBacklogMovesPastItsStatement) {
  Text text("ClearBacklog(1, \"x\", #y);z");
  char* cursor = nullptr;
  EXPECT_EQ(Dispatch(text, &cursor), CommandRan);
  EXPECT_STREQ(cursor, "z");
  // A list too long to read: one byte past the keyword's first letter.
  Text longList("ClearBacklog(" + std::string(kArgumentListSize, '1') + ");");
  // Even when the list cannot be read the result is CommandRan, and the cursor moves by one byte,
  // so a script cannot stay on this statement for good.
  EXPECT_EQ(Dispatch(longList, &cursor), CommandRan);
  EXPECT_EQ(cursor, longList.at(1));
}

TEST_F(CommandDispatcher, StandInsMoveAsHandlersDo) {
  struct Case {
    std::string statement;
    size_t next;  // offset of the new cursor
  };
  // The offsets count up to the byte behind the semicolon. In "Wait(100);x" the keyword fills 0 to
  // 3, the bracket is 4, the digits 5 to 7, then 8 and 9, so the cursor lands on 10.
  const Case cases[] = {
      {"Wait(100);x", 10},
      {"SetVolume(\"a\", 5);x", 18},
      {"Draw();", 7},
      {"Fade(" + std::string(kArgumentListSize, '1') + ");", 1},
      // Exit's over-long list: nothing happens, one byte past the first letter.
      {"Exit(" + std::string(kArgumentListSize, '1') + ");", 1},
  };
  for (const Case& c : cases) {
    // Cut to 20 characters to keep the over-long argument lists out of a failure message.
    SCOPED_TRACE(c.statement.substr(0, 20));
    Text text(c.statement);
    char* cursor = nullptr;
    EXPECT_EQ(Dispatch(text, &cursor), CommandRan);
    EXPECT_EQ(cursor, text.at(c.next));
  }
  // The over-long Exit was reported as run, yet it must not have asked the game to quit. This has
  // to be checked before the proper Exit below sets the flag.
  EXPECT_FALSE(gSystem.QuitFlag.load());
  gSystem.SaveEnabled = 0;  // Exit writes the global values: not in this test
  Text exit("Exit();x");
  char* cursor = nullptr;
  EXPECT_EQ(Dispatch(exit, &cursor), CommandRan);
  EXPECT_STREQ(cursor, "x");
  EXPECT_TRUE(gSystem.QuitFlag.load());
}

// A gated handler whose work throws.
char* Throwing(ScriptContext*, ScriptFrame*, char* position) {
  // Declared before the gate is taken, so that unwinding from the throw destroys it and with it
  // gives the gate back.
  CommandGateGuard guard;
  if (!TryCommandGate(&guard)) return position;
  EXPECT_EQ(guard.held, 1);
  throw std::runtime_error("work failed");
}

TEST_F(CommandDispatcher, AnExceptionFromAGatedHandlerReleasesTheGate) {
  SetCommandHandler("SetChip", Throwing);
  Text text("SetChip(1);");
  char* cursor = nullptr;
  // The exception passes through the dispatcher to its caller; it is not turned into a result
  // code.
  EXPECT_THROW(Dispatch(text, &cursor), std::runtime_error);
  // Succeeds only if the gate was released on the way out, since a held gate refuses even its own
  // thread.
  EXPECT_EQ(TryTakeCommandGate(0), 1);
  ReleaseCommandGate();
  CommandGateGuard idle;
  ReleaseCommandGate(&idle);  // a guard that holds nothing releases nothing
  EXPECT_EQ(TryTakeCommandGate(0), 1);
  ReleaseCommandGate();
}

// Every row is replayed once with a well-formed statement, so the whitelist is compared in both
// directions. Being gated or being named Load is not enough: LoadFile, LoadTVT and Load itself are
// refused.
TEST_F(CommandDispatcher, TheReplayRunsOnlyOneCreationOrLoadStatement) {
  const char* const accepted[] = {
      "CreateName", "CreateAnimation", "CreateProcess", "CreateColor", "CreateEffect", "CreateFrame",
      "CreateTexture", "CreateClipTexture", "CreateDifferenceTexture", "CreateMask", "CreateStencil",
      "CreateSurface", "CreateMovie", "CreateCube", "CreateSound", "CreateText", "CreateWindow",
      "CreateCamera", "CreateChoice", "CreateBacklog", "CreateScrollbar", "LoadImage", "LoadClipImage",
      "LoadColor", "LoadFont", "LoadText",
  };
  InstallRecorders();
  ScriptFrame replayFrame;
  for (int i = 0; i < kCommandCount; ++i) {
    const std::string keyword = kKeywords[i];
    SCOPED_TRACE(keyword);
    bool expected = false;
    // Once a match is found the value stays true, whatever the remaining words are.
    for (const char* a : accepted) expected = expected || keyword == a;
    EXPECT_EQ(ReplayAccepts(i), expected);
    gCalls.clear();
    Text text(keyword + "(\"a\", 1);");
    EXPECT_EQ(ReplayStatement(nullptr, &replayFrame, text.at()), expected ? 1 : 0);
    EXPECT_EQ(gCalls.size(), expected ? 1u : 0u);
  }
  struct Case {
    const char* statement;
    int result;
  };
  // A text is accepted only if one whitelisted statement with its semicolon fills it, with nothing
  // but white space behind. A semicolon inside quotes does not end the statement, so "a;Exit();"
  // is a plain name there.
  const Case cases[] = {
      {"CreateName(\"a\");\r\n\t ", 1},
      {"CreateName(\"a;Exit();\");", 1},
      {"CreateName(\"a\"); Exit();", 0},
      {"CreateName(\"a\");WriteFile(\"x\");", 0},
      {"CreateName(\"a\")", 0},
      // One statement to the argument reader: its list runs to the last ")" before the ";".
      {"CreateName(\"a\") Exit();", 1},
      {"CreateName", 0},
      {"createName(\"a\");", 0},
      {" CreateName(\"a\");", 0},
      {"myFunction(1);", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    gCalls.clear();
    Text text(c.statement);
    EXPECT_EQ(ReplayStatement(nullptr, &replayFrame, text.at()), c.result);
    // For a refused text not even its first statement may run: CreateName("a"); Exit(); leaves
    // gCalls empty, so the whole text is judged before the handler is called.
    EXPECT_EQ(gCalls.size(), c.result ? 1u : 0u);
  }
  EXPECT_EQ(ReplayStatement(nullptr, &replayFrame, nullptr), 0);
  // A held gate: the replay reports it and runs nothing.
  SetCommandHandler("CreateName", nullptr);
  ASSERT_EQ(TryTakeCommandGate(0), 1);
  Text text("CreateName(\"a\");");
  // -1 is kept apart from 0, so a caller can tell a statement that met a held gate from one that
  // is not allowed.
  EXPECT_EQ(ReplayStatement(nullptr, &replayFrame, text.at()), -1);
  ReleaseCommandGate();
}

// The dispatcher does not clear the text slots per statement: they must be empty in every
// frame that is made, the reused root frame included.
TEST_F(CommandDispatcher, MadeFramesHaveEmptyTextSlots) {
  ScriptContext* context = AllocStandaloneContext();
  ASSERT_NE(context, nullptr);
  // Filling all slots with a visible byte and clearing inUse imitates a root frame left behind by
  // earlier use. AllocFrame then has to hand out that same frame, emptied.
  std::memset(context->rootFrame.textSlots, 'x', sizeof context->rootFrame.textSlots);
  context->rootFrame.inUse = 0;
  ScriptFrame* root = AllocFrame(context);
  ScriptFrame* second = AllocFrame(context);
  // Proves that the first frame is the dirtied one; otherwise the loop below could pass on fresh
  // memory.
  ASSERT_EQ(root, &context->rootFrame);
  ASSERT_NE(second, nullptr);
  for (const ScriptFrame* f : {root, second}) {
    for (const auto& slot : f->textSlots) {
      // Looks at every byte, as a slot with only its first byte cleared would still pass for an
      // empty string.
      for (const char c : slot) ASSERT_EQ(c, 0);
    }
  }
  FreeContext(context);
}

TEST(CommandKit, TruthWordsAndNumbers) {
  struct Case {
    const char* text;
    int truth;
  };
  const Case cases[] = {{"TRUE", 1}, {"true", 1}, {"TrUe", 1}, {"FALSE", 0}, {"false", 0},
                        {"TRUEX", -1}, {"TRU", -1}, {"", -1}, {" TRUE", -1}, {"1", -1}};
  // The whole word must match in either case; a prefix, a longer word or a leading blank gives -1,
  // meaning neither true nor false.
  for (const Case& c : cases) EXPECT_EQ(TruthWord(c.text), c.truth) << c.text;
  EXPECT_EQ(TruthWord(nullptr), -1);

  ScriptFrame frame;
  // Truth words are recognised first, other text is evaluated as an expression, and the fallback 7
  // is used when there is no text.
  EXPECT_EQ(ArgumentNumber(&frame, "True", 7), 1);
  EXPECT_EQ(ArgumentNumber(&frame, "FALSE", 7), 0);
  EXPECT_EQ(ArgumentNumber(&frame, "3+4", 7), 7);
  EXPECT_EQ(ArgumentNumber(&frame, "12", 7), 12);
  EXPECT_EQ(ArgumentNumber(&frame, nullptr, 7), 7);

  ArgumentList list;
  Text text("Foo(5, TRUE, \"name\");");
  char* cursor = text.at();
  ASSERT_EQ(ExtractArgumentList(&cursor, &list, nullptr), 1);
  int present = 0;
  // The list remembers how far it has been read, so the following calls return 5, then TRUE as 1,
  // then the name.
  EXPECT_EQ(NextNumberArgument(&list, &frame, -1, &present), 5);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(NextNumberArgument(&list, &frame, -1), 1);
  EXPECT_STREQ(NextTextArgument(&list, &frame), "name");
  // Past the end the number reader returns its fallback. Since -1 could also be a real argument,
  // present is what tells the two apart.
  EXPECT_EQ(NextNumberArgument(&list, &frame, -1, &present), -1);
  EXPECT_EQ(present, 0);
  EXPECT_STREQ(NextTextArgument(&list, &frame), "");

  char name[kScopedNameSize];
  CopyTextField(frame.scope, "room");
  // The scope and the name are joined with a slash, so "door" in scope "room" becomes "room/door".
  ASSERT_EQ(CommandObjectName(&frame, "door", name), 1);
  EXPECT_STREQ(name, "room/door");
}

}  // namespace
