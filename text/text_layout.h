// TextLayout: the laid-out form of one text object's whole text. The layout builders fill it
// once, slot by slot in reading order (one character, or only markers, per slot), before the
// object is shown; the typing display and the character drawing then read and advance it.
// TextVoiceRecord: a voice that the markup attached to a slot.
//
// Ownership: a layout lives on the heap (it is far too large for a stack), belongs to the text
// object named in `owner` and is released only by it, through `release`. It owns its glyph
// and ruby sprites, its voice records with their channels, its text copy (ownsText) and its
// outline image; the canvas is the text object's.
//
// Lock: the builders and the markup run under TextLock, because `font` is selected into the
// one shared text context; afterwards only the text object's processing touches the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/locks.h"
#include "graphics/sprite_geometry.h"
#include "text/font_record.h"

struct CpuImage;
struct FileObject;
struct SceneObject;
struct ScriptFrame;
struct SoundChannel;
struct Sprite;
namespace plat {
struct Event;
}

// Slots of one layout: text beyond the last slot is not laid out.
constexpr int32_t TextCapacity = 2048;

// clickWait values. Requested and PageIcon/LineIcon are written by the markup and the layout;
// the typing display moves a requested wait on to waiting or timed.
constexpr uint32_t ClickWaitNone = 0;
constexpr uint32_t ClickWaitRequested = 1;
constexpr uint32_t ClickWaitWaiting = 2;
constexpr uint32_t ClickWaitTimed = 3;

// A voice attached to a slot; made by the markup, freed with its layout (its channel
// destroyed). The backlog keeps copies of name and className with the text it records.
constexpr size_t kVoiceNameSize = 32;
constexpr size_t kVoiceClassSize = 64;
constexpr size_t kVoiceClassLimit = 32;  // bytes of the class name kept; the rest stays zero
struct TextVoiceRecord {
  uint32_t mode = 0;                      // 1 play; 0 recorded only ("MODE" was "OFF")
  // Cut to 32 bytes at a character boundary; a name of exactly 32 bytes has no terminator, so
  // it is read only through VoiceName.
  char name[kVoiceNameSize] = {};
  char className[kVoiceClassSize] = {};  // at most 32 bytes and zeros
  SoundChannel* channel = nullptr;        // kind "VOICE", prepared, not playing
};

// The text of a fixed field that may be full without a terminator: never read past its size.
inline std::string_view FieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n]) ++n;
  return {field, n};
}
// The voice's name and class as bounded texts: every comparison of them goes through these.
inline std::string_view VoiceName(const TextVoiceRecord& voice) {
  return FieldText(voice.name, kVoiceNameSize);
}
inline std::string_view VoiceClassName(const TextVoiceRecord& voice) {
  return FieldText(voice.className, kVoiceClassSize);
}

struct TextLayout;
using TextLayoutRelease = int (*)(TextLayout** holder);
using TextLayoutBlit = int (*)(CpuImage* destination, const CpuImage* source, int32_t x, int32_t y);

struct TextLayout {
  SceneObject* owner = nullptr;   // only the owner releases the layout
  uint32_t clickSkip = 0;         // typing: show the rest up to the next stop at once
  uint32_t ownsText = 0;          // 1: textBase is a private copy, freed with the layout
  uint32_t recordBacklog = 1;     // shown characters go to the backlog ("NoLog" clears it)
  uint32_t showIcon = 1;          // click waits show the wait icon ("NoIcon" clears it)
  uint32_t pushText = 0;          // "PushText": every step shows up to the next stop
  uint32_t pageReadChecked = 0;   // typing: the read state of the page is known
  uint32_t preMode = 0;           // layout: inside a literal ("PRE") section
  uint32_t hasVoices = 0;         // a voice record was made
  uint32_t vertical = 0;          // the default face begins with '@'
  int32_t shownSinceWait = 0;     // typing: characters shown since the last click wait
  int32_t charIndex = 0;          // layout: slot being filled; then the typing cursor
  int32_t spanPitch = 0;          // fixed step per character in pixels; 0: glyph advance
  int32_t currentInterval = 0;    // typing: per-character interval in ms; 0: the default
  int32_t autoWaitPerChar = 0;    // typing: per-character wait of the pending auto wait
  int32_t voiceSyncInterval = 0;  // typing: ms per character while following a voice
  int32_t pendingClear = -1;      // typing: 0 or more: clear the canvas before the next char
  int32_t usableWidth = 0;        // pixels available to a row
  int32_t usableHeight = 0;       // pixels available to the rows
  uint32_t stepTime = 0;          // clock of the last typing step; the build's end at first
  int32_t rubyGroup = -1;         // ruby drawing: slot whose ruby is still being drawn
  int32_t rubyShown = 0;          // ruby drawing: glyphs of that slot drawn so far
  uint32_t pageRead = 0;          // typing: the page is already read (read colours)
  char* textBase = nullptr;       // the text copy, or the message start in the script text
  char* cursor = nullptr;         // layout: read position (in the text or a VALUE text)
  uint32_t clickWait[TextCapacity] = {};  // ClickWait* before the slot
  plat::Event* waitEvents[4] = {};        // typing: the input events armed for a click wait
  int32_t inlineScriptIndex = 0;          // slot of the running inline script
  ThreadHandle inlineScriptThread = kNoThread;  // routine thread of that script; none at first
  ScriptFrame* inlineScriptFrame = nullptr;
  uint32_t* inlineScriptState = nullptr;  // the state word of that frame
  FontRecord font;                        // the current font while laying out
  FileObject* scriptFile = nullptr;       // script of a message (read marks); null otherwise
  uint32_t iconKind[TextCapacity] = {};   // icon of the slot's click wait: WaitIconPage/Line
  TextCharRecord chars[TextCapacity];
  TextCharRecord rubyChars[TextCapacity];  // ruby glyphs, filled in order from entry 0
  int32_t intervalAt[TextCapacity];        // -1 none; else the interval from this slot on
  int32_t extraWait[TextCapacity] = {};    // ms to wait before the slot is shown
  int32_t rubyFirst[TextCapacity];         // -1 none; else the first rubyChars entry
  int32_t rubyBaseCount[TextCapacity] = {};  // characters of text under the ruby
  int32_t rubyCount[TextCapacity] = {};      // ruby glyphs of the slot
  uint32_t backlogNewRow[TextCapacity] = {};
  uint32_t pageClear[TextCapacity] = {};
  uint32_t outlineAt[TextCapacity] = {};     // outline directions of the slot's character
  uint32_t colorAt[TextCapacity] = {};       // 0xRRGGBB
  uint32_t outlineColorAt[TextCapacity] = {};
  const char* readMark[TextCapacity] = {};   // script position to mark read at the slot
  const char* inlineScript[TextCapacity] = {};  // text after the '{' of a block to run
  SoundChannel* voiceChannel = nullptr;      // typing: channel of the voice now playing
  TextVoiceRecord* currentVoice = nullptr;   // typing: its record
  TextVoiceRecord* voices[TextCapacity] = {};  // voice to start at the slot, owned
  CpuImage* canvas = nullptr;                // the canvas sprite's image, not owned
  CpuImage* outlineImage = nullptr;          // owned; only with outline directions
  SpriteGeometry outlineGeometry[8];         // placements of the outline image
  TextLayoutBlit blit = nullptr;             // image copy of the text object
  TextLayoutRelease release = nullptr;       // FreeTextLayout

  TextLayout() {
    for (int32_t& v : intervalAt) v = -1;
    for (int32_t& v : rubyFirst) v = -1;
  }
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;
};

// A new layout with the initial values above and `release` = FreeTextLayout; null when memory
// runs out.
TextLayout* NewTextLayout();
// Releases every glyph and ruby sprite, destroys every voice record's channel and frees the
// record, frees the text copy when ownsText is set and the outline image, then the layout;
// clears *holder. The canvas and a running inline script are left alone. 0 when there is no
// layout, else 1.
int FreeTextLayout(TextLayout** holder);

// The fields of a layout that the scene snapshot stores as bytes, by name, in this order. The
// snapshot also stores, by reference rather than as bytes: inlineScriptThread and
// inlineScriptFrame, the slot of the object's current voice, and the state and play fields of
// each voice channel that is neither idle nor prepared.
struct TextLayoutSavedField {
  const char* name;
  size_t offset;  // within TextLayout
  size_t size;    // bytes
};
extern const TextLayoutSavedField kTextLayoutSavedFields[];
extern const size_t kTextLayoutSavedFieldCount;
