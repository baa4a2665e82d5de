/*
 * Checks the variable store: two separate tables chosen by the first character of a name, lookups
 * that may create entries, arrays written as "name/index", tags, image marks and the system
 * variables set at startup. Lookup tests call the store directly and inspect the returned entry.
 * Startup tests first install sources and a loader, then call InitVariables and compare both the
 * "#" table and gSystem, since a value has to arrive in each. The store and its hooks are global,
 * so the fixture clears them before and after every test.
 */
#include "script/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "script/expression.h"

namespace {

class VariableStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Startup values are also kept in gSystem, so a leftover from an earlier test could make a
    // check pass by accident.
    ResetSystemBlock();
    SetSystemVariableSources({});
    SetGlobalValueLoader(nullptr);
    ASSERT_EQ(ClearGlobalVariables(), 1);
    ASSERT_EQ(ClearLocalVariables(), 1);
  }
  void TearDown() override {
    // InstallExpressionEvaluator sets this resolver. Left in place, it would rewrite bracketed
    // names in later tests too.
    SetArrayNameResolver(nullptr);
    SetSystemVariableSources({});
    SetGlobalValueLoader(nullptr);
    ClearGlobalVariables();
    ClearLocalVariables();
  }

  // The callback returns 1 to keep the walk going, so the number of visited entries is the number
  // in use.
  static size_t UsedCount(char sigil) { return WalkVariables(sigil, [](VariableEntry*, void*) { return 1; }, nullptr); }
};

TEST_F(VariableStore, FindOrCreateTwiceGivesOneEntry) {
  VariableEntry* a = FindOrCreateVariable("#a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(FindOrCreateVariable("#a"), a);
  EXPECT_EQ(a->kind, VariableUnassigned);
  EXPECT_EQ(a->used, 1u);
  EXPECT_EQ(a->nameHash, StringByteSum("#a"));
  EXPECT_STREQ(a->name, "#a");
  EXPECT_EQ(FindVariable("#a"), a);
  // Same byte sum, different name: a separate entry.
  VariableEntry* b = FindOrCreateVariable("#b");
  VariableEntry* ba = FindOrCreateVariable("#ab");
  // Both names add up to 35 + 97 + 98 = 230, so only a comparison of the names themselves can tell
  // them apart after the hash matches.
  VariableEntry* ab = FindOrCreateVariable("#ba");
  EXPECT_NE(ab, ba);
  EXPECT_NE(b, a);
  // The "$" table is a different one.
  VariableEntry* local = FindOrCreateVariable("$a");
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local, a);
  // "#a", "#b", "#ab" and "#ba"; the repeated lookups of "#a" added nothing.
  EXPECT_EQ(UsedCount('#'), 4u);
  EXPECT_EQ(UsedCount('$'), 1u);
}

TEST_F(VariableStore, RefusedNames) {
  const std::string longest = "$" + std::string(126, 'n');  // 127 bytes: fits with its NUL
  const std::string tooLong = longest + "n";
  // The base alone is 126 bytes and would fit; it is the "/1" that leaves no room for the NUL.
  const std::string grownElement = tooLong.substr(0, 126) + "/1";  // 128 bytes after the subscript
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"null", nullptr, false},         {"empty", "", false},
      {"no sigil", "abc", false},       {"other sigil", "%x", false},
      {"127 bytes", longest.c_str(), true},
      {"128 bytes", tooLong.c_str(), false},
      {"element grown past the field", grownElement.c_str(), false},
      {"sigil alone", "#", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindOrCreateVariable(c.text) != nullptr, c.accepted);
  }
  EXPECT_EQ(FindVariable(""), nullptr) << "an empty name never matches a zeroed entry";
  EXPECT_EQ(FindVariable(nullptr), nullptr);
  EXPECT_EQ(FindVariable(tooLong.c_str()), nullptr);
}

// FindVariable is not a pure read: a missing plain name gives null and leaves the table as it was,
// while a missing element is created along with its base. Code that only wants to test for an
// element changes the table by asking.
TEST_F(VariableStore, FindVariableCreatesOnlyElements) {
  EXPECT_EQ(FindVariable("$x"), nullptr);
  EXPECT_EQ(UsedCount('$'), 0u);
  // An element lookup creates the element and, first, its base.
  VariableEntry* element = FindVariable("$x/2");
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->name, "$x/2");
  ASSERT_NE(FindVariable("$x"), nullptr);
  EXPECT_EQ(element->kind, VariableUnassigned);

  ASSERT_EQ(SetVariableText("$t", "abc"), 1);
  VariableEntry* textElement = FindOrCreateVariable("$t/0/1");
  ASSERT_NE(textElement, nullptr);
  EXPECT_EQ(textElement->kind, VariableText) << "an element takes its base's kind";
  // Only the kind is inherited; the base's "abc" is not copied.
  EXPECT_EQ(textElement->text[0], '\0');
  ASSERT_EQ(SetVariableNumber("$n", 4), 1);
  EXPECT_EQ(FindVariable("$n/1")->kind, VariableNumber);
}

// With the evaluator installed, a name such as "$x[2]" becomes "$x/2" before the search, and both
// lookup functions do this. The length limit therefore applies to the rewritten name, and the hash
// is taken from it.
TEST_F(VariableStore, LookupsRewriteSubscriptsFirst) {
  InstallExpressionEvaluator();
  ASSERT_EQ(SetVariableNumber("$x", 1), 1);
  ASSERT_EQ(SetVariableText("#a", "t"), 1);
  ASSERT_EQ(SetVariableNumber("$i", 3), 1);
  VariableEntry* tagged = FindOrCreateVariable("$m/4");
  ASSERT_NE(tagged, nullptr);
  std::strcpy(tagged->tag, "key");
  // A tag written by hand needs its hash as well, or the lookup by tag would miss it.
  tagged->tagHash = StringByteSum("key");
  // Leaves seven bytes before the limit of 127. "/1234" brings the name to 125 and fits;
  // "/12345678" brings it to 129 and is refused.
  const std::string base = "$" + std::string(119, 'n');  // 120 bytes
  struct Case {
    const char* label;
    std::string name;
    bool create;             // FindOrCreateVariable, else FindVariable
    std::string resolved;    // the entry's name, or "" for none
    uint8_t kind;
  };
  const Case cases[] = {
      {"element of a number", "$x[2]", false, "$x/2", VariableNumber},
      {"element of a missing base", "$y[0]", false, "$y/0", VariableUnassigned},
      {"two subscripts of a text", "#a[1][2]", true, "#a/1/2", VariableText},
      {"subscript read from a variable", "$x[$i]", true, "$x/3", VariableNumber},
      {"tag", "$m[key]", false, "$m/4", VariableUnassigned},
      {"fits after the rewrite", base + "[1234]", true, base + "/1234", VariableUnassigned},
      {"outgrows the name field", base + "[12345678]", true, "", VariableUnassigned},
      {"negative subscript: the name as given", "$x[-1]", true, "$x[-1]", VariableUnassigned},
      {"no such plain name", "$x[-1]b", false, "", VariableUnassigned},
  };
  // The cases share one table and run in order, so entries made by earlier cases are still there
  // for later ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VariableEntry* e = c.create ? FindOrCreateVariable(c.name.c_str()) : FindVariable(c.name.c_str());
    if (c.resolved.empty()) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.resolved);
    EXPECT_EQ(e->nameHash, StringByteSum(c.resolved.c_str()));
    // The name "$x[-1]" stays as given and is therefore no element of "$x": it is unassigned
    // although "$x" is a number.
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(FindVariable(c.name.c_str()), e) << "found again under the same name";
  }
  EXPECT_NE(FindVariable("$y"), nullptr) << "the base was created with its element";

  ASSERT_EQ(SetVariableNumber("$x/2/0", 5), 1);
  ASSERT_EQ(SetVariableNumber("$x/2/1", 6), 1);
  // The argument is rewritten too, so this counts the elements of "$x/2", which are "$x/2/0" and
  // "$x/2/1".
  EXPECT_EQ(CountArrayElements("$x[2]"), 2);
  // The first argument is a leading part of the entry's name and goes through the same rewrite:
  // "$m[4]" becomes "$m/4", which matches, while "$m/5" does not.
  EXPECT_EQ(FindVariableByTag("$m[4]", "key"), tagged);
  EXPECT_EQ(FindVariableByTag("$m[5]", "key"), nullptr);

  // Without the evaluator the names are taken as they stand.
  SetArrayNameResolver(nullptr);
  VariableEntry* literal = FindOrCreateVariable("$z[1]");
  ASSERT_NE(literal, nullptr);
  EXPECT_STREQ(literal->name, "$z[1]");
}

// The count covers direct elements that have a value. If there are none, the result is 1 when the
// plain variable exists and 0 when it does not, so 1 can mean either a single element or no array
// at all.
TEST_F(VariableStore, CountArrayElements) {
  EXPECT_EQ(CountArrayElements("$x"), 0) << "neither elements nor the plain variable";
  ASSERT_EQ(SetVariableNumber("$x", 1), 1);
  EXPECT_EQ(CountArrayElements("$x"), 1) << "a plain variable counts as one";

  ASSERT_EQ(SetVariableText("$x/0", "a"), 1);
  ASSERT_EQ(SetVariableNumber("$x/1", 0), 1);  // number 0 but kind 2: counts
  ASSERT_EQ(SetVariableNumber("$x/1/0", 5), 1);  // element of an element: does not count
  FindOrCreateVariable("$xy/0");  // other array with the same leading bytes
  // "$x/0" and "$x/1" count. "$x/1/0" lies one level deeper, and "$xy/0" belongs to "$xy" because
  // the slash must follow the name directly.
  EXPECT_EQ(CountArrayElements("$x"), 2);

  // An element without a value does not count. "$u" is unassigned, so its elements are too.
  FindOrCreateVariable("$u/0");
  EXPECT_EQ(CountArrayElements("$u"), 1) << "no valued element, but $u exists";
  EXPECT_EQ(CountArrayElements(""), 0);
}

TEST_F(VariableStore, FullTableRefusesTheNextName) {
  char name[32];
  // Stops one entry short of the capacity to leave exactly one free slot.
  for (size_t i = 0; i + 1 < kGlobalVariableCount; ++i) {
    std::snprintf(name, sizeof name, "#v%zu", i);
    ASSERT_NE(FindOrCreateVariable(name), nullptr) << name;
  }
  // One slot left: an element whose base is missing takes it for the base and is refused.
  EXPECT_EQ(FindOrCreateVariable("#arr/1"), nullptr);
  EXPECT_NE(FindVariable("#arr"), nullptr);
  // The failed call still used up the last slot: the base stays in the table although its element
  // was refused.
  EXPECT_EQ(UsedCount('#'), kGlobalVariableCount);
  EXPECT_EQ(FindOrCreateVariable("#one_more"), nullptr);
  EXPECT_NE(FindOrCreateVariable("#v0"), nullptr) << "existing names are still found";
  EXPECT_NE(FindOrCreateVariable("$local"), nullptr) << "the other table is unaffected";
  EXPECT_EQ(ClearGlobalVariables(), 1);
  EXPECT_EQ(UsedCount('#'), 0u);
  EXPECT_EQ(FindVariable("#v0"), nullptr);
  EXPECT_NE(FindVariable("$local"), nullptr);
  // A null table is refused, not taken as an empty one.
  EXPECT_EQ(ClearVariableEntries(nullptr, 4), 0);
}

TEST_F(VariableStore, FindVariableByTag) {
  VariableEntry* e0 = FindOrCreateVariable("$m/0");
  VariableEntry* e1 = FindOrCreateVariable("$m/1");
  VariableEntry* other = FindOrCreateVariable("$n/0");
  auto tagIt = [](VariableEntry* e, const char* tag) {
    std::strcpy(e->tag, tag);
    e->tagHash = StringByteSum(tag);
  };
  tagIt(other, "key");
  // Both tags sum to 329, and this entry comes first in the table. A search that trusted the sum
  // alone would return e0 instead of e1.
  tagIt(e0, "yek");  // same byte sum as "key"
  tagIt(e1, "key");
  EXPECT_EQ(FindVariableByTag("$m/", "key"), e1);
  // The same tag may appear in several arrays; the name prefix decides which one is found.
  EXPECT_EQ(FindVariableByTag("$n/", "key"), other);
  EXPECT_EQ(FindVariableByTag("$m/", "nokey"), nullptr);
  EXPECT_EQ(FindVariableByTag("$m/", ""), nullptr);
  EXPECT_EQ(FindVariableByTag("#m/", "key"), nullptr);
}

// Takes the part after the last "/", drops the extension and sets "#" plus that base to 1 if it
// starts with a known lower-case prefix. The result does not tell whether anything was marked:
// "sys/button.png" returns 1 and marks nothing, while 0 stands for null, too short a name or an
// empty base.
TEST_F(VariableStore, MarkImageSeen) {
  struct Case {
    const char* name;
    const char* image;
    int result;
    const char* marked;  // variable set to 1, or null
  };
  const Case cases[] = {
      {"upper-case extension", "bg/bg01.PNG", 1, "#bg01"},
      {"no extension loses its last byte", "ev/ev01", 1, "#ev0"},
      {"no folder", "ev.jpg", 1, "#ev"},
      {"obj and img", "x/obj_12.bmp", 1, "#obj_12"},
      {"backslash does not separate", "img\\a.png", 1, nullptr},
      {"two-byte characters", "cg/ev\x82\xA0.jpg", 1, "#ev\x82\xA0"},
      {"other base", "sys/button.png", 1, nullptr},
      {"upper-case prefix", "cg/EV01.png", 1, nullptr},
      {"too short", "a.png", 0, nullptr},
      {"empty base", "images/.png", 0, nullptr},
      {"null", nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks from earlier cases stay in the table, so an unmarked name is recognised by an
    // unchanged count, not by a count of zero.
    const size_t before = UsedCount('#');
    EXPECT_EQ(MarkImageSeen(c.image), c.result);
    if (c.marked) {
      VariableEntry* e = FindVariable(c.marked);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, VariableNumber);
      EXPECT_EQ(e->number, 1.0);
    } else {
      EXPECT_EQ(UsedCount('#'), before);
    }
  }
  // "img\a.png" has the base "img\a"; treating the backslash as a cut would have left this entry
  // behind.
  EXPECT_EQ(FindVariable("#img"), nullptr);
}

TEST_F(VariableStore, MarkImageSeenNeverEvaluatesTheName) {
  // Names that would be expressions: nothing but a plain word base is ever marked.
  const char* crafted[] = {"cg/ev1=0,#SYSTEM_play_speed=12.png", "cg/ev$a=5.jpg",
                           "ev01+#x.png", "bg(1).png", "cg/ev 1.png"};
  for (const char* name : crafted) {
    EXPECT_EQ(MarkImageSeen(name), 1) << name;
  }
  // Zero entries shows both that no mark was set and that the assignment to "#SYSTEM_play_speed"
  // inside the first name was not carried out.
  EXPECT_EQ(UsedCount('#'), 0u);

  // "=TRUE" on an existing text variable: the text goes, the number 1 stays.
  ASSERT_EQ(SetVariableText("#ev9", "seen?"), 1);
  EXPECT_EQ(MarkImageSeen("cg/ev9.png"), 1);
  VariableEntry* e = FindVariable("#ev9");
  EXPECT_EQ(e->kind, VariableNumber);
  EXPECT_EQ(e->number, 1.0);
  EXPECT_STREQ(e->text, "");
}

TEST_F(VariableStore, HelpersAndWalk) {
  EXPECT_EQ(GetVariableNumber("$missing", -1), -1);
  char text[8] = "junk";
  EXPECT_EQ(GetVariableText("$missing", text, sizeof text), 0);
  // The buffer is emptied even when the variable is missing, so a caller that ignores the result
  // does not see its old content.
  EXPECT_STREQ(text, "");
  EXPECT_EQ(VariableExists("$missing"), 0);

  ASSERT_EQ(SetVariableNumber("$n", 2.5), 1);
  EXPECT_EQ(GetVariableNumber("$n", 0), 2.5);
  ASSERT_EQ(SetVariableText("$s", std::string(2000, 'y').c_str()), 1);
  // Longer text is cut without an error, leaving one byte for the NUL. The reader does the same
  // with its own buffer: eight bytes give seven characters.
  EXPECT_EQ(std::strlen(FindVariable("$s")->text), kVariableTextSize - 1);
  EXPECT_EQ(GetVariableText("$s", text, sizeof text), 1);
  EXPECT_STREQ(text, "yyyyyyy");
  EXPECT_EQ(SetVariableNumber("bad", 1), 0);
  EXPECT_EQ(SetVariableText("", "x"), 0);

  std::string order;
  const size_t visited = WalkVariables(
      '$',
      [](VariableEntry* entry, void* context) {
        *static_cast<std::string*>(context) += entry->name;
        return 0;  // stop after the first
      },
      &order);
  // The entry at which the callback stops is still counted. It is "$n" because entries are visited
  // in the order they were created, and the lookups of "$missing" created none.
  EXPECT_EQ(visited, 1u);
  EXPECT_EQ(order, "$n");
  EXPECT_EQ(WalkVariables('x', [](VariableEntry*, void*) { return 1; }, nullptr), 0u);
}

TEST_F(VariableStore, MaxTextureSize) {
  struct Case {
    uint32_t width, memory, size;
  };
  // The result follows the tighter of two limits, the width and the memory. Memory allows 512 from
  // 7, 1024 from 25 and 2048 from 97; with less, the size is 256. So 512 with 6 gives 256, and 256
  // with 1000 stays at 256 because of the width. A width of 128 still gives 256.
  const Case cases[] = {{128, 0, 256},     {256, 1000, 256},  {512, 6, 256},   {512, 7, 512},
                        {1024, 24, 512},   {1024, 25, 1024},  {2048, 96, 1024}, {8192, 97, 2048}};
  for (const Case& c : cases) {
    EXPECT_EQ(MaxTextureSizeFor(c.width, c.memory), c.size) << c.width << " " << c.memory;
  }
}

TEST_F(VariableStore, FirstStartCreatesTheSystemDefaults) {
  std::strcpy(gSystem.SysInfoOs, "Linux test");
  std::strcpy(gSystem.SysInfoDirectX, "DirectX 9.0c");
  SystemVariableSources sources{};
  sources.saveFolder = [] { return "/tmp/save"; };
  sources.maxTextureWidth = [] { return 1024u; };
  // 10 is enough for 512 but below the 25 needed for 1024, so the expected
  // "#SYSTEM_max_texture_size" is 512 despite the width of 1024.
  sources.freeVideoMemoryMiB = [] { return 10u; };
  SetSystemVariableSources(sources);
  ASSERT_EQ(InitVariables(), 1);

  struct Number {
    const char* name;
    double value;
  };
  const Number numbers[] = {
      {"#SYSTEM_text_speed", 500},           {"#SYSTEM_keep_skip", 0},
      {"#SYSTEM_skip_absolute", 0},          {"#SYSTEM_play_speed", 3},
      {"#SYSTEM_auto_wait_per_character", 100}, {"#SYSTEM_auto_text_break_voice", 0},
      {"#SYSTEM_click_break_voice", 0},      {"#SYSTEM_max_texture_size", 512},
      {"#SYSTEM_save_thumbnail_width", 100}, {"#SYSTEM_save_thumbnail_height", 75},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.name);
    VariableEntry* e = FindVariable(n.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, VariableNumber);
    EXPECT_EQ(e->number, n.value);
  }
  struct Text {
    const char* name;
    const char* value;
  };
  const Text texts[] = {{"#SYSTEM_save_path", "/tmp/save"},
                        {"#SYSTEM_information_os", "Linux test"},
                        {"#SYSTEM_information_cpu", ""},
                        {"#SYSTEM_information_directx", "DirectX 9.0c"},
                        {"#SYSTEM_version", "1.00"}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    VariableEntry* e = FindVariable(t.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, VariableText);
    EXPECT_STREQ(e->text, t.value);
  }
  EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 3u);
}

// Stands in for the common value file: the values a player left last time.
int StoredValues() {
  SetVariableNumber("#SYSTEM_play_speed", 5);
  SetVariableNumber("#SYSTEM_text_speed", 250);
  // 1.9 and, below, 79.6 tell truncation from rounding: the first must arrive as 1, the second as
  // 80.
  SetVariableNumber("#SYSTEM_keep_skip", 1.9);
  SetVariableNumber("#SYSTEM_auto_wait_per_character", 79.6);
  // A negative width is not usable and must be replaced by the default 100, not clamped to the
  // nearest limit.
  SetVariableNumber("#SYSTEM_save_thumbnail_width", -3);
  SetVariableNumber("#SYSTEM_save_thumbnail_height", 90);
  SetVariableText("#SYSTEM_version", "0.1");
  SetVariableNumber("#kept_flag", 1);
  return 1;
}

TEST_F(VariableStore, KeptVariablesAreAppliedAtTheNextStart) {
  ASSERT_EQ(SetVariableNumber("#stale", 1), 1);
  ASSERT_EQ(SetVariableNumber("$play_through", 7), 1);
  gSystem.SaveThumbnailHeight.store(90);  // the applier did this while reading the file
  SetGlobalValueLoader(StoredValues);
  // The order matters: the table is cleared, the loader fills it, and only then are missing or
  // unusable values replaced by defaults. Clearing after loading would lose "#kept_flag".
  ASSERT_EQ(InitVariables(), 1);

  EXPECT_EQ(FindVariable("#stale"), nullptr) << "the \"#\" table is cleared first";
  EXPECT_NE(FindVariable("#kept_flag"), nullptr);
  EXPECT_EQ(GetVariableNumber("$play_through", 0), 7) << "the \"$\" table is not touched";
  EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 5u);
  // The variable holds thousandths, gSystem the fraction: 250 / 1000 = 0.25.
  EXPECT_FLOAT_EQ(gSystem.TextSpeed.load(), 0.25f);
  EXPECT_EQ(gSystem.KeepSkip.load(), 1u) << "truncated";
  EXPECT_EQ(gSystem.AutoWaitPerCharacter.load(), 80u) << "rounded";
  EXPECT_EQ(GetVariableNumber("#SYSTEM_save_thumbnail_width", 0), 100);
  // The corrected width must reach gSystem as well as the variable, or the two would disagree.
  EXPECT_EQ(gSystem.SaveThumbnailWidth.load(), 100u);
  EXPECT_EQ(GetVariableNumber("#SYSTEM_save_thumbnail_height", 0), 90);
  EXPECT_EQ(gSystem.SaveThumbnailHeight.load(), 90u);
  char version[8];
  GetVariableText("#SYSTEM_version", version, sizeof version);
  EXPECT_STREQ(version, "1.00") << "set variables are written every time";
}

TEST_F(VariableStore, PlaySpeedIsClampedAndWrittenBack) {
  SetGlobalValueLoader([] { return SetVariableNumber("#SYSTEM_play_speed", 20); });
  ASSERT_EQ(InitVariables(), 1);
  EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 12u);
  // The clamped index also replaces the 20 in the table, so a later save would store 12.
  EXPECT_EQ(GetVariableNumber("#SYSTEM_play_speed", 0), 12);

  // With an installed SetPlaySpeed the store calls it with the truncated value.
  static int32_t seen = 0;
  SystemVariableSources sources{};
  sources.setPlaySpeed = [](int32_t index) { seen = index; };
  SetSystemVariableSources(sources);
  SetGlobalValueLoader([] { return SetVariableNumber("#SYSTEM_play_speed", 4.7); });
  ASSERT_EQ(InitVariables(), 1);
  EXPECT_EQ(seen, 4);
}

TEST_F(VariableStore, SavingDisabledSkipsTheCommonValueFile) {
  gSystem.SaveEnabled.store(0);
  SetGlobalValueLoader(StoredValues);
  ASSERT_EQ(InitVariables(), 1);
  // The loader is not called at all, so neither its flag nor its play speed of 5 arrives.
  // InitVariables still succeeds and the default 3 applies.
  EXPECT_EQ(FindVariable("#kept_flag"), nullptr);
  EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 3u);
}

}  // namespace
