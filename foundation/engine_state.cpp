#include "foundation/engine_state.h"

#include <cstring>

#include "foundation/engine_wait.h"
#include "foundation/locks.h"
#include "foundation/memory_block.h"
#include "foundation/number_pattern.h"
#include "foundation/numbers.h"
#include "foundation/system_block.h"
#include "foundation/window_messages.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "scene/scene_services.h"
#include "script/variables.h"

namespace {

struct EngineEventSlot {
  plat::Event* SystemBlock::*field;
  bool initiallySet;
};
// In the order InitEngine makes them.
constexpr EngineEventSlot kEngineEvents[] = {
    {&SystemBlock::QuitEvent, false},          {&SystemBlock::StateChangedEvent, false},
    {&SystemBlock::ScriptRunGate, true},       {&SystemBlock::CommandGate, true},
    {&SystemBlock::VoiceActivityEvent, false}, {&SystemBlock::SkipChangedEvent, false},
    {&SystemBlock::VariableChangedEvent, false},
};

// The main loop blocks in its wait for a window message and looks at QuitFlag and EngineState
// only between messages; a posted no-op message makes it look now.
void WakeMainLoop() { plat::PostMessage(plat::kMainWindow, MsgEngineWake, 0, 0); }

void SignalVariableChanged() { plat::SetEvent(gSystem.VariableChangedEvent); }

// Reads of flag variables: absent counts as 0.
double NumberOf(const char* name) { return GetVariableNumber(name, 0.0); }
bool FlagSet(const char* name) { return NumberOf(name) != 0.0; }

// Stores value in the variable when it exists; true when it did.
bool StoreIfExists(const char* name, double value) {
  VariableTableGuard guard;
  if (!VariableExists(name)) return false;
  return SetVariableNumber(name, value) != 0;
}

// Express-skip frames from the text of "#SYSTEM_skip_express_image": "pattern#N" gives the
// images the pattern names for 0..N, any other text names one image. Sprites that cannot be
// made are left out; the scene keeps at most kExpressSkipFrameLimit, so no more are made.
// Returns the null-terminated list (a memory block), or null when it cannot be allocated.
Sprite** BuildExpressSkipFrames(const char* text) {
  Sprite** frames = static_cast<Sprite**>(AllocBlock(sizeof(Sprite*) * (kExpressSkipFrameLimit + 1)));
  if (!frames) return nullptr;

  const char* hash = std::strrchr(text, '#');
  bool numbered = hash && hash[1] != '\0';
  bool anyDigit = false;
  if (numbered) {
    for (const char* p = hash + 1; *p; ++p) {
      if (*p >= '0' && *p <= '9')
        anyDigit = true;
      else if (*p != '+' && *p != '-')
        numbered = false;
    }
  }
  numbered = numbered && anyDigit;

  int count = 0;
  if (!numbered) {
    if (Sprite* s = CreateSpriteFromFile(text)) frames[count++] = s;
    return frames;
  }

  // The number after "#": signs, then digits, read like a decimal and bounded.
  const char* p = hash + 1;
  bool negative = false;
  while (*p == '+' || *p == '-') {
    if (*p == '-') negative = !negative;
    ++p;
  }
  int32_t last = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    last = last * 10 + (*p - '0');
    if (last > kExpressSkipMaxFrameNumber) last = kExpressSkipMaxFrameNumber;
  }
  if (negative) return frames;  // 0..N with N < 0 names no file

  char pattern[kVariableTextSize];
  const size_t patternLength = static_cast<size_t>(hash - text);
  std::memcpy(pattern, text, patternLength);
  pattern[patternLength] = '\0';

  char name[kVariableTextSize];
  for (int32_t i = 0; i <= last && count < kExpressSkipFrameLimit; ++i) {
    if (!FormatNumberPattern(name, sizeof name, pattern, i)) break;  // a refused pattern names nothing
    if (Sprite* s = CreateSpriteFromFile(name)) frames[count++] = s;
  }
  return frames;
}

}  // namespace

int CreateEngineEvents() {
  for (const EngineEventSlot& e : kEngineEvents) {
    plat::Event*& event = gSystem.*(e.field);
    if (!event) event = plat::CreateEvent(e.initiallySet);
  }
  return 1;
}

void DestroyEngineEvents() {
  for (const EngineEventSlot& e : kEngineEvents) {
    plat::Event*& event = gSystem.*(e.field);
    plat::DestroyEvent(event);
    event = nullptr;
  }
}

int SetEngineState(uint32_t state) {
  gSystem.PreviousEngineState = gSystem.EngineState.load();
  gSystem.EngineState = state;
  plat::SetEvent(gSystem.StateChangedEvent);
  if (state == StateStart || state == StateLoadRequested) WakeMainLoop();
  return 1;
}

int IsEngineRunning() { return IsRunningState(gSystem.EngineState.load()) ? 1 : 0; }

void RequestQuit() {
  gSystem.QuitFlag = 1;
  plat::SetEvent(gSystem.QuitEvent);
  plat::SignalQuit();
  WakeMainLoop();
}

double GetPlaySpeedFactor() {
  const SystemBlock& s = gSystem;
  if (s.EngineState.load() == StateSystemScreen) return s.PlaySpeedTable[3];
  if (s.SkipMode.load()) return s.PlaySpeedTable[12];
  // The index is also written in place (saves, the applier); never read past the table.
  uint32_t index = s.PlaySpeedIndex.load();
  if (index < 1) index = 1;
  if (index > 12) index = 12;
  return s.PlaySpeedTable[index];
}

int SetPlaySpeed(int32_t index) {
  const int32_t clamped = ClampInt32(index, 1, 12);
  gSystem.PlaySpeedIndex = static_cast<uint32_t>(clamped);
  if (StoreIfExists("#SYSTEM_play_speed", clamped)) SignalVariableChanged();
  return 1;
}

int IsSkipOrAutoMode() {
  if (gSystem.SkipMode.load()) return 1;
  return static_cast<int>(gSystem.TextAutoMode.load());
}

int SetSkipMode(int on) {
  SystemBlock& s = gSystem;
  s.SkipMode = static_cast<uint32_t>(on);
  if (on) {
    // The frames are made before SceneLock is taken: loading an image takes ImageLoadLock,
    // which comes before SceneLock in the lock order.
    Sprite** frames = nullptr;
    char text[kVariableTextSize];
    if (s.SkipExpress.load() && GetVariableText("#SYSTEM_skip_express_image", text, sizeof text)) {
      frames = BuildExpressSkipFrames(text);
      if (!frames) return 0;
    }
    if (frames) {
      SceneLockGuard sceneLock(SceneLock);
      if (sceneLock.owns()) {
        SetExpressSkipImages(frames, nullptr);  // takes the sprites; the list stays ours
      } else {
        // Quitting with the scene held elsewhere: the sprites are nobody's but ours.
        for (Sprite** entry = frames; *entry; ++entry) {
          if ((*entry)->release) (*entry)->release(entry);
        }
      }
    }
    FreeBlock(frames);
    plat::SetEvent(s.SkipChangedEvent);
  } else {
    uint32_t elapsed = plat::NowMs() - s.SkipStartTime.load();
    const int32_t minimum = s.SkipExpressMinimumTime.load();
    if (s.SkipExpress.load() && minimum != 0) {
      // Keep the express-skip frames on screen for the minimum time; SceneLock is not held,
      // so the render thread can draw them.
      while (!s.QuitFlag.load() && static_cast<int64_t>(elapsed) < minimum) {
        if (!ObjectSystemRunning.load() || RenderPaused.load()) SetRenderPaused(1);
        const uint32_t before = plat::NowMs();
        const uint32_t r = WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr,
                                            static_cast<uint32_t>(CurrentFrameInterval()));
        if (r == WaitQuit || r == WaitStateChanged) break;
        elapsed += plat::NowMs() - before;
      }
    }
    s.SkipExpress = 0;
    {
      SceneLockGuard sceneLock(SceneLock);
      if (sceneLock.owns()) SetExpressSkipImages(nullptr, nullptr);
    }
    SetVariableNumber("#SYSTEM_skip_express", 0);
  }

  {
    VariableTableGuard guard;
    if (VariableExists("$SYSTEM_skip") && TruncToInt32(NumberOf("$SYSTEM_skip")) != on) {
      SetVariableNumber("$SYSTEM_skip", on);
      SignalVariableChanged();
    }
  }
  s.SkipStartTime = plat::NowMs();
  return 1;
}

int ApplyTextAuto() {
  SystemBlock& s = gSystem;
  if (!VariableExists("$SYSTEM_text_auto")) return 1;
  if (s.TextAutoLock.load()) {
    SetVariableNumber("$SYSTEM_text_auto", 0);
    s.TextAutoMode = 0;
  } else {
    s.TextAutoMode = static_cast<uint32_t>(TruncToInt32(NumberOf("$SYSTEM_text_auto")));
    SceneLockGuard sceneLock(SceneLock);
    if (sceneLock.owns()) {
      InvalidateScreenRect(0, 0, 800, 600);
      if (s.TextAutoMode.load())
        RestartWaitIcon(255);
      else
        SetWaitIconMode(0);
    }
  }
  SignalVariableChanged();
  return 1;
}

void SetTextErase(int hide) {
  SystemBlock& s = gSystem;
  s.TextErased = (hide && s.TextEraseLock.load()) ? 0u : static_cast<uint32_t>(hide);
  if (StoreIfExists("$SYSTEM_text_erase", s.TextErased.load() ? 1.0 : 0.0)) SignalVariableChanged();
  if (s.SkipMode.load() || s.TextAutoMode.load()) {
    SetVariableNumber("$SYSTEM_text_auto", 0);
    ApplyTextAuto();
  }
}

int CanOpenMenu() {
  if (gSystem.EngineState.load() != StateRunning) return 0;
  if (FlagSet("$SYSTEM_menu_enable") || FlagSet("$SYSTEM_menu_lock")) return 0;
  return 1;
}

int IsMenuUnlocked() { return FlagSet("$SYSTEM_menu_lock") ? 0 : 1; }

int ClearFlagVariable(const char* name) {
  {
    VariableTableGuard guard;
    VariableEntry* entry = FindVariable(name);
    if (!entry || entry->number == 0.0) return 0;
    entry->number = 0.0;
  }
  SignalVariableChanged();
  return 1;
}

int ClearMenuFlags() {
  static const char* const kMenuFlags[] = {
      "$SYSTEM_menu_enable",        "$SYSTEM_backlog_enable",     "$SYSTEM_menu_back_select",
      "$SYSTEM_menu_load_enable",   "$SYSTEM_menu_save_enable",   "$SYSTEM_menu_config_enable",
      "$SYSTEM_menu_close_enable",  "$SYSTEM_menu_reset_enable",  "$SYSTEM_save_lock",
      "$SYSTEM_load_lock",
  };
  for (const char* name : kMenuFlags) {
    {
      VariableTableGuard guard;
      VariableEntry* entry = FindVariable(name);
      if (!entry) continue;
      entry->number = 0.0;
      std::memset(entry->text, 0, sizeof entry->text);
    }
    SignalVariableChanged();
  }
  return 1;
}
