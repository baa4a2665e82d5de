/*
 * Drives ParseTextTag with one tag at a time and checks what it leaves in a TextLayout: font,
 * waits, intervals, ruby glyphs, voices and the cursor. MarkupTest gives each test a layout with a
 * default font and routes voice opening to a fake that counts in gChannels. Parse stores the text,
 * points the layout's cursor at it, calls the parser and packs the return value and outputs into
 * an Outcome. The layout must be freed before the opened and destroyed counts are compared,
 * because it holds the channels of its voices until then.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/file_object.h"
#include "graphics/sprite.h"
#include "media/media_services.h"
#include "script/read_history.h"
#include "script/variables.h"
#include "tests/text/text_fixture.h"
#include "text/text_layout.h"
#include "text/text_markup.h"
#include "text/text_services.h"
#include "text/text_settings.h"

namespace {

// The voice channels the markup opens, on a counting stand-in: names containing "missing"
// cannot be opened.
struct ChannelCounts {
  int opened = 0;
  int destroyed = 0;
  // Every name handed to the opener, failed ones included, so an empty list proves that no open
  // was tried.
  std::vector<std::string> names;
};
ChannelCounts gChannels;

// Installed as the channel's destroy callback, so code that drops a voice ends up here. It takes
// the holder's address in order to null it, which leaves no pointer to the deleted channel in the
// holder.
void DestroyFakeChannel(SoundChannel** holder) {
  ++gChannels.destroyed;
  delete *holder;
  *holder = nullptr;
}

SoundChannel* OpenFakeChannel(const char* kind, const char* fileName) {
  EXPECT_STREQ(kind, "VOICE");
  // Recorded before the "missing" test: a refused name is listed but leaves opened unchanged, so
  // opened and destroyed still balance.
  gChannels.names.push_back(fileName);
  if (std::strstr(fileName, "missing")) return nullptr;
  ++gChannels.opened;
  auto* channel = new SoundChannel;
  channel->kind = SoundKind::Voice;
  channel->state = ChannelPrepared;
  channel->destroy = DestroyFakeChannel;
  return channel;
}

// What one call of ParseTextTag gave.
struct Outcome {
  uint32_t result = 0;
  size_t consumed = 0;  // bytes from the '<' to the cursor afterwards
  std::string value;
  // The tags checked here write 1 when opening and 0 when closing, so 7 tells "not written" from
  // both.
  uint32_t center = 7;  // 7: untouched
  uint32_t middle = 7;
};

class MarkupTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    // A global that one of the tests changes, so it is put back to 0 for the next.
    RubyRate = 0.0f;
    gChannels = ChannelCounts{};
    SetVoiceChannelOpener(OpenFakeChannel);
    NewLayout();
  }
  void TearDown() override {
    // Freeing comes first: voices still held by the layout give up their channels here, and the
    // comparison below has to count them.
    FreeTextLayout(&layout_);
    EXPECT_EQ(gChannels.opened, gChannels.destroyed) << "every voice channel is destroyed";
    SetVoiceChannelOpener(nullptr);
    FontFixture::TearDown();
  }

  // Replaces the layout with an empty one and gives it the default font. On the first call layout_
  // is still null. A failed ASSERT returns from this helper alone, and the calling test carries
  // on.
  void NewLayout() {
    FreeTextLayout(&layout_);
    layout_ = NewTextLayout();
    ASSERT_NE(layout_, nullptr);
    ASSERT_EQ(CreateDefaultFont(&layout_->font), 1);
  }

  // Parses the tag at the start of text (kept alive in the fixture).
  Outcome Parse(const std::string& text, uint32_t create = 1) {
    // The reference is taken after push_back, since a growing vector may move its strings. The
    // cursor set here is therefore good until the next Parse.
    texts_.push_back(text);
    std::string& held = texts_.back();
    layout_->cursor = held.data();
    // Zeroed so that a tag which writes no value reads back as an empty string.
    char value[kTagValueSize] = {};
    Outcome out;
    out.result = ParseTextTag(layout_, value, &out.center, &out.middle, create);
    out.consumed = size_t(layout_->cursor - held.data());
    out.value = value;
    return out;
  }

  TextLayout* layout_ = nullptr;
  std::vector<std::string> texts_;
};

using Check = std::function<void(const TextLayout&, const Outcome&)>;

// One row of the table. Its tags share one layout, so the earlier ones can set up a state for the
// last one to change, and create is passed with each of them.
struct TagCase {
  const char* name;
  std::vector<std::string> tags;  // parsed in order; the last one's outcome is checked
  uint32_t create;
  uint32_t result;
  size_t consumed;  // of the last tag; npos: the whole tag text
  // Null when the result and the consumed count are all there is to test.
  Check check;
};

constexpr size_t kAll = std::string::npos;

// The length covers what lies between "WAIT" and the closing bracket: '=' and three digits make 4
// bytes and blanks the rest, so 511 gives 507 blanks. A length below 4 would wrap around as
// size_t.
std::string LongWait(size_t textLength) {
  // "<WAIT" + textLength bytes + ">": '=' then blanks then "200".
  return "<WAIT=" + std::string(textLength - 4, ' ') + "200>";
}

}  // namespace

TEST_F(MarkupTest, TagTable) {
  SetVariableText("$markup_text", "Hello<K>");
  // VALUE gives this back as "12": the fraction is dropped, not rounded.
  SetVariableNumber("$markup_number", 12.7);
  const std::vector<TagCase> cases = {
      {"lower-case font acts as capitals", {"<font incolor=#FF0000 size=20>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.font.color, 0xFF0000u);
         EXPECT_EQ(l.font.logFont.height, 20);
       }},
      {"a malformed SIZE keeps the earlier INCOLOR", {"<FONT INCOLOR=#00FF00 SIZE=2x>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) {
         // Attributes take effect as they are read, left to right: the colour is already set when
         // "2x" fails, while the height stays at the default 16.
         EXPECT_EQ(l.font.color, 0x00FF00u);
         EXPECT_EQ(l.font.logFont.height, 16);
       }},
      {"FACE with spaces, quoted", {"<FONT FACE=\"Other Face\",OUTCOLOR=#0000FF>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_STREQ(l.font.logFont.faceName, "Other Face");
         // A comma separates attributes just as a blank does, and the quotes keep the blank inside
         // the face name.
         EXPECT_EQ(l.font.outlineColor, 0x0000FFu);
       }},
      {"an empty FACE is malformed", {"<FONT FACE=>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_STREQ(l.font.logFont.faceName, "Face"); }},
      {"closing FONT returns to the default font",
       {"<FONT SIZE=30 INCOLOR=#123456>", "<I>", "</FONT>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.font.logFont.height, 16);
         EXPECT_EQ(l.font.color, 0xFFFFFFu);
         EXPECT_EQ(l.font.logFont.italic, 0);
       }},
      {"italic on then off", {"<I>", "</I>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.font.logFont.italic, 0); }},
      {"underline and strikeout on", {"<U>", "<s>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.font.logFont.underline, 1);
         EXPECT_EQ(l.font.logFont.strikeOut, 1);
         // The styles are separate flags: turning on two leaves the third alone.
         EXPECT_EQ(l.font.logFont.italic, 0);
       }},
      {"K sets a line click wait", {"<K>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.clickWait[0], ClickWaitRequested);
         EXPECT_EQ(l.iconKind[0], uint32_t(WaitIconLine));
       }},
      {"closing K sets one too", {"</k>"}, 0, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         // create is 0 in this row and the wait is still set, so that argument does not hold back
         // click waits.
         EXPECT_EQ(l.clickWait[0], ClickWaitRequested);
         EXPECT_EQ(l.iconKind[0], uint32_t(WaitIconLine));
       }},
      {"a stray K> inside another tag still acts", {"<BACK>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.clickWait[0], ClickWaitRequested); }},
      {"an unrecognised tag does nothing", {"<HELLO WORLD>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome& o) {
         // The tag is still consumed with result 1; what is checked is that no wait, no PRE mode
         // and no center output came from it.
         EXPECT_EQ(l.clickWait[0], 0u);
         EXPECT_EQ(l.preMode, 0u);
         EXPECT_EQ(o.center, 7u);
       }},
      {"two WAITs add up", {"<WAIT=200>", "<WAIT = \"200\">"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 400); }},
      {"WAIT without a value does nothing", {"<WAIT>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 0); }},
      {"WAIT with a letter does nothing", {"<WAIT=2s>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 0); }},
      {"closing WAIT is malformed", {"</WAIT=100>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 0); }},
      {"INTERVAL sets the interval from the slot", {"<INTERVAL=50>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.intervalAt[0], 50);
         // The change is stored at the current slot alone. The -1 in the next slot stands for no
         // change, which keeps it apart from 0, the default interval.
         EXPECT_EQ(l.intervalAt[1], -1);
       }},
      {"INTERVAL=0 is the default interval", {"<INTERVAL=50>", "<INTERVAL=0>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.intervalAt[0], 0); }},
      {"closing INTERVAL equals INTERVAL=0", {"<INTERVAL=50>", "</INTERVAL>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.intervalAt[0], 0); }},
      {"SPAN sets a fixed pitch", {"<SPAN=12>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.spanPitch, 12); }},
      {"SPAN below 1 is glyph advance", {"<SPAN=12>", "<SPAN=-3>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.spanPitch, 0); }},
      {"closing SPAN is glyph advance", {"<SPAN=12>", "</SPAN>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.spanPitch, 0); }},
      {"PRE on", {"<PRE>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.preMode, 1u); }},
      {"PRE off", {"<PRE>", "</pre>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.preMode, 0u); }},
      {"CENTER", {"<CENTER>"}, 1, 1, kAll,
       [](const TextLayout&, const Outcome& o) {
         EXPECT_EQ(o.center, 1u);
         EXPECT_EQ(o.middle, 7u);
       }},
      {"closing CENTER and MIDDLE in one tag", {"</CENTER /MIDDLE>"}, 1, 1, kAll,
       [](const TextLayout&, const Outcome& o) {
         // One pair of angle brackets can carry both closings, each writing 0 to its own output.
         EXPECT_EQ(o.center, 0u);
         EXPECT_EQ(o.middle, 0u);
       }},
      // Ruby "かな" over three base characters.
      {"ruby with create 1", {"<RUBY=\"\x82\xa9\x82\xc8\">abc</RUBY>"}, 1, 1, 13,
       [](const TextLayout& l, const Outcome&) {
         // Consumed is 13: 7 bytes up to and including the opening quote, 4 bytes of ruby, then
         // the quote and the bracket. The base text and its closing tag stay for the caller,
         // though the base is already counted here.
         EXPECT_EQ(l.rubyFirst[0], 0);
         EXPECT_EQ(l.rubyCount[0], 2);
         EXPECT_EQ(l.rubyBaseCount[0], 3);
         // A double-byte character is kept as lead byte times 256 plus trail byte: 0x82 and 0xA9
         // give 0x82A9.
         EXPECT_EQ(l.rubyChars[0].code, 0x82A9u);
         EXPECT_EQ(l.rubyChars[1].code, 0x82C8u);
         EXPECT_NE(l.rubyChars[1].sprite, nullptr);
         EXPECT_EQ(l.rubyChars[0].cellHeight, 10);  // RubyRate 0: 10-pixel ruby
         // Two characters took entries 0 and 1; a null sprite means that entry 2 is still free.
         EXPECT_EQ(l.rubyChars[2].sprite, nullptr);
         // Making the 10-pixel glyphs must not leave the layout at their height, or the base text
         // would follow in the small size.
         EXPECT_EQ(l.font.logFont.height, 16);
       }},
      {"ruby with create 0", {"<ruby='\x82\xa9\x82\xc8'>abc</ruby>"}, 0, 1, 13,
       [](const TextLayout& l, const Outcome&) {
         // With create 0 no glyph is made, but the base is still counted.
         EXPECT_EQ(l.rubyCount[0], 0);
         EXPECT_EQ(l.rubyBaseCount[0], 3);
         EXPECT_EQ(l.rubyChars[0].sprite, nullptr);
       }},
      {"ruby base runs to the end without a closing tag", {"<RUBY=x>a<K>b"}, 1, 1, 8,
       [](const TextLayout& l, const Outcome&) {
         // The letters a, K and b and the two brackets make 5, and a consumed count of 8 leaves
         // all of them to be parsed later.
         EXPECT_EQ(l.rubyBaseCount[0], 5);  // markup counts as characters
         EXPECT_EQ(l.clickWait[0], 0u);     // the base text is not parsed here
       }},
      {"VALUE of a text variable keeps its markup", {"<VALUE NAME=$markup_text>"}, 1, 1, kAll,
       [](const TextLayout&, const Outcome& o) { EXPECT_EQ(o.value, "Hello<K>"); }},
      {"VALUE of 12.7", {"<VALUE NAME=\"$markup_number\">"}, 0, 1, kAll,
       [](const TextLayout&, const Outcome& o) { EXPECT_EQ(o.value, "12"); }},
      {"VALUE of a missing variable creates it", {"<VALUE NAME=$markup_missing>"}, 1, 1, kAll,
       [](const TextLayout&, const Outcome& o) {
         // A created variable starts at number 0, hence the text "0"; the lookup after it shows
         // that it really was added.
         EXPECT_EQ(o.value, "0");
         EXPECT_NE(FindVariable("$markup_missing"), nullptr);
       }},
      {"VALUE of a refused name is empty", {"<VALUE NAME=nosigil>"}, 1, 1, kAll,
       [](const TextLayout&, const Outcome& o) { EXPECT_EQ(o.value, ""); }},
      {"VOICE MODE=off records a voice not played",
       {"<VOICE NAME=\"Kaede Aoi\" CLASS=\"kaede\" MODE=\"off\" SRC=\"voice/k001\">"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         // Guards the dereferences below. The ASSERT returns from this lambda alone, so the loop
         // still frees the layout.
         ASSERT_NE(l.voices[0], nullptr);
         EXPECT_EQ(l.voices[0]->mode, 0u);
         EXPECT_EQ(VoiceName(*l.voices[0]), "Kaede Aoi");
         EXPECT_EQ(VoiceClassName(*l.voices[0]), "kaede");
         // MODE=off clears the mode but does not keep the channel from being opened.
         EXPECT_NE(l.voices[0]->channel, nullptr);
         EXPECT_EQ(l.hasVoices, 1u);
         EXPECT_EQ(gChannels.names, std::vector<std::string>{"voice/k001"});
       }},
      {"VOICE with another MODE plays", {"<VOICE MODE=offside,SRC=a>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         ASSERT_NE(l.voices[0], nullptr);
         // The whole word is compared: "offside" begins with "off" and still gives mode 1.
         EXPECT_EQ(l.voices[0]->mode, 1u);
       }},
      {"an unquoted voice name runs to the next comma", {"<VOICE CLASS=Aoi Kaede SRC=x,SRC=a>"},
       1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         ASSERT_NE(l.voices[0], nullptr);
         // Without quotes a blank does not end the name, so "SRC=x" becomes part of the class, and
         // the "SRC=a" after the comma is the source.
         EXPECT_EQ(VoiceClassName(*l.voices[0]), "Aoi Kaede SRC=x");
       }},
      {"VOICE without SRC records nothing", {"<VOICE NAME=a,MODE=off>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.voices[0], nullptr);
         EXPECT_EQ(l.hasVoices, 0u);
         // Without a source there is nothing to open, yet the tag is well formed and returns 1.
         EXPECT_TRUE(gChannels.names.empty());
       }},
      {"VOICE whose file is missing records nothing", {"<VOICE SRC=missing>"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.voices[0], nullptr); }},
      {"VOICE with create 0 opens nothing", {"<VOICE SRC=a>"}, 0, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.voices[0], nullptr);
         EXPECT_TRUE(gChannels.names.empty());
       }},
      {"a malformed VOICE after its SRC keeps no channel", {"<VOICE SRC=\"a\" CLASS>"}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) {
         EXPECT_EQ(l.voices[0], nullptr);
         EXPECT_EQ(gChannels.opened, 1);
         // The channel is opened once SRC is read, then CLASS without a value fails the tag. No
         // voice in the layout holds the channel, so it has to be destroyed during the parse.
         EXPECT_EQ(gChannels.destroyed, 1);
       }},
      {"a second SRC replaces the first", {"<VOICE SRC=\"a\" SRC=\"b\">"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) {
         ASSERT_NE(l.voices[0], nullptr);
         // Counted while the layout is alive, so this is the channel of "a"; that of "b" goes when
         // the layout is freed.
         EXPECT_EQ(gChannels.destroyed, 1);
       }},
      {"an unterminated tag ends the text", {"<K abc"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.clickWait[0], 0u); }},
      {"an unterminated value tag applies and ends the text", {"<WAIT=30"}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 30); }},
      {"a tag text of 511 bytes is read", {LongWait(511)}, 1, 1, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 200); }},
      {"a tag text of 512 bytes is refused", {LongWait(512)}, 1, 0, kAll,
       [](const TextLayout& l, const Outcome&) { EXPECT_EQ(l.extraWait[0], 0); }},
      {"the malformed cursor is one past the fault", {"<WAIT=x>rest"}, 1, 0, 8, nullptr},
      {"the text after the tag is left", {"<K>rest"}, 1, 1, 3, nullptr},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewLayout();
    // Reset after NewLayout, so whatever freeing the old layout destroys is not counted for this
    // row.
    gChannels = ChannelCounts{};
    Outcome out;
    // Each outcome overwrites the one before, which leaves the last tag's for the checks.
    for (const std::string& tag : c.tags) out = Parse(tag, c.create);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.consumed, c.consumed == kAll ? c.tags.back().size() : c.consumed);
    if (c.check) c.check(*layout_, out);
    // Freed while the trace is active, so a channel left over is reported under the name of its
    // row.
    FreeTextLayout(&layout_);
    EXPECT_EQ(gChannels.opened, gChannels.destroyed);
  }
  // The loop ends with the layout freed; this puts a live one back for TearDown.
  NewLayout();
}

TEST_F(MarkupTest, EffectsGoToTheCurrentSlotAndStayInsideTheLayout) {
  // Slot 5 instead of 0 tells the use of charIndex apart from a fixed first slot.
  layout_->charIndex = 5;
  Parse("<K>");
  Parse("<WAIT=10>");
  EXPECT_EQ(layout_->clickWait[5], ClickWaitRequested);
  EXPECT_EQ(layout_->extraWait[5], 10);
  EXPECT_EQ(layout_->clickWait[4], 0u);
  // Past the last slot nothing is written, and the tags are still consumed.
  layout_->charIndex = TextCapacity;
  EXPECT_EQ(Parse("<K>").result, 1u);
  EXPECT_EQ(Parse("<WAIT=10>").result, 1u);
  EXPECT_EQ(Parse("<RUBY=x>a</RUBY>").result, 1u);
  EXPECT_EQ(Parse("<VOICE SRC=a>").result, 1u);
  EXPECT_EQ(layout_->hasVoices, 0u);
  // The channel was opened but found no slot to hold it, so it was destroyed during the parse.
  EXPECT_EQ(gChannels.destroyed, 1);
}

TEST_F(MarkupTest, VoicesTakeTheNextFreeSlotAndAreDroppedWhenNoneIsLeft) {
  layout_->charIndex = 3;
  Parse("<VOICE SRC=a>");
  // Slot 3 is taken by the first voice, so this one moves on to slot 4 and takes charIndex with
  // it.
  Parse("<VOICE SRC=b>");
  ASSERT_NE(layout_->voices[3], nullptr);
  ASSERT_NE(layout_->voices[4], nullptr);
  EXPECT_EQ(layout_->charIndex, 4);

  // The last slot holds a voice: the next voice at it has nowhere to go.
  layout_->charIndex = TextCapacity - 1;
  Parse("<VOICE SRC=c>");
  ASSERT_NE(layout_->voices[TextCapacity - 1], nullptr);
  EXPECT_EQ(Parse("<VOICE SRC=d>").result, 1u);
  EXPECT_EQ(layout_->charIndex, TextCapacity - 1);
  // Voices a, b and c are still held by the layout, so the one destroyed channel is that of d.
  EXPECT_EQ(gChannels.opened, 4);
  EXPECT_EQ(gChannels.destroyed, 1) << "the channel of the dropped voice";
}

// A relative path, with or without the "file:" prefix, reaches the opener. A leading slash or
// double backslash, a drive letter and a ".." step do not, even when the step sits in the middle
// of the path or behind the prefix.
TEST_F(MarkupTest, VoiceFilesOnlyInsideTheGame) {
  const struct {
    const char* src;
    bool opened;
  } cases[] = {
      {"voice/a001", true},       {"file:voice/a001", true}, {"/etc/passwd", false},
      {"\\\\server\\x", false},   {"../outside", false},    {"voice/../../outside", false},
      {"voice\\..\\..\\x", false}, {"C:\\voice", false},     {"file:/etc/passwd", false},
      {"file:../x", false},       {"\"\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    NewLayout();
    gChannels = ChannelCounts{};
    Parse(std::string("<VOICE SRC=\"") + c.src + "\">");
    // The fake lists each attempt, so a count of 0 shows that the path was turned down before the
    // opener was called.
    EXPECT_EQ(gChannels.names.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(layout_->voices[0] != nullptr, c.opened);
    FreeTextLayout(&layout_);
  }
  NewLayout();
}

TEST_F(MarkupTest, VoiceNamesAreCutAndReadWithinTheirFields) {
  // 31 bytes and a two-byte character: the character does not fit and is left out.
  const std::string longName = std::string(31, 'n') + "\x82\xa0" + "tail";
  // Half of the character would fill byte 32 and leave a lone lead byte at the end of the name.
  // The class consists of single bytes and is simply cut from 40 to 32.
  Parse("<VOICE NAME=\"" + longName + "\" CLASS=\"" + std::string(40, 'c') + "\" SRC=a>");
  ASSERT_NE(layout_->voices[0], nullptr);
  EXPECT_EQ(VoiceName(*layout_->voices[0]), std::string(31, 'n'));
  EXPECT_EQ(VoiceClassName(*layout_->voices[0]), std::string(32, 'c'));
  // A name of exactly 32 bytes fills the field without a terminator; the reader stops there.
  layout_->charIndex = 1;
  Parse("<VOICE NAME=" + std::string(32, 'x') + ",CLASS=k,SRC=b>");
  ASSERT_NE(layout_->voices[1], nullptr);
  EXPECT_EQ(VoiceName(*layout_->voices[1]), std::string(32, 'x'));
  EXPECT_EQ(VoiceClassName(*layout_->voices[1]), "k");
}

TEST_F(MarkupTest, AVoiceTagTakesTheLineEndWithIt) {
  const struct {
    const char* text;
    uint32_t create;
    // The SRC=a tag is 13 bytes, so 15 includes CR and LF, and 14 a lone LF, taken with create 0
    // too. Three LFs also give 15: no more than two line-end bytes go. NAME=a makes a 14-byte tag
    // whose line end goes although no voice is recorded. The K tag keeps to its own 3 bytes.
    size_t consumed;
  } cases[] = {
      {"<VOICE SRC=a>\r\nX", 1, 15}, {"<VOICE SRC=a>\nX", 0, 14},   {"<VOICE SRC=a>\n\n\nX", 1, 15},
      {"<VOICE SRC=a>X", 1, 13},     {"<K>\r\nX", 1, 3},             {"<VOICE NAME=a>\r\nX", 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NewLayout();
    EXPECT_EQ(Parse(c.text, c.create).consumed, c.consumed);
  }
}

TEST_F(MarkupTest, TheSwallowedLineEndIsMarkedReadOnlyInTheScriptText) {
  // The tag fills offsets 0 to 12, its CR and LF are 13 and 14, "line" is 15 to 18, and the second
  // line end begins at 19.
  std::string script = "<VOICE SRC=a>\r\nline\r\n";
  FileObject file{};
  std::strcpy(file.path, "markup_read.s");
  // The buffer is the string's own storage, so a cursor into script lies inside the script file.
  // The string must not change size from here on.
  file.buffer = reinterpret_cast<uint8_t*>(script.data());
  file.size = uint32_t(script.size());
  ASSERT_EQ(RegisterReadHistory(&file), 1);
  ASSERT_EQ(IsTextRead(&file, 13), 0);
  layout_->scriptFile = &file;

  // The same tag in a substituted text marks nothing, wherever that text lies.
  Parse("<VOICE SRC=b>\r\n");
  EXPECT_EQ(IsTextRead(&file, 13), 0);
  EXPECT_EQ(IsTextRead(&file, 14), 0);

  // Set by hand, because Parse would copy the text out of the script buffer.
  layout_->cursor = script.data();
  char value[kTagValueSize] = {};
  ParseTextTag(layout_, value, nullptr, nullptr, 1);
  EXPECT_EQ(layout_->cursor, script.data() + 15);
  EXPECT_EQ(IsTextRead(&file, 13), 1);
  EXPECT_EQ(IsTextRead(&file, 14), 1);
  EXPECT_EQ(IsTextRead(&file, 19), 0);
  // file is local while the layout lives until TearDown, so the pointer is cleared and the history
  // freed before file goes out of scope.
  layout_->scriptFile = nullptr;
  FreeReadHistory();
}

TEST_F(MarkupTest, AFailedRubyGlyphLeavesNoRubyAndTheEarlierFont) {
  Parse("<FONT SIZE=24 FACE=Base>");
  const plat::FontHandle before = plat::SelectedFont();
  ASSERT_EQ(before, layout_->font.font);
  // Every glyph query fails long enough for the first ruby glyph to give up.
  plat::FailNextFontQueries(kGlyphQueryRetries + 1);
  const Outcome out = Parse("<RUBY=\x82\xa9\x82\xc8>abc</RUBY>");
  // Clears failures that were not used up, so they cannot hit the later ruby.
  plat::FailNextFontQueries(0);
  EXPECT_EQ(out.result, 0u);
  // -1 means no ruby, since 0 would be a valid first entry.
  EXPECT_EQ(layout_->rubyFirst[0], -1);
  EXPECT_EQ(layout_->rubyCount[0], 0);
  EXPECT_EQ(layout_->rubyChars[0].sprite, nullptr);
  EXPECT_EQ(layout_->font.logFont.height, 24);
  EXPECT_STREQ(layout_->font.logFont.faceName, "Base");
  // Compared with the layout's present handle, not with the earlier one, so a font created anew
  // also passes as long as it is the selected one.
  EXPECT_EQ(plat::SelectedFont(), layout_->font.font);

  // A ruby after it works at the ruby height of the remembered font.
  RubyRate = 0.5f;
  EXPECT_EQ(Parse("<RUBY=\x82\xa9>a</RUBY>").result, 1u);
  EXPECT_EQ(layout_->rubyCount[0], 1);
  // 24 times 0.5 gives 12, not the 10 pixels of rate 0.
  EXPECT_EQ(layout_->rubyChars[0].cellHeight, 12);
  EXPECT_EQ(layout_->font.logFont.height, 24);
}

TEST_F(MarkupTest, RubyGlyphsStopAtTheLastEntry) {
  // Every entry but the last is taken: the first glyph goes there, the second is dropped.
  static Sprite placeholder;
  for (int32_t i = 0; i < TextCapacity - 1; ++i) layout_->rubyChars[i].sprite = &placeholder;
  EXPECT_EQ(Parse("<RUBY=\x82\xa9\x82\xc8>ab</RUBY>").result, 1u);
  EXPECT_EQ(layout_->rubyFirst[0], TextCapacity - 1);
  EXPECT_EQ(layout_->rubyCount[0], 1);
  EXPECT_NE(layout_->rubyChars[TextCapacity - 1].sprite, nullptr);
  // Takes the borrowed pointers out before the layout is freed; the last entry keeps its real
  // glyph.
  for (int32_t i = 0; i < TextCapacity - 1; ++i) layout_->rubyChars[i].sprite = nullptr;
  // Every entry taken: the ruby is dropped, its base still counted.
  NewLayout();
  for (int32_t i = 0; i < TextCapacity; ++i) layout_->rubyChars[i].sprite = &placeholder;
  EXPECT_EQ(Parse("<RUBY=\x82\xa9>ab</RUBY>").result, 1u);
  EXPECT_EQ(layout_->rubyFirst[0], -1);
  EXPECT_EQ(layout_->rubyCount[0], 0);
  EXPECT_EQ(layout_->rubyBaseCount[0], 2);
  for (int32_t i = 0; i < TextCapacity; ++i) layout_->rubyChars[i].sprite = nullptr;
}

TEST_F(MarkupTest, NullArgumentsAndAnUnownedLockConsumeNothingBadly) {
  char value[kTagValueSize] = {};
  EXPECT_EQ(ParseTextTag(nullptr, value, nullptr, nullptr, 1), 0u);
  layout_->cursor = nullptr;
  EXPECT_EQ(ParseTextTag(layout_, value, nullptr, nullptr, 1), 0u);
  // Without an output the CENTER tag has no effect and VALUE is malformed.
  std::string text = "<CENTER>";
  layout_->cursor = text.data();
  EXPECT_EQ(ParseTextTag(layout_, value, nullptr, nullptr, 1), 1u);
  text = "<VALUE NAME=$x>";
  layout_->cursor = text.data();
  EXPECT_EQ(ParseTextTag(layout_, nullptr, nullptr, nullptr, 1), 0u);
  // The refused tag is consumed to its end as well, so a caller that goes on after a 0 does not
  // meet it again.
  EXPECT_EQ(layout_->cursor, text.data() + text.size());
}
