// What the foundation, the script engine and the scene objects need of the message-text
// subsystem: its set-up, text layouts and the typing display, fonts and glyphs, the
// click-wait icons, the backlog and the last-text variable.
//
// Threads and locks: set-up and teardown run on the main thread; layouts, fonts and the
// backlog's glyph drawing are guarded by TextLock; the typing display runs on the render
// thread under SceneLock. The current-font and voice settings live in the settings block.
//
// What the message-text subsystem does not build yet, text_standins.cpp answers with the
// documented failure or a neutral result.
#pragma once

#include <atomic>
#include <cstdint>

// Fonts and glyphs (FontRecord, CreateDefaultFont ... FreeGlyphImage, InitGlyphCache) and the
// text settings (LoadTextSettings, SetTextInterval, TextMarginLine, TextMarginRow), the layout
// record (TextLayout, TextVoiceRecord, FreeTextLayout) and the markup (ParseTextTag).
#include "text/font_record.h"
#include "text/glyph_cache.h"
#include "text/text_layout.h"
#include "text/text_markup.h"
#include "text/text_settings.h"

struct Sprite;
struct SceneObject;
struct SoundChannel;
struct FileObject;
struct VariableEntry;
struct SliderComponent;

// Set-up and teardown.
int InitBacklog();       // 1, or 0 with the store released (start-up ends)
void ReleaseBacklog();   // harmless when never set up

// The click-wait icons: three lists in the order line, page, auto, each an array of Sprite
// pointers ending with null; every sprite is released through its own release operation,
// called with the address of the list entry.
struct WaitIcons {
  Sprite** line = nullptr;
  Sprite** page = nullptr;
  Sprite** autoIcon = nullptr;
};
// Icon kind numbers.
constexpr int WaitIconPage = 1;
constexpr int WaitIconLine = 2;
constexpr int WaitIconAuto = 3;

// The engine's one holder of the three sets (LoadWaitIcons fills it at start-up).
extern WaitIcons gWaitIcons;

int LoadWaitIcons(WaitIcons* icons);                  // the result is ignored by start-up
// Rebuilds a kind's icon list from its system variable: a file-name pattern with one number,
// "#" and a frame count. The pattern comes from saves, so it is expanded only through
// FormatNumberPattern (foundation/number_pattern.h), never as a printf format.
int SetWaitIconFrames(int kind, WaitIcons* icons);

// Text objects. A layout records the scene object that owns it; releasing that object calls
// the layout's release operation, which frees it and clears the holder (text/text_layout.h).
TextLayout* CreateTextLayout(const char* text, int32_t lineMargin, int32_t rowMargin, Sprite* target);
int MeasureText(const char* text, int32_t* width, int32_t* height, int32_t widthLimit,
                int32_t heightLimit);
TextLayout* CreateMessageLayout(FileObject* script, const char* textStart, const char* textEnd,
                                int32_t* xAdvance, int32_t* yAdvance, int32_t lineMargin,
                                int32_t rowMargin, int32_t width, int32_t height, Sprite* target);
int MeasureMessage(const char* textStart, const char* textEnd, int32_t* outWidth, int32_t* outHeight,
                   int32_t lineMargin, int32_t rowMargin, int32_t width, int32_t height);
// 1 or more while characters progress, -4 while it waits, 0 or less when everything is shown.
int UpdateTextDisplay(SceneObject* textObject);
void AppendLastText(uint32_t characterCode);  // 0 empties; nothing while the state is 400
// The cached entry of "$SYSTEM_last_text"; null makes the display look it up again.
extern std::atomic<VariableEntry*> LastTextVariable;

// Backlog.
int OpenBacklog(int trigger);  // 1, or 0 when refused
int InvalidateBacklogArea();   // 1 while the backlog screen is shown
int ClearBacklogStore();       // 1
int AppendBacklogChar(uint32_t characterCode, TextVoiceRecord* voice);  // 1, or 0 when full
// A new heap buffer with the TVSB block (total size: u32 at byte 8), or null.
uint8_t* SaveBacklogBlock();
int LoadBacklogBlock(const uint8_t* block, uint32_t size);  // 1, or 0 when refused
int ApplyBacklogSettings();                                 // 0 on failure
void DrawBacklogPage();
void ResetBacklogView();
int32_t BacklogLineDown(SliderComponent* slider);
int32_t BacklogLineUp(SliderComponent* slider);
int32_t BacklogPageDown(SliderComponent* slider);
int32_t BacklogPageUp(SliderComponent* slider);
int32_t BacklogToNewest(SliderComponent* slider);
int32_t BacklogToOldest(SliderComponent* slider);
int32_t BacklogDragThumb(SliderComponent* slider, int held);

// Fields of the backlog read by other subsystems without a lock.
struct BacklogStore {
  std::atomic<uint32_t> rowCount{0};
  std::atomic<int32_t> scrollOffset{0};  // 0 shows the newest rows; negative: rows scrolled back
  std::atomic<uint32_t> viewNeedsRedraw{0};
  SliderComponent* scrollbar = nullptr;
};
extern BacklogStore* gBacklogStore;  // null while there is no backlog
