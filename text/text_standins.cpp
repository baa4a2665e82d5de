// Stand-ins for the message-text services: set-up succeeds without doing anything, layouts
// and glyphs cannot be made, the backlog stays empty and closed. Replaced piece by piece by
// the message-text subsystem.
#include "text/text_services.h"
#include "text/text_standins.h"

#include "media/media_services.h"
#include "text/text_layout.h"

std::atomic<VariableEntry*> LastTextVariable{nullptr};
BacklogStore* gBacklogStore = nullptr;
WaitIcons gWaitIcons;
TextStandinLog gTextStandinLog;

int InitBacklog() { return 1; }
void ReleaseBacklog() {}
int LoadWaitIcons(WaitIcons*) { return 1; }
// The request is only recorded: the icon set is not touched and the answer is 0, unlike the 1 from
// LoadWaitIcons.
int SetWaitIconFrames(int kind, WaitIcons*) {
  ++gTextStandinLog.setWaitIconFramesCalls;
  gTextStandinLog.lastWaitIconKind = kind;
  return 0;
}

int UpdateTextDisplay(SceneObject*) { return gTextStandinLog.textDisplayResult; }
void AppendLastText(uint32_t characterCode) {
  // Zero acts as a reset and is not stored itself, so the codes 65, 66, 0, 67 leave just 67 in
  // lastText.
  if (characterCode == 0) gTextStandinLog.lastText.clear();
  else gTextStandinLog.lastText.push_back(characterCode);
}

// The call is counted and its trigger kept whatever result is set, so a test can check refused
// openings too.
int OpenBacklog(int trigger) {
  ++gTextStandinLog.openBacklogCalls;
  gTextStandinLog.lastBacklogTrigger = trigger;
  return gTextStandinLog.openBacklogResult;
}
int InvalidateBacklogArea() { return gTextStandinLog.backlogShown; }
int ClearBacklogStore() { return 1; }
// Codes are stored as they come, zero included, and ClearBacklogStore leaves them in the log, so
// the record grows until a test empties it.
int AppendBacklogChar(uint32_t characterCode, TextVoiceRecord* voice) {
  gTextStandinLog.backlogChars.push_back(characterCode);
  if (voice) {
    std::string mark(FieldText(voice->className, sizeof voice->className));
    // The separator goes in even without a channel: class "A" with no channel gives "A|", and a
    // null voice adds no mark at all.
    mark += '|';
    if (voice->channel) mark += std::string(FieldText(voice->channel->path, sizeof voice->channel->path));
    gTextStandinLog.backlogVoices.push_back(mark);
  }
  return 1;
}
uint8_t* SaveBacklogBlock() { return nullptr; }
int LoadBacklogBlock(const uint8_t*, uint32_t) { return 0; }
int ApplyBacklogSettings() { return gTextStandinLog.backlogSettingsResult; }
void DrawBacklogPage() {}
void ResetBacklogView() { ++gTextStandinLog.resetBacklogViewCalls; }
int32_t BacklogLineDown(SliderComponent*) { return 0; }
int32_t BacklogLineUp(SliderComponent*) { return 0; }
int32_t BacklogPageDown(SliderComponent*) { return 0; }
int32_t BacklogPageUp(SliderComponent*) { return 0; }
int32_t BacklogToNewest(SliderComponent*) { return 0; }
int32_t BacklogToOldest(SliderComponent*) { return 0; }
int32_t BacklogDragThumb(SliderComponent*, int) { return 0; }
