#include "foundation/system_variables.h"

#include <cstdint>
#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/engine_state.h"
#include "foundation/locks.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "foundation/window_block.h"
#include "foundation/window_messages.h"
#include "graphics/graphics_services.h"
#include "media/media_services.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "scene/scene_services.h"
#include "script/variables.h"
#include "text/text_services.h"

namespace {

// String-table text shown when scaling mode 1 needs filtering the device cannot do.
constexpr uint32_t kNoHardwareInterpolationStringId = 105;

// The assigned value as the row sees it: a copy taken under the variable tables' mutex, so a
// row works on one consistent value even while another thread assigns the variable again.
struct AppliedValue {
  VariableEntry* entry = nullptr;
  double number = 0.0;
  int32_t integer = 0;  // the number truncated toward zero
  char text[kVariableTextSize] = {};
};

// What a row did: applied the value, refused it (a path or script name that could leave the
// game folder; the engine keeps its setting), or stopped the game (a wrong product code).
// Only a stop ends the applier without the pulse: a script that waits for a variable change
// wakes for every store, a refused one included.
enum RowResult : int { RowStopped = -1, RowRefused = 0, RowApplied = 1 };
using RowEffect = int (*)(AppliedValue& value);

struct SystemVariableRow {
  const char* word;  // the name from its second character on
  RowEffect apply;
};

void SetEntryNumber(AppliedValue& value, double number) {
  VariableTableGuard guard;
  value.entry->number = number;
  value.number = number;
  value.integer = TruncToInt32(number);
}

void RedrawScreen() {
  SceneLockGuard sceneLock(SceneLock);
  if (sceneLock.owns()) InvalidateScreenRect(0, 0, 800, 600);
}

bool MainWindowFullScreen() { return gWindow.FullScreen.load() != 0; }

uint32_t FlagOf(const AppliedValue& value) { return value.number != 0.0 ? 1u : 0u; }

int32_t VolumeOf(const AppliedValue& value) {
  if (value.number <= 0.0) return 0;
  if (value.number >= MaxVolume) return MaxVolume;
  return value.integer;  // NaN compares false both ways and truncates to 0
}

int Nothing(AppliedValue&) { return 1; }

int PlaySpeed(AppliedValue& v) {
  if (v.number > 0.0) SetPlaySpeed(v.integer);
  return 1;
}

int SoundBgm(AppliedValue& v) {
  gSettings.BgmOn = FlagOf(v);
  RefreshGroupVolumes();
  return 1;
}
int SoundSe(AppliedValue& v) {
  gSettings.SeOn = FlagOf(v);
  RefreshGroupVolumes();
  return 1;
}
int SoundVoice(AppliedValue& v) {
  gSettings.VoiceOn = FlagOf(v);
  RefreshGroupVolumes();
  return 1;
}
int VolumeBgm(AppliedValue& v) {
  gSettings.BgmVolume = VolumeOf(v);
  RefreshGroupVolumes();
  return 1;
}
int VolumeSe(AppliedValue& v) {
  gSettings.SeVolume = VolumeOf(v);
  RefreshGroupVolumes();
  return 1;
}
int VolumeVoice(AppliedValue& v) {
  gSettings.VoiceVolume = VolumeOf(v);
  RefreshGroupVolumes();
  return 1;
}

// The full-screen switch goes to the main thread as a posted message; during StateStart the
// window is not up yet, so nothing is posted.
int WindowFull(AppliedValue& v) {
  if (gSystem.WindowFullLock && v.number == 1.0) SetEntryNumber(v, 0.0);
  const bool full = MainWindowFullScreen();
  const bool toFull = v.number == 1.0 && !full && !gSystem.WindowFullLock;
  const bool toWindow = v.number == 0.0 && full;
  if ((toFull || toWindow) && gSystem.EngineState != StateStart) {
    plat::PostMessage(plat::kMainWindow, MsgSwitchScreenMode,
                      toFull ? ScreenModeFullScreen : ScreenModeWindowed, 0);
  }
  return 1;
}

int MenuLock(AppliedValue& v) {
  if (v.number != 0.0) {
    if (gSystem.SkipMode) SetSkipMode(0);
    SetTextErase(0);
  }
  return 1;
}

int TextAuto(AppliedValue&) { return ApplyTextAuto(), 1; }

int TextSpeed(AppliedValue& v) {
  gSystem.TextSpeed = static_cast<float>(v.number / 1000.0);
  return 1;
}

int TextErase(AppliedValue& v) {
  SetTextErase(v.number != 0.0 ? 1 : 0);
  RedrawScreen();
  return 1;
}

int Skip(AppliedValue& v) { return SetSkipMode(v.integer), 1; }
int KeepSkip(AppliedValue& v) { return gSystem.KeepSkip = FlagOf(v), 1; }
int SkipAbsolute(AppliedValue& v) { return gSystem.SkipAbsolute = FlagOf(v), 1; }

int VoiceEnableList(AppliedValue& v) {
  CopyTextField(gSettings.VoiceEnableList, v.text);
  return 1;
}
int VoiceEnableAnother(AppliedValue& v) {
  gSettings.VoiceEnableAnother = static_cast<uint32_t>(v.integer);
  return 1;
}

// A wrong code in a running game ends it; at the game start (the global value file being
// read) the stored value is accepted, so a stale value cannot keep the game from starting.
int ProductCode(AppliedValue& v) {
  if (MatchProductCode(v.text)) return 1;
  if (!IsRunningState(gSystem.EngineState)) return 1;
  RequestQuit();
  return RowStopped;
}

int TextInterval(AppliedValue& v) { return SetTextInterval(v.integer), 1; }

int CurrentPath(AppliedValue& v) {
  if (!IsSafeResourcePath(v.text)) return RowRefused;
  return SetResourcePathPrefix(v.text) ? RowApplied : RowRefused;
}

int AutoWaitPerCharacter(AppliedValue& v) {
  return gSystem.AutoWaitPerCharacter = static_cast<uint32_t>(v.integer), 1;
}
int AutoTextBreakVoice(AppliedValue& v) {
  return gSystem.AutoTextBreakVoice = static_cast<uint32_t>(v.integer), 1;
}
int ClickBreakVoice(AppliedValue& v) {
  return gSystem.ClickBreakVoice = static_cast<uint32_t>(v.integer), 1;
}

int LastText(AppliedValue& v) {
  AppendLastText(0);
  for (const char* p = v.text; *p; p = SjisNextChar(p)) AppendLastText(SjisCharCode(p));
  return 1;
}

// A mouse move makes the window procedure set the cursor again.
int ShowCursor(AppliedValue& v) {
  if (v.integer != 0) plat::PostMessage(plat::kMainWindow, plat::kMsgMouseMove, 0, 0);
  return 1;
}

int BreakPlayMovie(AppliedValue& v) {
  return gSystem.BreakPlayMovie = static_cast<uint32_t>(v.integer), 1;
}

int LowThreadPriority(AppliedValue& v) {
  if (v.integer == 1 || v.integer == 0) {
    gSystem.LowThreadPriority = static_cast<uint32_t>(v.integer);
    SetRenderThreadPriority(v.integer);
  }
  return 1;
}

int TextEraseLock(AppliedValue& v) {
  gSystem.TextEraseLock = static_cast<uint32_t>(v.integer);
  if (v.integer != 0) SetTextErase(0);
  return 1;
}

int SkipLock(AppliedValue& v) {
  gSystem.SkipLock = static_cast<uint32_t>(v.integer);
  if (v.integer != 0) SetSkipMode(0);
  return 1;
}

// Each of the sent messages makes the main window lay the full screen out again.
int VideoAspectFixed(AppliedValue& v) {
  const uint32_t previousScaling = gSystem.ScalingMode;
  if (v.integer == 1) {
    if (!gSystem.HardwareInterpolation) {
      ShowErrorMessage(kNoHardwareInterpolationStringId, plat::BoxIcon::Warning);
      SetEntryNumber(v, 0.0);
      return 1;
    }
    gSystem.ScalingMode = 1;
  } else if (v.integer == 2 || v.integer == 3) {
    gSystem.ScalingMode = static_cast<uint32_t>(v.integer);
  } else {
    SetEntryNumber(v, 0.0);
  }
  const uint32_t previousMode = gSystem.AspectFixedMode;
  const uint32_t mode = static_cast<uint32_t>(v.integer);
  gSystem.AspectFixedMode = mode;
  if (MainWindowFullScreen()) {
    if (previousMode == 0 && mode != 0) {
      plat::SendMessage(plat::kMainWindow, MsgLeaveExclusiveAndEnterFullScreen, 0, 0);
    } else if (previousMode != 0 && mode == 0) {
      plat::SendMessage(plat::kMainWindow, MsgEnterFullScreen, 0, 0);
    } else if (gSystem.ScalingMode != previousScaling) {
      plat::SendMessage(plat::kMainWindow, MsgSwitchScreenMode, ScreenModeRelayout, 0);
    }
  }
  RedrawScreen();
  return 1;
}

int CloseScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetCloseScript(v.text) : RowRefused; }
int MenuScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetMenuScript(v.text) : RowRefused; }
int SaveScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetSaveScript(v.text) : RowRefused; }
int LoadScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetLoadScript(v.text) : RowRefused; }
int ConfigScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetConfigScript(v.text) : RowRefused; }
int ReturnScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetReturnScript(v.text) : RowRefused; }
int ResetScript(AppliedValue& v) { return IsSafeScriptName(v.text) ? SetResetScript(v.text) : RowRefused; }

int TextIconPosX(AppliedValue& v) { return gSystem.TextIconPosX = v.integer, 1; }
int TextIconPosY(AppliedValue& v) { return gSystem.TextIconPosY = v.integer, 1; }

int TextAutoLock(AppliedValue& v) {
  gSystem.TextAutoLock = static_cast<uint32_t>(v.integer);
  ApplyTextAuto();
  return 1;
}

// Only the lock is stored. The command message the lock once posted while in full screen has
// no handler anywhere, so it is not sent; a later "SYSTEM_window_full" returns to the window.
int WindowFullLock(AppliedValue& v) {
  return gSystem.WindowFullLock = static_cast<uint32_t>(v.integer), 1;
}

int SaveThumbnailWidth(AppliedValue& v) {
  if (v.number > 0.0) gSystem.SaveThumbnailWidth = static_cast<uint32_t>(v.integer);
  return 1;
}
int SaveThumbnailHeight(AppliedValue& v) {
  if (v.number > 0.0) gSystem.SaveThumbnailHeight = static_cast<uint32_t>(v.integer);
  return 1;
}
int SkipExpress(AppliedValue& v) { return gSystem.SkipExpress = static_cast<uint32_t>(v.integer), 1; }
int SkipExpressMinimumTime(AppliedValue& v) {
  if (v.number >= 0.0) gSystem.SkipExpressMinimumTime = v.integer;
  return 1;
}

Sprite** WaitIconFramesOf(int kind) {
  switch (kind) {
    case WaitIconPage: return gWaitIcons.page;
    case WaitIconLine: return gWaitIcons.line;
    default: return gWaitIcons.autoIcon;
  }
}

// The new frames replace the set; an animation that shows this set starts over on them, so
// it never keeps drawing the released sprites.
int WaitIconFrames(int kind) {
  SceneLockGuard sceneLock(SceneLock);
  if (!sceneLock.owns()) return 1;  // quitting with the scene held elsewhere: the frames stay
  SetWaitIconFrames(kind, &gWaitIcons);
  if (GameSceneWaitIconSet() == kind) RestartWaitIconAnimation(WaitIconFramesOf(kind));
  return 1;
}
int TextIconPage(AppliedValue&) { return WaitIconFrames(WaitIconPage); }
int TextIconLine(AppliedValue&) { return WaitIconFrames(WaitIconLine); }
int TextIconAuto(AppliedValue&) { return WaitIconFrames(WaitIconAuto); }

int AutoIgnoreKeyCancel(AppliedValue& v) {
  return gSystem.AutoIgnoreKeyCancel = static_cast<uint32_t>(v.integer), 1;
}
int BacklogIgnoreCharacterVoice(AppliedValue& v) {
  CopyTextField(gSystem.BacklogIgnoreCharacterVoice, v.text);
  return 1;
}
int TextMarginColumn(AppliedValue& v) { return TextMarginLine = v.integer, 1; }
int TextMarginRowWord(AppliedValue& v) { return TextMarginRow = v.integer, 1; }
int TextWaitKey(AppliedValue& v) { return gSystem.TextWaitKey = static_cast<uint32_t>(v.integer), 1; }
int TextIconDisable(AppliedValue& v) {
  return gSystem.TextIconDisable = static_cast<uint32_t>(v.integer), 1;
}
int SyncVoiceAndText(AppliedValue& v) {
  return gSystem.SyncVoiceAndText = static_cast<uint32_t>(v.integer), 1;
}
int MovieAudioVolume(AppliedValue& v) {
  return gSystem.MovieAudioVolume = static_cast<uint32_t>(v.integer), 1;
}
int BacklogVoiceIconShiftY(AppliedValue& v) { return gSystem.BacklogVoiceIconShiftY = v.integer, 1; }
int ReadTextColorChange(AppliedValue& v) {
  return gSystem.ReadTextColorChange = static_cast<uint32_t>(v.integer), 1;
}
int IgnoreVoiceSyncText(AppliedValue& v) {
  return gSystem.IgnoreVoiceSyncText = static_cast<uint32_t>(v.integer), 1;
}
int IgnoreTextSpeed(AppliedValue& v) {
  return gSystem.IgnoreTextSpeed = static_cast<uint32_t>(v.integer), 1;
}

// The 68 words in table order: the first match wins.
constexpr SystemVariableRow kRows[kSystemVariableWordCount] = {
    {"SYSTEM_play_speed", PlaySpeed},
    {"SYSTEM_sound_bgm", SoundBgm},
    {"SYSTEM_sound_se", SoundSe},
    {"SYSTEM_sound_voice", SoundVoice},
    {"SYSTEM_sound_volume_bgm", VolumeBgm},
    {"SYSTEM_sound_volume_se", VolumeSe},
    {"SYSTEM_sound_volume_voice", VolumeVoice},
    {"SYSTEM_window_full", WindowFull},
    {"SYSTEM_menu_lock", MenuLock},
    {"SYSTEM_backlog_lock", Nothing},
    {"SYSTEM_text_auto", TextAuto},
    {"SYSTEM_text_speed", TextSpeed},
    {"SYSTEM_text_erase", TextErase},
    {"SYSTEM_spt_name", Nothing},
    {"SYSTEM_skip", Skip},
    {"SYSTEM_keep_skip", KeepSkip},
    {"SYSTEM_skip_absolute", SkipAbsolute},
    {"SYSTEM_voice_enable_list", VoiceEnableList},
    {"SYSTEM_voice_enable_another", VoiceEnableAnother},
    {"SYSTEM_product_code", ProductCode},
    {"SYSTEM_text_interval", TextInterval},
    {"SYSTEM_current_path", CurrentPath},
    {"SYSTEM_auto_wait_per_character", AutoWaitPerCharacter},
    {"SYSTEM_auto_text_break_voice", AutoTextBreakVoice},
    {"SYSTEM_click_break_voice", ClickBreakVoice},
    {"SYSTEM_save_last_select", Nothing},
    {"SYSTEM_last_text", LastText},
    {"SYSTEM_show_cursor", ShowCursor},
    {"SYSTEM_break_play_movie", BreakPlayMovie},
    {"SYSTEM_low_thread_priority", LowThreadPriority},
    {"SYSTEM_text_erase_lock", TextEraseLock},
    {"SYSTEM_skip_lock", SkipLock},
    {"SYSTEM_video_aspect_fixed", VideoAspectFixed},
    {"SYSTEM_save_lock", Nothing},
    {"SYSTEM_load_lock", Nothing},
    {"SYSTEM_script_close", CloseScript},
    {"SYSTEM_position_x_text_icon", TextIconPosX},
    {"SYSTEM_position_y_text_icon", TextIconPosY},
    {"SYSTEM_text_auto_lock", TextAutoLock},
    {"SYSTEM_script_menu", MenuScript},
    {"SYSTEM_script_save", SaveScript},
    {"SYSTEM_script_load", LoadScript},
    {"SYSTEM_script_config", ConfigScript},
    {"SYSTEM_script_return", ReturnScript},
    {"SYSTEM_script_reset", ResetScript},
    {"SYSTEM_script_debug", Nothing},
    {"SYSTEM_window_full_lock", WindowFullLock},
    {"SYSTEM_save_thumbnail_width", SaveThumbnailWidth},
    {"SYSTEM_save_thumbnail_height", SaveThumbnailHeight},
    {"SYSTEM_skip_express", SkipExpress},
    {"SYSTEM_skip_express_minimum_time", SkipExpressMinimumTime},
    {"SYSTEM_text_icon_page", TextIconPage},
    {"SYSTEM_text_icon_line", TextIconLine},
    {"SYSTEM_auto_ignore_key_cancel", AutoIgnoreKeyCancel},
    {"SYSTEM_interrupt_play_speed", Nothing},
    {"SYSTEM_backlog_ignore_character_voice", BacklogIgnoreCharacterVoice},
    {"SYSTEM_text_margin_column", TextMarginColumn},
    {"SYSTEM_text_margin_row", TextMarginRowWord},
    {"SYSTEM_text_waitkey", TextWaitKey},
    {"SYSTEM_text_icon_disable", TextIconDisable},
    {"SYSTEM_text_icon_auto", TextIconAuto},
    {"SYSTEM_express_skip_animation_fps", Nothing},
    {"SYSTEM_sync_voice_and_text", SyncVoiceAndText},
    {"SYSTEM_movie_audio_volume", MovieAudioVolume},
    {"SYSTEM_backlog_voice_icon_shift_y", BacklogVoiceIconShiftY},
    {"SYSTEM_read_text_color_change", ReadTextColorChange},
    {"SYSTEM_ignore_voice_sync_text", IgnoreVoiceSyncText},
    {"SYSTEM_ignore_text_speed", IgnoreTextSpeed},
};

// Characters 2 to 7 of the name; the first (the sigil) and the eighth are not looked at.
bool HasSystemMark(const char* name) {
  for (int i = 0; i < 7; ++i) {
    if (name[i] == '\0') return false;
  }
  return std::memcmp(name + 1, "SYSTEM", 6) == 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

const char* SystemVariableWord(int index) {
  if (index < 0 || index >= kSystemVariableWordCount) return nullptr;
  return kRows[index].word;
}

int ApplySystemVariable(const char* name) {
  if (!name || !HasSystemMark(name)) return 0;
  AppliedValue value;
  {
    VariableTableGuard guard;
    value.entry = FindVariable(name);
    if (!value.entry) return 0;
    value.number = value.entry->number;
    CopyTextField(value.text, value.entry->text);
  }
  value.integer = TruncToInt32(value.number);
  // The words are compared from the ninth character of the name on ("SYSTEM_" is 7 bytes).
  const char* word = name[7] ? name + 8 : name + 7;
  const SystemVariableRow* row = nullptr;
  for (const SystemVariableRow& candidate : kRows) {
    if (StrEqual(word, candidate.word + 7)) {
      row = &candidate;
      break;
    }
  }
  if (!row) {
    // Left signalled: a waiter that began before this assignment still sees a change.
    plat::SetEvent(gSystem.VariableChangedEvent);
    return 0;
  }
  const int result = row->apply(value);
  if (result == RowStopped) return 0;
  plat::SetEvent(gSystem.VariableChangedEvent);
  plat::ResetEvent(gSystem.VariableChangedEvent);
  return result == RowApplied ? 1 : 0;
}

int MatchProductCode(const char* text) {
  if (!gSettings.ProductCode[0]) return 1;
  return text && std::strcmp(text, gSettings.ProductCode) == 0 ? 1 : 0;
}

int IsSafeResourcePath(const char* path) {
  if (!path) return 0;
  if (IsSeparator(path[0])) return 0;
  const unsigned char first = static_cast<unsigned char>(path[0]);
  if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && path[1] == ':') return 0;
  const char* component = path;
  for (const char* p = path;; p = SjisNextChar(p)) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return 0;
      if (*p == '\0') return 1;
      component = p + 1;
    }
  }
}

int IsSafeScriptName(const char* name) {
  if (!name) return 0;
  if (std::strncmp(name, "file:", 5) == 0) return IsSafeResourcePath(name + 5);
  return IsSafeResourcePath(name);
}
