/*
 * Turns keyboard and mouse messages into script variables, input events and direct actions on skip
 * mode, auto mode, the message window, the backlog and the menu. A press usually writes its
 * variable and sets its event, and the release undoes both. Several presses are first offered to
 * the current mode or to a text window, which may use them up before they are reported. Key-downs
 * and wheel steps share one debounce time, while Enter and the left button share one held flag.
 * Some handlers sleep, which holds up the thread that called them.
 */
#include "foundation/game_input.h"

#include "foundation/cursor.h"
#include "foundation/engine_state.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "foundation/system_ini.h"
#include "graphics/graphics_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/shell_open.h"
#include "scene/scene_services.h"
#include "script/script_vm.h"
#include "script/variables.h"
#include "text/text_services.h"

// Time in milliseconds of the last accepted key-down or wheel event; mouse buttons leave it alone.
std::atomic<uint32_t> LastInputTime{0};
// Set by Enter or the left button going down. The release of either clears it, as does a mouse
// move without the left button.
std::atomic<uint32_t> ConfirmButtonHeld{0};

namespace {

// The keys with a variable and an input code of their own.
struct KeyBinding {
  uint32_t virtualKey;
  const char* variable;
  uint32_t code;
};

constexpr KeyBinding kKeys[] = {
    {plat::kVkReturn, "$SYSTEM_keydown_enter", InputEnter},
    {plat::kVkShift, "$SYSTEM_keydown_shift", InputShift},
    {plat::kVkControl, "$SYSTEM_keydown_ctrl", InputCtrl},
    {plat::kVkEscape, "$SYSTEM_keydown_esc", InputEsc},
    {plat::kVkSpace, "$SYSTEM_keydown_space", InputSpace},
    {plat::kVkPrior, "$SYSTEM_keydown_pageup", InputPageUp},
    {plat::kVkNext, "$SYSTEM_keydown_pagedown", InputPageDown},
    {plat::kVkEnd, "$SYSTEM_keydown_end", InputEnd},
    {plat::kVkHome, "$SYSTEM_keydown_home", InputHome},
    {plat::kVkLeft, "$SYSTEM_keydown_left", InputLeft},
    {plat::kVkUp, "$SYSTEM_keydown_up", InputUp},
    {plat::kVkRight, "$SYSTEM_keydown_right", InputRight},
    {plat::kVkDown, "$SYSTEM_keydown_down", InputDown},
};

// Null for Tab, the letters and any key outside the table, so callers sort those out before they
// use the result.
const KeyBinding* FindKey(uint32_t virtualKey) {
  for (const KeyBinding& key : kKeys) {
    if (key.virtualKey == virtualKey) return &key;
  }
  return nullptr;
}

bool IsLetter(uint32_t virtualKey) { return virtualKey >= 'A' && virtualKey <= 'Z'; }

// "$SYSTEM_keydown_a" ... "$SYSTEM_keydown_z".
struct LetterVariable {
  // The prefix is 16 characters long, so the letter goes to index 16 and the terminator to 17. For
  // 'Q', 81 - 65 + 97 gives 113, which is 'q'.
  char name[18] = "$SYSTEM_keydown_";
  explicit LetterVariable(uint32_t virtualKey) {
    name[16] = static_cast<char>(virtualKey - 'A' + 'a');
    name[17] = '\0';
  }
};

// Key variables are polled, so they change without waking the variable waits.
void SetKeyVariable(const char* name, double value) { SetVariableNumber(name, value); }

// Call this after the variable is written, so that a woken waiter reads the new value.
void SignalVariableChange() { plat::SetEvent(gSystem.VariableChangedEvent); }

void Set(uint32_t code) { SetInputEvent(code, 1); }
void Reset(uint32_t code) { SetInputEvent(code, 0); }

void RedrawScreen() {
  SceneLockGuard sceneLock(SceneLock);
  // Without the lock the redraw is skipped.
  if (sceneLock.owns()) InvalidateScreenRect(0, 0, 800, 600);
}

void ShowMessageWindow() {
  SetTextErase(0);
  RedrawScreen();
}

void EndAutoMode() {
  // The variable must be zeroed first, because ApplyTextAuto takes the mode from it.
  SetVariableNumber("$SYSTEM_text_auto", 0);
  ApplyTextAuto();
}

// The debounce of key-downs: true when the key counts (and becomes the last input).
bool AcceptKeyInput() {
  const uint32_t now = plat::NowMs();
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. A
  // refused key does not renew the time, so a held key's repeats still get through once the
  // interval has passed.
  if (now - LastInputTime.load() < kInputDebounceMs) return false;
  LastInputTime = now;
  return true;
}

// Space toggles the message window, or ends skip mode.
void SpaceAction() {
  if (gSystem.SkipMode) {
    SetSkipMode(0);
    return;
  }
  SetTextErase(gSystem.TextErased ? 0 : 1);
  {
    SceneLockGuard sceneLock(SceneLock);
    if (sceneLock.owns()) {
      InvalidateScreenRect(0, 0, 800, 600);
      FrameDrawn = 1;  // the next frame is presented even if nothing else changed
    }
  }
  // The lock's scope has ended here, so other threads can take SceneLock during the pause.
  plat::SleepMs(100);
}

// Enter first ends a mode or advances a text window; true when a text window took it as a
// click, which ends the key's handling there.
bool EnterAction() {
  // One press ends at most one thing: with skip on and the window hidden, the first Enter stops
  // skipping and the second brings the window back. Both are still reported as Enter, since only a
  // text window's click returns true.
  if (IsRenderRunning() && CanOpenMenu()) {
    if (gSystem.SkipMode) {
      SetSkipMode(0);
    } else if (gSystem.TextErased) {
      ShowMessageWindow();
    } else if (IsSkipOrAutoMode() && !gSystem.AutoIgnoreKeyCancel) {
      EndAutoMode();
    } else if (ClickTextWindows()) {
      return true;
    }
    return false;
  }
  if (CanOpenMenu() && gSystem.SkipMode) SetSkipMode(0);
  return false;
}

void CtrlAction() {
  if (gSystem.TextErased) ShowMessageWindow();
  if (gSystem.SkipMode) {
    // Leaving skip mode has no condition, but entering it needs an open menu state, a running
    // render and no SkipLock.
    SetSkipMode(0);
  } else if (CanOpenMenu() && IsRenderRunning() && !gSystem.SkipLock) {
    SetSkipMode(1);
  }
}

}  // namespace

intptr_t OnKeyDown(const plat::WindowMessage& msg) {
  const uint32_t key = static_cast<uint32_t>(msg.wParam);
  if (key == plat::kVkF1) {
    plat::OpenFolderInShell(gSettings.SaveFolder);
    return 0;
  }
  const KeyBinding* binding = FindKey(key);
  // Keys without a use are dropped before the debounce, so they cannot make the next real key be
  // refused.
  if (!binding && key != plat::kVkTab && !IsLetter(key)) return 0;
  if (!AcceptKeyInput()) return 0;

  if (IsLetter(key)) {
    SetKeyVariable(LetterVariable(key).name, 1.0);
    char script[ScriptNameSize];
    GetShortcutScript(static_cast<char>(key), script, sizeof script);
    BeginIntrudeScript(script, nullptr);
    Set(InputAny);
    Set(InputLetter);
    return 0;
  }
  if (key == plat::kVkTab) {
    Set(InputTab);
    return 0;
  }
  // Letters and Tab have returned by now, so binding is not null in any case below. Variables are
  // written before their events are set, so a thread woken by the event finds the variable already
  // 1.
  switch (key) {
    case plat::kVkReturn:
      SetKeyVariable("$SYSTEM_XBOX360_button_a_down", 1.0);
      if (EnterAction()) return 0;
      ConfirmButtonHeld = 1;
      SetKeyVariable(binding->variable, 1.0);
      Set(InputEnter);
      return 0;
    case plat::kVkSpace:
      SetKeyVariable(binding->variable, 1.0);
      Set(InputAny);
      Set(InputSpace);
      if (CanOpenMenu() && IsRenderRunning()) SpaceAction();
      return 0;
    case plat::kVkControl:
      SetKeyVariable(binding->variable, 1.0);
      CtrlAction();
      Set(InputAny);
      Set(InputCtrl);
      return 0;
    case plat::kVkUp:
    case plat::kVkPrior:
      SetKeyVariable(binding->variable, 1.0);
      // When the backlog opens, the key's variable stays 1 but no input event is set.
      if (OpenBacklog(kBacklogTriggerKey)) return 0;
      Set(InputAny);
      Set(binding->code);
      return 0;
    case plat::kVkEscape:
      SetKeyVariable(binding->variable, 1.0);
      Set(InputAny);
      Set(InputEsc);
      // A message without key data was made by the engine, not typed: it closes only while
      // the game is on screen.
      if (msg.lParam != 0 || IsRenderRunning()) {
        plat::PostMessage(plat::kMainWindow, plat::kMsgClose, 0, 0);
      }
      return 0;
    default:  // Shift, Left, Right, Down, Page Down, End, Home
      SetKeyVariable(binding->variable, 1.0);
      Set(InputAny);
      Set(binding->code);
      return 0;
  }
}

// Releases skip the debounce, so a variable goes back to 0 even when a repeat of its key was
// refused. InputAny is set here too, so a wait for any input also wakes on a release.
intptr_t OnKeyUp(const plat::WindowMessage& msg) {
  const uint32_t key = static_cast<uint32_t>(msg.wParam);
  if (IsLetter(key)) {
    SetKeyVariable(LetterVariable(key).name, 0.0);
    Set(InputAny);
    Reset(InputLetter);
    return 0;
  }
  if (key == plat::kVkTab) {
    Set(InputAny);
    Reset(InputTab);
    return 0;
  }
  const KeyBinding* binding = FindKey(key);
  if (!binding) return 0;
  if (key == plat::kVkReturn) ConfirmButtonHeld = 0;
  SetKeyVariable(binding->variable, 0.0);
  Set(InputAny);
  if (key == plat::kVkReturn) Set(InputEnterUp);
  Reset(binding->code);
  if (key == plat::kVkEscape && gSystem.SkipMode) SetSkipMode(0);
  return 0;
}

intptr_t OnMouseWheel(const plat::WindowMessage& msg) {
  // The wheel distance sits in the signed high word, so the sign of the whole 32-bit value gives
  // the direction: 0x00780000 (+120) is up, 0xFF880000 (-120) is down.
  const bool up = static_cast<int32_t>(static_cast<uint32_t>(msg.wParam)) > 0;
  if (gSystem.SkipMode) {
    SetSkipMode(0);
    plat::SleepMs(500);
    return 0;
  }
  if (gSystem.TextErased) {
    ShowMessageWindow();
    return 0;
  }
  if (up) {
    if (OpenBacklog(kBacklogTriggerKey)) return 0;
    SetVariableNumber("$SYSTEM_mousewheel_up", 1.0);
  } else {
    SetVariableNumber("$SYSTEM_mousewheel_down", 1.0);
  }
  SignalVariableChange();
  const uint32_t now = plat::NowMs();
  // Only the event is rate-limited; the variable above is written for each step that gets this
  // far. A downward step that advances a text window sets no wheel event.
  if (IsRenderRunning() && now - LastInputTime.load() > kInputDebounceMs) {
    LastInputTime = now;
    if (up) {
      Set(InputWheelUp);
    } else if (!(CanOpenMenu() && ClickTextWindows())) {
      Set(InputWheelDown);
    }
  }
  return 0;
}

intptr_t OnLeftButtonDown(const plat::WindowMessage&) {
  if (IsRenderRunning()) {
    if (CanOpenMenu()) {
      // The order decides what a click does. Ending skip or auto mode falls through and the click
      // is still reported, whereas a click taken by a text window returns before the held flag,
      // variable and events are touched.
      if (gSystem.SkipMode) {
        SetSkipMode(0);
      } else if (gSystem.TextErased && GetCursorId() != plat::kCursorHand) {
        // A click off any clickable object only brings the window back.
        ShowMessageWindow();
        ConfirmButtonHeld = 1;
        // InputLeftDown is left unset, so waits for a click do not take this one.
        Set(InputAny);
        return 0;
      } else if (gSystem.TextAutoMode && !gSystem.AutoIgnoreKeyCancel) {
        EndAutoMode();
      } else if (ClickTextWindows()) {
        return 0;
      }
    }
  } else if (gSystem.SkipMode) {
    SetSkipMode(0);
  }
  ConfirmButtonHeld = 1;
  SetVariableNumber("$SYSTEM_l_button_down", 1.0);
  Set(InputAny);
  Set(InputLeftDown);
  Reset(InputLeftUp);
  return 0;
}

// The release variables drop back only after a pause, so that a script polling them sees the
// press even when the click was short.
intptr_t OnLeftButtonUp(const plat::WindowMessage&) {
  ConfirmButtonHeld = 0;
  // The events switch before the pause, so threads waiting on them are not delayed by the
  // variable's 100 ms.
  Set(InputLeftUp);
  Reset(InputLeftDown);
  if (FindOrCreateVariable("$SYSTEM_l_button_down")) {
    plat::SleepMs(100);
    SetVariableNumber("$SYSTEM_l_button_down", 0.0);
    SignalVariableChange();
  }
  return 0;
}

intptr_t OnRightButtonDown(const plat::WindowMessage&) {
  Set(InputRightDown);
  Reset(InputRightUp);
  // In skip mode the click only ends skipping: the right-button events have changed, but no menu
  // or backlog opens and the variable is not set.
  if (gSystem.SkipMode) {
    SetSkipMode(0);
    plat::SleepMs(500);
    return 0;
  }
  if (InvalidateBacklogArea()) {
    OpenBacklog(kBacklogTriggerRightButton);
  } else {
    char script[ScriptNameSize];
    GetScriptName(ScriptNameMenu, script, sizeof script);
    BeginIntrudeScript(script, "$SYSTEM_menu_enable");
  }
  SetVariableNumber("$SYSTEM_r_button_down", 1.0);
  Set(InputAny);
  return 0;
}

intptr_t OnRightButtonUp(const plat::WindowMessage&) {
  Set(InputRightUp);
  Reset(InputRightDown);
  if (FindOrCreateVariable("$SYSTEM_r_button_down")) {
    plat::SleepMs(100);
    SetVariableNumber("$SYSTEM_r_button_down", 0.0);
    SignalVariableChange();
  }
  return 0;
}

intptr_t OnMouseMove(const plat::WindowMessage& msg) {
  // Clears a held flag left over when the button's release never arrived here.
  if (!(msg.wParam & plat::kMouseLeft)) ConfirmButtonHeld = 0;
  Set(InputAny);
  ApplyCursor();
  return 0;
}
