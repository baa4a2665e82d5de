// The property commands as statements: their checks, the scoping of names, what becomes of a
// file image, SetBacklog's lines and voice marks, and the gate protocol.
#include "script/property_commands.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_object.h"
#include "graphics/cube_view.h"
#include "graphics/sprite.h"
#include "scene/components.h"
#include "script/command_dispatcher.h"
#include "script/command_gate.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// Holds one context and one frame for the handlers to run against. Both are plain records that no
// script was loaded into, so a test sets just the fields it needs, such as frame_.scope.
class PropertyCommands : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    context_ = std::make_unique<ScriptContext>();
    context_->namespaceId = kNamespace;
    SetFileSearchPaths("", "");
  }
  void TearDown() override {
    // The context goes before the base fixture takes the scene down, the reverse of the order in
    // SetUp.
    context_.reset();
    SceneFixture::TearDown();
  }

  // Runs the statement through the handler; the text after the position it returned.
  std::string Run(CommandHandler handler, const std::string& statement) {
    // The handler takes a writable char* and returns a pointer into the same buffer. The copy
    // therefore lives in a member, and the next Run invalidates what the last one pointed at.
    text_ = statement;
    char* next = handler(context_.get(), &frame_, text_.data());
    // Getting the start back means the statement was not consumed and has to be run again.
    // "SetAlias(a, \"x\");y" gives "y" when it is done and "<unchanged>" while the gate is held.
    return next == text_.data() ? "<unchanged>" : std::string(next);
  }

  // Builds an object that shows a blank picture. The sprite and its image each carry their own
  // owner pointer, so both are set to the object. With the default colour 0 a pixel reads back as
  // 0xFF000000.
  static SceneObject* MakeSprite(const char* path, int32_t width = 4, int32_t height = 4, uint32_t colour = 0) {
    SceneObject* object = Make(path);
    Sprite* sprite = CreateBlankSprite(width, height, colour, 255);
    sprite->owner = object;
    sprite->image->owner = object;
    object->sprite = sprite;
    return object;
  }

  std::unique_ptr<ScriptContext> context_;
  ScriptFrame frame_;
  std::string text_;
};

// The rows share one cube and one bar and run in order, so each row states both values as the rows
// before it left them. The field of view stays 60 after -1 and becomes 0 after 0. The step stays 1
// through "5px" and -5, then becomes 5 from "+5".
TEST_F(PropertyCommands, NumberChecks) {
  SceneObject* cube = Make("cube");
  // This component lives on the stack, unlike the slider below, which is a heap record with its
  // destroy function set.
  CubeComponent view;
  view.fieldOfView = 60;
  cube->cube = &view;
  SceneObject* bar = Make("bar");
  bar->slider = NewComponentRecord<SliderComponent>();
  bar->slider->destroy = DestroySliderComponent;
  bar->slider->step = 1;
  struct Case {
    CommandHandler handler;
    const char* statement;
    int32_t fieldOfView;
    int32_t step;
  } cases[] = {
      {SetFovCommand, "SetFov(cube, -1);x", 60, 1},
      {SetFovCommand, "SetFov(cube, 0);x", 0, 1},
      {SetFovCommand, "SetFov(cube);x", 0, 1},  // no value: nothing
      {SetScrollSpeedCommand, "SetScrollSpeed(bar, 5px);x", 0, 1},
      {SetScrollSpeedCommand, "SetScrollSpeed(bar, -5);x", 0, 1},
      {SetScrollSpeedCommand, "SetScrollSpeed(bar, +5);x", 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(Run(c.handler, c.statement), "x");
    EXPECT_EQ(view.fieldOfView, c.fieldOfView);
    EXPECT_EQ(bar->slider->step, c.step);
  }
  // Detaches the local before it goes out of scope, or the scene's teardown would find a pointer
  // to a dead component. The checks above are EXPECTs, which don't return early, so this line is
  // reached even when one fails.
  cube->cube = nullptr;
}

// With the frame's scope at "menu", the bare name b reaches "menu/b". Giving b the alias that a
// holds takes it away from a, so one alias doesn't name two objects. Down is stored at index 1 of
// the focus array.
TEST_F(PropertyCommands, NamesAreScopedByTheFrame) {
  Make("menu");
  SceneObject* a = Make("menu/a");
  SceneObject* b = Make("menu/b");
  CopyTextField(frame_.scope, "menu");
  CopyTextField(a->alias, "pick");
  EXPECT_EQ(Run(SetAliasCommand, "SetAlias(b, \"pick\");x"), "x");
  EXPECT_STREQ(a->alias, "");
  EXPECT_STREQ(b->alias, "pick");
  EXPECT_EQ(Run(SetNextFocusCommand, "SetNextFocus(a, b, Down);x"), "x");
  EXPECT_EQ(a->focus[1], b);
}

TEST_F(PropertyCommands, SetChipAndDisableChangeNothing) {
  SceneObject* a = MakeSprite("a");
  CopyTextField(a->alias, "keep");
  std::vector<unsigned char> before(sizeof(SceneObject));
  // The whole record is compared byte by byte, so a change to any field shows. The sprite behind
  // the pointer is not covered.
  std::memcpy(before.data(), a, sizeof(SceneObject));
  EXPECT_EQ(Run(SetChipCommand, "SetChip(a, 1, 2, 3, 4);x"), "x");
  EXPECT_EQ(Run(DisableCommand, "Disable(a);x"), "x");
  EXPECT_EQ(Run(DisableCommand, "Disable();x"), "x");
  EXPECT_EQ(std::memcmp(before.data(), a, sizeof(SceneObject)), 0);
}

// The gate is taken on the same thread that then runs the command, and the command still backs
// off, so holding the gate gives its holder no way in. The refused run must leave the alias empty,
// because the same statement is run again later.
TEST_F(PropertyCommands, AHeldGateRetries) {
  SceneObject* a = Make("a");
  ASSERT_EQ(TryTakeCommandGate(0), 1);
  EXPECT_EQ(Run(SetAliasCommand, "SetAlias(a, \"x\");y"), "<unchanged>");
  EXPECT_STREQ(a->alias, "");
  ReleaseCommandGate();
  EXPECT_EQ(Run(SetAliasCommand, "SetAlias(a, \"x\");y"), "y");
  EXPECT_STREQ(a->alias, "x");
}

TEST_F(PropertyCommands, ImagesFromFilesAndFromObjects) {
  TempGameFolder folder;
  // A 4 x 1 picture: blue, green, red, white.
  const Bytes bmp = MakeBmp(4, 1, 24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  folder.Write("pic.bmp", std::string(bmp.begin(), bmp.end()));
  SceneObject* a = MakeSprite("a", 4, 4, 0);
  SceneObject* b = Make("b");  // an object that holds a picture without showing it
  // The image hangs on the object itself with no sprite, so the commands below have to find b's
  // picture in that field.
  CpuImage* bImage = CreateImage(4, 4, 0x102030, 255);
  bImage->owner = b;
  b->image = bImage;

  // SetComposite copies the file's pixels and leaves no image behind (the leak check sees it).
  EXPECT_EQ(Run(SetCompositeCommand, "SetComposite(a, 0, 1, \"pic.bmp\");x"), "x");
  // The file's row lands with its left end at (0, 1), so its third pixel, red, is at (2, 1). Row 0
  // keeps the blank colour.
  EXPECT_EQ(PixelOf(a->sprite->image, 2, 1), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(a->sprite->image, 2, 0), 0xFF000000u);
  // Coordinates must be number texts; another object's image is copied and left alone.
  EXPECT_EQ(Run(SetCompositeCommand, "SetComposite(a, 1px, 0, \"b\");x"), "x");
  // "1px" is not read as 1: the statement is consumed but nothing is copied.
  EXPECT_EQ(PixelOf(a->sprite->image, 1, 0), 0xFF000000u);
  EXPECT_EQ(Run(SetCompositeCommand, "SetComposite(a, 1, 0, \"b\");x"), "x");
  // Copying from column 1 puts three of b's four columns inside the 4 pixel wide target; the
  // fourth would fall outside it.
  EXPECT_EQ(PixelOf(a->sprite->image, 1, 0), 0xFF102030u);
  EXPECT_EQ(b->image, bImage);
  EXPECT_EQ(PixelOf(bImage, 0, 0), 0xFF102030u);

  // SetImage: a file image goes to the object; a file nobody takes is not kept either.
  EXPECT_EQ(Run(SetImageCommand, "SetImage(a, \"pic.bmp\");x"), "x");
  EXPECT_EQ(PixelOf(a->sprite->image, 0, 0), 0xFF0000FFu);
  // The image loaded from the file now belongs to a, so its owner has to be a as well.
  EXPECT_EQ(a->sprite->image->owner, a);
  EXPECT_EQ(Run(SetImageCommand, "SetImage(nobody, \"pic.bmp\");x"), "x");
  EXPECT_EQ(Run(SetImageCommand, "SetImage(a, \"b\");x"), "x");
  // An image held by another object is copied, not shared. Sharing it would leave two objects
  // holding one image, while b must keep its own.
  EXPECT_NE(a->sprite->image, bImage);
  EXPECT_EQ(PixelOf(a->sprite->image, 0, 0), 0xFF102030u);
  EXPECT_EQ(Run(SetImageCommand, "SetImage(a, \"nowhere\");x"), "x");
  // A source name that finds nothing leaves the previous picture in place.
  EXPECT_EQ(PixelOf(a->sprite->image, 0, 0), 0xFF102030u);
}

TEST_F(PropertyCommands, SurfacesAndScrollbarsNeedPathsThatScope) {
  SceneObject* a = MakeSprite("a");
  SceneObject* screen = MakeSprite("screen", 800, 600);
  CopyTextField(screen->alias, "canvas");
  EXPECT_EQ(Run(SetSurfaceCommand, "SetSurface(a, \"@canvas\");x"), "x");
  // "@canvas" finds the object by its alias. The target is a plain pointer to the image of the
  // screen's sprite, not a copy of it.
  EXPECT_EQ(a->sprite->renderTarget, screen->sprite->image);
  EXPECT_EQ(Run(SetSurfaceCommand, "SetSurface(a, \"\");x"), "x");
  EXPECT_EQ(a->sprite->renderTarget, screen->sprite->image);
  EXPECT_EQ(Run(SetSurfaceCommand, "SetSurface(a, gone);x"), "x");
  // A name that finds no object resets the target to null instead of keeping the last one.
  EXPECT_EQ(a->sprite->renderTarget, nullptr);
}

TEST_F(PropertyCommands, SetBacklogWritesLinesAndVoiceMarks) {
  // Chars holds the codes sent to the backlog, voices the marks as "class|voice", and lastText the
  // codes of the line without the leading 0 and the closing 10. A voice mark puts a 0 in front of
  // the text. The "nullify" row shows that a voice argument which merely begins with "null", in
  // either letter case, counts as no voice.
  struct Case {
    const char* statement;
    std::vector<uint32_t> chars;
    std::vector<std::string> voices;
    std::vector<uint32_t> lastText;
  } cases[] = {
      {"SetBacklog(\"ab\", \"NULL\", \"c\");", {'a', 'b', 10}, {}, {'a', 'b'}},
      {"SetBacklog(\"ab\", \"null\");", {'a', 'b', 10}, {}, {'a', 'b'}},
      {"SetBacklog(\"a\", \"nullify\");", {'a', 10}, {}, {'a'}},
      {"SetBacklog(\"\", \"v01\", \"hero\");", {0}, {"hero|v01"}, {}},
      // A two-byte character is one code: "\x82\xa0" (hiragana a).
      {"SetBacklog(\"\x82\xa0z\", \"v\", \"\");", {0, 0x82A0, 'z', 10}, {"|v"}, {0x82A0, 'z'}},
      {"SetBacklog();", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The log is global and collects across calls, so each case starts from an empty one.
    gTextStandinLog = TextStandinLog{};
    EXPECT_EQ(Run(SetBacklogCommand, c.statement), "");
    EXPECT_EQ(gTextStandinLog.backlogChars, c.chars);
    EXPECT_EQ(gTextStandinLog.backlogVoices, c.voices);
    EXPECT_EQ(gTextStandinLog.lastText, c.lastText);
  }

  // A class and a voice too long for their fields are cut to fit.
  gTextStandinLog = TextStandinLog{};
  const std::string longClass(100, 'c');
  const std::string longVoice(300, 'v');
  Run(SetBacklogCommand, "SetBacklog(\"\", \"" + longVoice + "\", \"" + longClass + "\");");
  // ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(gTextStandinLog.backlogVoices.size(), 1u);
  // 63 and 259 characters are kept, which leaves one byte for the terminator in fields of 64 and
  // 260.
  EXPECT_EQ(gTextStandinLog.backlogVoices[0], std::string(63, 'c') + "|" + std::string(259, 'v'));
}

}  // namespace
