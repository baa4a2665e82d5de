// The text layout record: making and freeing it, and the fields the snapshot stores.
#include "text/text_layout.h"

#include <new>

#include "foundation/cpu_image.h"
#include "foundation/memory_block.h"
#include "graphics/sprite.h"
#include "media/media_services.h"

// Allocates and tears down the heap record of one laid-out text, and lists by name, offset and
// size the fields a snapshot copies. Each new layout carries its teardown function, and the
// builders call that same function when a build fails or a measurement ends, so it has to cope
// with a layout at any stage of filling.
TextLayout* NewTextLayout() {
  auto* layout = new (std::nothrow) TextLayout;
  if (!layout) return nullptr;
  layout->release = FreeTextLayout;
  return layout;
}

namespace {

// Prefers the sprite's own release function and falls back to the general one. Taking the pointer
// by reference lets it clear the slot itself.
void ReleaseHeldSprite(Sprite*& sprite) {
  if (!sprite) return;
  if (sprite->release) sprite->release(&sprite);
  else ReleaseSprite(&sprite);
  sprite = nullptr;
}

}  // namespace

int FreeTextLayout(TextLayout** holder) {
  if (!holder || !*holder) return 0;
  TextLayout* layout = *holder;
  // Every slot is visited because charIndex can't bound the loop: a finished build resets it to 0
  // and typing then uses it as a cursor.
  for (int32_t slot = 0; slot < TextCapacity; ++slot) {
    ReleaseHeldSprite(layout->chars[slot].sprite);
    ReleaseHeldSprite(layout->rubyChars[slot].sprite);
    if (TextVoiceRecord* voice = layout->voices[slot]) {
      // The channel goes before its record, since destroy is handed the address of a pointer
      // stored inside that record.
      if (voice->channel && voice->channel->destroy) voice->channel->destroy(&voice->channel);
      delete voice;
      layout->voices[slot] = nullptr;
    }
  }
  // The text copy is a memory block made by the builder.
  if (layout->ownsText) FreeBlock(layout->textBase);
  if (layout->outlineImage && layout->outlineImage->destroy)
    layout->outlineImage->destroy(&layout->outlineImage);
  // A build that failed half-way still holds its font and glyph buffer; a finished one has
  // released them already, and releasing again does nothing.
  ReleaseFontRecord(&layout->font);
  delete layout;
  *holder = nullptr;
  return 1;
}

#define SAVED_FIELD(field) {#field, offsetof(TextLayout, field), sizeof(TextLayout::field)}
#define SAVED_FONT_FIELD(name, member) \
  {name, offsetof(TextLayout, font) + offsetof(FontRecord, member), sizeof(FontRecord::member)}
#define SAVED_REQUEST_FIELD(name, member)                                   \
  {name, offsetof(TextLayout, font) + offsetof(FontRecord, logFont) +       \
             offsetof(FontRequest, member),                                 \
   sizeof(FontRequest::member)}

// Array fields are stored whole: clickWait takes 2048 * 4 = 8192 bytes, whatever the text's
// length.
const TextLayoutSavedField kTextLayoutSavedFields[] = {
    SAVED_FONT_FIELD("font.effectFlags", effectFlags),
    SAVED_FONT_FIELD("font.color", color),
    SAVED_FONT_FIELD("font.outlineColor", outlineColor),
    SAVED_REQUEST_FIELD("font.height", height),
    SAVED_REQUEST_FIELD("font.weight", weight),
    SAVED_REQUEST_FIELD("font.italic", italic),
    SAVED_REQUEST_FIELD("font.underline", underline),
    SAVED_REQUEST_FIELD("font.strikeOut", strikeOut),
    SAVED_REQUEST_FIELD("font.faceName", faceName),
    SAVED_FIELD(clickSkip),
    SAVED_FIELD(recordBacklog),
    SAVED_FIELD(showIcon),
    SAVED_FIELD(pageReadChecked),
    SAVED_FIELD(shownSinceWait),
    SAVED_FIELD(charIndex),
    SAVED_FIELD(pendingClear),
    SAVED_FIELD(clickWait),
    SAVED_FIELD(extraWait),
    SAVED_FIELD(inlineScriptIndex),
};
// Counted here because the header declares the array without a bound, so sizeof can't work
// elsewhere.
const size_t kTextLayoutSavedFieldCount = sizeof kTextLayoutSavedFields / sizeof kTextLayoutSavedFields[0];
