/*
 * Checks the life of a text layout from creation to release, and the table that describes its
 * saved fields. A new layout is compared with its starting values. Another is filled with sprites,
 * voices, an owned text and an image, then freed through its own release pointer, with a counting
 * callback standing in for the sound channels' destruction. The table is compared by name with an
 * expected set, and some of its offsets and sizes are compared with a real layout.
 */
#include <set>
#include <string>

#include "foundation/cpu_image.h"
#include "foundation/memory_block.h"
#include "graphics/sprite.h"
#include "media/media_services.h"
#include "tests/text/text_fixture.h"
#include "text/text_layout.h"
#include "text/text_services.h"

namespace {

class TextLayoutTest : public FontFixture {};

// Shared by every channel that uses CountDestroy, so a test sets it to 0 before it frees a layout.
int gDestroyedChannels = 0;
// Takes over the whole duty of a channel's destroy callback: it deletes the channel made with new
// and nulls the holder's pointer, besides counting the call.
void CountDestroy(SoundChannel** holder) {
  ++gDestroyedChannels;
  delete *holder;
  *holder = nullptr;
}

}  // namespace

TEST_F(TextLayoutTest, ANewLayoutHasItsInitialValues) {
  TextLayout* layout = NewTextLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->recordBacklog, 1u);
  EXPECT_EQ(layout->showIcon, 1u);
  EXPECT_EQ(layout->pendingClear, -1);
  EXPECT_EQ(layout->rubyGroup, -1);
  EXPECT_EQ(layout->inlineScriptThread, kNoThread);
  EXPECT_EQ(layout->release, &FreeTextLayout);
  // Faults are added up over all slots and checked once, so a wrong default gives one failure
  // instead of one per slot. Some fields start at -1, so clearing the memory to zero is not enough
  // to make a valid layout.
  int wrong = 0;
  for (int32_t slot = 0; slot < TextCapacity; ++slot) {
    wrong += layout->intervalAt[slot] != -1;
    wrong += layout->rubyFirst[slot] != -1;
    wrong += layout->clickWait[slot] != 0 || layout->iconKind[slot] != 0;
    wrong += layout->extraWait[slot] != 0 || layout->rubyCount[slot] != 0;
    wrong += layout->rubyBaseCount[slot] != 0 || layout->pageClear[slot] != 0;
    wrong += layout->backlogNewRow[slot] != 0 || layout->colorAt[slot] != 0;
    wrong += layout->chars[slot].sprite != nullptr || layout->rubyChars[slot].code != 0;
    wrong += layout->voices[slot] != nullptr || layout->readMark[slot] != nullptr;
    wrong += layout->inlineScript[slot] != nullptr;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(layout->charIndex, 0);
  EXPECT_EQ(layout->ownsText, 0u);
  EXPECT_EQ(layout->pushText, 0u);
  EXPECT_EQ(layout->textBase, nullptr);
  EXPECT_EQ(layout->font.valid, 0u);
  // Freeing returns 1 and nulls the caller's pointer, which makes a second call harmless: it finds
  // null and returns 0, as it does for a null holder.
  EXPECT_EQ(FreeTextLayout(&layout), 1);
  EXPECT_EQ(layout, nullptr);
  EXPECT_EQ(FreeTextLayout(&layout), 0);
  EXPECT_EQ(FreeTextLayout(nullptr), 0);
}

TEST_F(TextLayoutTest, FreeingReleasesEverythingTheLayoutOwns) {
  TextLayout* layout = NewTextLayout();
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(CreateDefaultFont(&layout->font), 1);
  layout->chars[0].sprite = CreateGlyphSprite(&layout->font, 'A');
  // The first and last slots are both used, so a release loop that stops one short leaves a sprite
  // or voice behind.
  layout->chars[TextCapacity - 1].sprite = CreateGlyphSprite(&layout->font, 'B');
  layout->rubyChars[0].sprite = CreateGlyphSprite(&layout->font, 'C');
  ASSERT_NE(layout->chars[TextCapacity - 1].sprite, nullptr);
  for (int32_t slot : {0, TextCapacity - 1}) {
    auto* voice = new TextVoiceRecord;
    voice->channel = new SoundChannel;
    voice->channel->destroy = CountDestroy;
    layout->voices[slot] = voice;
  }
  layout->voices[1] = new TextVoiceRecord;  // a record without a channel
  layout->textBase = static_cast<char*>(AllocBlock(100));
  // This flag makes the layout responsible for the block in textBase, which is why the text comes
  // from AllocBlock here.
  layout->ownsText = 1;
  layout->outlineImage = CreateImage(8, 8, 0, 0);
  gDestroyedChannels = 0;
  // The leak checker of the sanitiser builds sees anything left behind.
  EXPECT_EQ(layout->release(&layout), 1);
  EXPECT_EQ(layout, nullptr);
  // There are three voice records but only two channels; the record without one must be freed
  // without a destroy call.
  EXPECT_EQ(gDestroyedChannels, 2);

  // A borrowed text is left to its owner.
  char message[] = "message";
  layout = NewTextLayout();
  ASSERT_NE(layout, nullptr);
  // ownsText is still 0 from creation, so the array on the stack must not be passed to the
  // allocator.
  layout->textBase = message;
  EXPECT_EQ(FreeTextLayout(&layout), 1);
}

TEST_F(TextLayoutTest, TheSavedFieldListNamesTheSnapshotFields) {
  std::set<std::string> names;
  for (size_t i = 0; i < kTextLayoutSavedFieldCount; ++i) {
    const TextLayoutSavedField& f = kTextLayoutSavedFields[i];
    // The insertion fails for a name listed twice, which the set comparison below could not show.
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_LE(f.offset + f.size, sizeof(TextLayout)) << f.name;
  }
  const std::set<std::string> expected = {
      "font.effectFlags", "font.color",     "font.outlineColor", "font.height",
      "font.weight",      "font.italic",    "font.underline",    "font.strikeOut",
      "font.faceName",    "clickSkip",      "recordBacklog",     "showIcon",
      "pageReadChecked",  "shownSinceWait", "charIndex",         "pendingClear",
      "clickWait",        "extraWait",      "inlineScriptIndex",
  };
  // The sets must be equal, so a field added to the table or taken from it needs the same change
  // here.
  EXPECT_EQ(names, expected);

  // The offsets reach the fields they name.
  TextLayout* layout = NewTextLayout();
  ASSERT_NE(layout, nullptr);
  const auto* base = reinterpret_cast<const uint8_t*>(layout);
  for (size_t i = 0; i < kTextLayoutSavedFieldCount; ++i) {
    const TextLayoutSavedField& f = kTextLayoutSavedFields[i];
    const std::string name = f.name;
    if (name == "pendingClear") EXPECT_EQ(base + f.offset, reinterpret_cast<uint8_t*>(&layout->pendingClear));
    // A per-slot field is saved as its whole array, so its size is that of all slots and not of
    // one element.
    if (name == "clickWait") EXPECT_EQ(f.size, sizeof(uint32_t) * TextCapacity);
    if (name == "font.height")
      EXPECT_EQ(base + f.offset, reinterpret_cast<uint8_t*>(&layout->font.logFont.height));
    if (name == "font.faceName") EXPECT_EQ(f.size, size_t(kFontFaceSize));
  }
  FreeTextLayout(&layout);
}
