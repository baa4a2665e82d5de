// Position expressions: every form with each kind of parent, the placement words, the
// failures and what they leave behind, and the scan that must end on any character.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "foundation/cpu_image.h"
#include "graphics/sprite.h"
#include "scene/position_expressions.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/child_process.h"

namespace {

// The parents of the table:
// - Screen: a plain object at (30, 20), not a Group, without a sprite: the reference is the
//   800 x 600 screen and the preset position is (0, 0);
// - Group: a Group at (100, 50) whose canvas rectangle is (10, 20, 300, 200): the preset is
//   (100, 50);
// - Picture: a sprite at (100, 50) with a 200 x 100 image, not a Group: preset (0, 0).
enum class ParentKind { Screen, Group, Picture };

// Own shapes: a sprite image of the given size, or no sprite and a canvas of that size.
struct Own {
  int32_t width = 40;
  int32_t height = 30;
  bool sprite = true;
};

struct Placed {
  SceneObject parent{};
  SceneObject object{};
  CpuImage parentImage{};
  CpuImage ownImage{};
  Sprite parentSprite{};
  Sprite ownSprite{};
  CanvasRecord parentCanvas{};
  CanvasRecord ownCanvas{};
};

std::unique_ptr<Placed> MakePlaced(ParentKind kind, Own own = {}) {
  auto p = std::make_unique<Placed>();
  SceneObject& parent = p->parent;
  switch (kind) {
    case ParentKind::Screen:
      parent.x = 30;
      parent.y = 20;
      break;
    case ParentKind::Group:
      parent.group = 1;
      parent.x = 100;
      parent.y = 50;
      p->parentCanvas.rect = ClipRect{10, 20, 300, 200};
      parent.canvas = &p->parentCanvas;
      break;
    case ParentKind::Picture:
      parent.x = 100;
      parent.y = 50;
      p->parentImage.width = 200;
      p->parentImage.height = 100;
      p->parentSprite.image = &p->parentImage;
      parent.sprite = &p->parentSprite;
      break;
  }
  SceneObject& object = p->object;
  object.parent = &parent;
  // Node initialisation's preset: the parent's position under a Group, else 0.
  object.x = parent.group ? parent.x : 0;
  object.y = parent.group ? parent.y : 0;
  object.z = 9;
  if (own.sprite) {
    p->ownImage.width = own.width;
    p->ownImage.height = own.height;
    p->ownSprite.image = &p->ownImage;
    object.sprite = &p->ownSprite;
  } else {
    p->ownCanvas.rect = ClipRect{0, 0, own.width, own.height};
    object.canvas = &p->ownCanvas;
  }
  return p;
}

constexpr int32_t kFails = INT32_MIN + 1;  // marks a row whose text must fail

struct AxisCase {
  const char* text;
  ParentKind parent;
  int32_t x;  // the result as an x text, or kFails
  int32_t y;  // the result as a y text, or kFails
  Own own = {};
};

void CheckAxisCases(const AxisCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const AxisCase& c = cases[i];
    for (PositionAxis axis : {PositionAxis::X, PositionAxis::Y}) {
      const bool isX = axis == PositionAxis::X;
      const int32_t expected = isX ? c.x : c.y;
      auto p = MakePlaced(c.parent, c.own);
      const int32_t preset = isX ? p->object.x : p->object.y;
      int32_t value = preset;
      const int ok = ParsePositionText(c.text, axis, &p->object,
                                       PositionReferenceRect(&p->parent), &value);
      SCOPED_TRACE(std::string("\"") + c.text + "\" as " + (isX ? "x" : "y") + ", parent " +
                   std::to_string(static_cast<int>(c.parent)));
      if (expected == kFails) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(value, preset);
      } else {
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(value, expected);
      }
    }
  }
}

TEST(PositionTest, NumbersAndRelativeForms) {
  const AxisCase cases[] = {
      // Plain numbers add to the preset: relative under a Group, absolute otherwise.
      {"-5", ParentKind::Screen, -5, -5},
      {"-5", ParentKind::Group, 95, 45},
      {"+7", ParentKind::Picture, 7, 7},
      {"1-2", ParentKind::Screen, 1, 1},  // a number text read up to the second sign
      {"-", ParentKind::Group, 100, 50},
      {"99999999999999999999", ParentKind::Group, INT32_MAX, INT32_MAX},
      {"-99999999999999999999", ParentKind::Screen, INT32_MIN, INT32_MIN},
      {"2147483647", ParentKind::Group, INT32_MAX, INT32_MAX},
      // "@" and a number: the parent's own position, Group or not.
      {"@5", ParentKind::Screen, 35, 25},
      {"@5", ParentKind::Group, 105, 55},
      {"@-5", ParentKind::Picture, 95, 45},
      {"@1-2", ParentKind::Screen, 31, 21},
      {"@-99999999999", ParentKind::Group, INT32_MIN + 100, INT32_MIN + 50},  // saturated, then added
      // "P" adds pixels to the preset, "%" a share of the screen, in any case.
      {"@5P", ParentKind::Screen, 5, 5},
      {"@5p", ParentKind::Group, 105, 55},
      {"@-5P", ParentKind::Picture, -5, -5},
      {"@P", ParentKind::Group, 100, 50},
      {"@10PX", ParentKind::Screen, 10, 10},  // what follows the suffix is not looked at
      {"@10%", ParentKind::Screen, 80, 60},
      {"@10%", ParentKind::Group, 180, 110},
      {"@33%", ParentKind::Screen, 264, 198},
      {"@29%", ParentKind::Screen, 231, 174},  // 231.99999999999997 truncated
      {"@-10%", ParentKind::Screen, -80, -60},
      {"@99999999999%", ParentKind::Group, INT32_MAX, INT32_MAX},
      {"@-3000000000%", ParentKind::Screen, INT32_MIN, INT32_MIN},
      // No suffix: the position stays (other characters: ScansEndOnEveryCharacter).
      {"@", ParentKind::Group, 100, 50},
  };
  CheckAxisCases(cases, std::size(cases));
}

TEST(PositionTest, ScreenCentredForms) {
  const Own noSprite{120, 80, false};
  const AxisCase cases[] = {
      // The own sprite is 40 x 30: the centre is 400 - 20 and 300 - 15.
      {"#0P", ParentKind::Screen, 380, 285},
      {"#0%", ParentKind::Group, 380, 285},
      {"#10%", ParentKind::Picture, 460, 345},
      {"#-10p", ParentKind::Screen, 370, 275},
      {"#99999999999P", ParentKind::Screen, INT32_MAX, INT32_MAX},
      {"#12", ParentKind::Group, 100, 50},  // no suffix: unchanged
      {"#", ParentKind::Screen, 0, 0},
      // Without a sprite every '#' form fails, even one that would change nothing.
      {"#0P", ParentKind::Screen, kFails, kFails, noSprite},
      {"#", ParentKind::Group, kFails, kFails, noSprite},
  };
  CheckAxisCases(cases, std::size(cases));
}

TEST(PositionTest, PlacementWords) {
  const Own wide101{101, 31, true};
  const Own wide100{100, 30, true};
  const Own noSprite{120, 80, false};
  const AxisCase cases[] = {
      // On the screen whatever the parent; an odd size halves rounding down.
      {"CENTER", ParentKind::Picture, 380, kFails},
      {"MIDDLE", ParentKind::Picture, kFails, 285},
      {"CENTER", ParentKind::Screen, 350, kFails, wide101},
      {"CENTER", ParentKind::Screen, 350, kFails, wide100},
      {"MIDDLE", ParentKind::Screen, kFails, 285, wide101},
      {"MIDDLE", ParentKind::Group, kFails, 260, noSprite},  // the own canvas's size
      {"center", ParentKind::Screen, 380, kFails},
      {"Center", ParentKind::Screen, 380, kFails},
      {"mIdDlE", ParentKind::Screen, kFails, 285},
      {"CENTER 5", ParentKind::Screen, 380, kFails},
      {"CENTER\tmore text", ParentKind::Screen, 380, kFails},
      {"CENTERX", ParentKind::Screen, kFails, kFails},
      {"CENTER\x81\x40", ParentKind::Screen, kFails, kFails},  // a full-width space ends nothing
      {" CENTER", ParentKind::Screen, kFails, kFails},
      {"", ParentKind::Screen, kFails, kFails},
      // Against a parent sprite at (100, 50), 200 x 100, for a 40 x 30 object.
      {"INLEFT", ParentKind::Picture, 100, kFails},
      {"INRIGHT", ParentKind::Picture, 260, kFails},
      {"ONLEFT", ParentKind::Picture, 80, kFails},
      {"ONRIGHT", ParentKind::Picture, 280, kFails},
      {"OUTLEFT", ParentKind::Picture, 60, kFails},
      {"OUTRIGHT", ParentKind::Picture, 300, kFails},
      {"INTOP", ParentKind::Picture, kFails, 50},
      {"INBOTTOM", ParentKind::Picture, kFails, 120},
      {"ONTOP", ParentKind::Picture, kFails, 35},
      {"ONBOTTOM", ParentKind::Picture, kFails, 135},
      {"OUTTOP", ParentKind::Picture, kFails, 20},
      {"OUTBOTTOM", ParentKind::Picture, kFails, 150},
      {"INHERIT", ParentKind::Picture, 180, 85},
      {"inright", ParentKind::Picture, 260, kFails},
      // A Group without a sprite: its canvas rectangle (10, 20, 300, 200); INHERIT starts
      // from the parent's own position instead.
      {"INLEFT", ParentKind::Group, 10, kFails},
      {"OUTRIGHT", ParentKind::Group, 310, kFails},
      {"ONBOTTOM", ParentKind::Group, kFails, 205},
      {"INHERIT", ParentKind::Group, 230, 135},
      // Neither: the 800 x 600 screen.
      {"INRIGHT", ParentKind::Screen, 760, kFails},
      {"OUTBOTTOM", ParentKind::Screen, kFails, 600},
      {"INHERIT", ParentKind::Screen, 410, 305},
      {"OUTLEFT", ParentKind::Screen, -120, kFails, noSprite},
  };
  CheckAxisCases(cases, std::size(cases));
}

TEST(PositionTest, ParsePositionWritesBothAxesThenTheOrigin) {
  auto group = MakePlaced(ParentKind::Group);
  EXPECT_EQ(ParsePosition("-5", "@10%", &group->object), 1);
  EXPECT_EQ(group->object.x, 95);
  EXPECT_EQ(group->object.y, 110);
  EXPECT_EQ(group->object.parentOrigin[0], 100);
  EXPECT_EQ(group->object.parentOrigin[1], 50);
  EXPECT_EQ(group->object.z, 9);

  auto plain = MakePlaced(ParentKind::Picture);
  plain->object.parentOrigin[0] = plain->object.parentOrigin[1] = 77;
  EXPECT_EQ(ParsePosition("INRIGHT", "OUTBOTTOM", &plain->object), 1);
  EXPECT_EQ(plain->object.x, 260);
  EXPECT_EQ(plain->object.y, 150);
  EXPECT_EQ(plain->object.parentOrigin[0], 0);
  EXPECT_EQ(plain->object.parentOrigin[1], 0);
}

TEST(PositionTest, FailuresAndWhatTheyLeave) {
  const std::string longest(511, '1');
  const std::string tooLong(512, '1');
  const std::string longWord = "MIDDLE " + std::string(504, 'x');  // 511 bytes

  auto p = MakePlaced(ParentKind::Group);
  SceneObject& o = p->object;
  o.parentOrigin[0] = o.parentOrigin[1] = 77;
  auto unchanged = [&] { return o.x == 100 && o.y == 50 && o.parentOrigin[0] == 77; };

  EXPECT_EQ(ParsePosition(nullptr, "0", &o), 0);
  EXPECT_EQ(ParsePosition("0", nullptr, &o), 0);
  EXPECT_EQ(ParsePosition("0", "0", nullptr), 0);
  EXPECT_EQ(ParsePosition("5", tooLong.c_str(), &o), 0);  // refused before x is touched
  EXPECT_EQ(ParsePosition(tooLong.c_str(), "5", &o), 0);
  EXPECT_EQ(ParsePosition("MIDDLE", "5", &o), 0);          // an x that fails
  EXPECT_TRUE(unchanged());
  o.parent = nullptr;
  EXPECT_EQ(ParsePosition("5", "5", &o), 0);               // no parent
  EXPECT_TRUE(unchanged());
  o.parent = &p->parent;

  // A y that fails keeps the x and writes no origin.
  EXPECT_EQ(ParsePosition("5", "CENTER", &o), 0);
  EXPECT_EQ(o.x, 105);
  EXPECT_EQ(o.y, 50);
  EXPECT_EQ(o.parentOrigin[0], 77);

  auto q = MakePlaced(ParentKind::Screen);
  EXPECT_EQ(ParsePosition(longest.c_str(), longWord.c_str(), &q->object), 1);
  EXPECT_EQ(q->object.x, INT32_MAX);
  EXPECT_EQ(q->object.y, 285);
}

// The scan of an "@" or "#" form once looped for ever on a character it neither passed nor
// stopped at. Such a character ends the scan as finding no suffix: the text is accepted and
// the preset stays. Run in a child so that a regression fails instead of hanging the suite.
TEST(PositionTest, ScansEndOnEveryCharacter) {
  const ChildRun run = RunInChild(
      [] {
        bool good = true;
        for (ParentKind kind : {ParentKind::Screen, ParentKind::Group}) {
          for (const char* text : {"@10 ", "@10 P", "@ABC", "@1 2%", "#10 ", "#X%", "@\t"}) {
            auto p = MakePlaced(kind);
            const int32_t x = p->object.x, y = p->object.y;
            good = good && ParsePosition(text, text, &p->object) == 1 && p->object.x == x &&
                   p->object.y == y;
          }
        }
        return good;
      },
      10);
  EXPECT_TRUE(run.finished) << "the scan did not end";
  EXPECT_TRUE(run.passed);
}

// With the tree's own nodes: the preset comes from node initialisation.
class PositionTreeTest : public SceneFixture {};

TEST_F(PositionTreeTest, PresetsFromTheTree) {
  SceneLockScope scene;
  SceneObject* group = CreateObjectNode(kNamespace, "g");
  ASSERT_NE(group, nullptr);
  group->x = 100;
  group->y = 50;
  SceneObject* child = CreateObjectNode(kNamespace, "g/c");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ParsePosition("-5", "@5P", child), 1);
  EXPECT_EQ(child->x, 95);
  EXPECT_EQ(child->y, 55);
  EXPECT_EQ(child->parentOrigin[0], 100);
  EXPECT_EQ(child->parentOrigin[1], 50);

  // Under the namespace's root, which is no Group: absolute, the screen as reference.
  SceneObject* top = CreateObjectNode(kNamespace, "t");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(ParsePosition("-5", "INHERIT", top), 1);
  EXPECT_EQ(top->x, -5);
  EXPECT_EQ(top->y, 300);  // no sprite, the root's canvas has no size of its own
  EXPECT_EQ(top->parentOrigin[0], 0);
}

}  // namespace
