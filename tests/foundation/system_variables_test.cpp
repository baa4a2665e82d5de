/*
 * Runs ApplySystemVariable against a table of rows: each row arranges engine state, assigns one
 * script variable, applies it, then compares the return value and what changed in the engine.
 * Messages sent to the main window end up in gSent through a recording procedure, posted ones are
 * counted by draining the queue, and message box texts are gathered in gBoxes. These records and
 * the engine's blocks are globals, so the fixture resets them before a row starts. Further tests
 * cover names outside the word table, the path rules for resources and scripts, and the product
 * code comparison.
 */
#include "foundation/system_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/sjis_text.h"
#include "foundation/system_ini.h"
#include "foundation/window_messages.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "foundation/window_block.h"
#include "graphics/graphics_services.h"
#include "scene/render_frame.h"
#include "script/script_vm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/ini_fixture.h"
#include "text/text_services.h"
#include "text/text_standins.h"

namespace {

// What the main window's procedure received (sent messages run inline on the test thread).
struct SentMessage {
  // At least MsgUser, because RecordingProcedure drops lower numbers.
  uint32_t message;
  // Kept because one message number can serve several requests: MsgSwitchScreenMode carries the
  // screen mode here, for example ScreenModeRelayout.
  uintptr_t wParam;
};
// No lock guards this list. It relies on the sends running on the test thread, and Fresh empties
// it between rows.
std::vector<SentMessage> gSent;
// Texts of the boxes shown during the current row, in order, appended by the policy that Fresh
// installs.
std::vector<std::string> gBoxes;

// Records a message and answers 0. Posted messages are looked for separately by Posted, which
// reads the queue itself.
intptr_t RecordingProcedure(const plat::WindowMessage& m) {
  // Leaving out numbers below MsgUser lets a check such as gSent.empty() speak of the engine's own
  // messages, whatever the platform sends besides.
  if (m.message >= MsgUser) gSent.push_back({m.message, m.wParam});
  return 0;
}

// Takes the place of the string table: the text names the id that was asked for, so id 105 gives
// "text 105" and a check can tell which string was shown. snprintf cuts the text to the capacity
// and ends it with a zero.
int StringIds(uint32_t id, char* dest, size_t capacity) {
  std::snprintf(dest, capacity, "text %u", id);
  return 1;
}

// Fixture whose reset can be run again in the middle of a test: the table loops call Fresh once
// per row, so one test body goes through many separate engine states.
class SystemVariablesTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Fresh begins by tearing the engine down, so the base SetUp has to have run before it.
    Fresh();
  }
  void TearDown() override {
    // The full screen flag lies in a global that outlives the fixture, so a row that set it must
    // not decide the mode for a later test.
    gWindow.FullScreen = 0;
    // The box policy and the string loader were installed by Fresh. Both are replaced here so that
    // later tests do not go on through this file's functions.
    plat::SetHeadlessBoxPolicy(nullptr);
    SetStringTableLoader(nullptr);
    ClearSettingsBlock();
    EngineFixture::TearDown();
  }
  // Everything a row may touch, back to its start: one row cannot leak into the next.
  void Fresh() {
    // Closes the SetUp still open from the previous round. Each call to Fresh leaves exactly one
    // SetUp open again, and the fixture's TearDown closes the last one.
    EngineFixture::TearDown();
    EngineFixture::SetUp();
    // Rows that say nothing about the mode therefore run windowed.
    gWindow.FullScreen = 0;
    // Also removes a product code that an earlier row copied in. With the code left in place, a
    // later row's text would be compared with it.
    ClearSettingsBlock();
    ResetIntrudeRequestLog();
    // A new log makes lastText and lastWaitIconKind speak of the current row alone.
    gTextStandinLog = TextStandinLog{};
    // Cleared after the engine has been torn down and set up, so messages recorded during that
    // work are not counted for the row.
    gSent.clear();
    gBoxes.clear();
    plat::SetWindowProcedure(plat::kMainWindow, RecordingProcedure);
    // The lambda captures nothing and reaches gBoxes as a global. Each box is answered with OK at
    // once, so a row that raises one runs on without a user.
    plat::SetHeadlessBoxPolicy([](const plat::ShownBox& box) {
      gBoxes.push_back(box.text);
      return plat::kBoxOk;
    });
    SetStringTableLoader(StringIds);
    // The margins are globals of their own, outside gSystem and gSettings, and the margin rows
    // leave 2 and 30 in them.
    TextMarginLine = 0;
    TextMarginRow = 0;
  }
};

// Sets the flag alone and performs no switch, so it adds nothing to gSent or to the queue. The
// plain signature lets a row use it directly as its arrange step.
void MakeFullScreen() { gWindow.FullScreen = 1; }
void MakeWindowed() { gWindow.FullScreen = 0; }

// Reads the variable back after the apply, to see whether a corrected value was written to it. The
// default -12345 is a number no row expects, so a missing variable fails the comparison and cannot
// pass for 0.
double Number(const char* name) { return GetVariableNumber(name, -12345); }
// True only when the dirty rectangle is exactly the whole 800 by 600 scene. A false result rules
// out a full redraw, but not a smaller dirty area.
bool Redrawn() {
  const DirtyRectRecord r = ReadDirtyRect();
  return r.left == 0 && r.top == 0 && r.right == 800 && r.bottom == 600;
}
// Posted messages of that number and wParam (taken out of the queue).
constexpr uintptr_t kAnyParam = ~uintptr_t{0};
// Counts by emptying the whole queue, messages of other numbers included. A second call in the
// same check would find nothing left, so each check calls it once at most.
int Posted(uint32_t message, uintptr_t wParam = kAnyParam) {
  int n = 0;
  plat::WindowMessage m;
  // The loop ends because each peek removes the message it returns. If the messages stayed queued,
  // the first one would be read for ever.
  while (plat::PeekMessage(&m, true))
    if (m.message == message && (wParam == kAnyParam || m.wParam == wParam)) ++n;
  return n;
}

// 600 bytes, well over the 511 that the two list rows expect to be kept. It has to be defined
// above kCases, whose rows hold its c_str() pointer and are initialised after it.
const std::string kLong(600, 'v');

// One row of the main test. arrange and check are plain function pointers, so the rows' lambdas
// cannot capture and work through the global blocks and the records above.
struct Case {
  const char* label;
  // Full name with its leading # or $. The test drops that first character to find the word in the
  // table.
  const char* variable;  // assigned, then applied
  // Stored in the entry even when text is given; the rows with text pass 0.
  double number;
  // Also picks the variable's kind in Assign: null makes a number, while "" makes a text variable
  // that is empty, as the row that clears the current path needs.
  const char* text;      // the variable's text (null: empty)
  void (*arrange)();     // null: nothing
  // Expected return value. 1 does not mean that something changed: play speed 0 returns 1 and
  // leaves the speed at 3. The rows with 0 are refused paths and a wrong product code in a running
  // game.
  int result;
  // Null where the row looks only at the return value and the event, as for the save lock.
  void (*check)();
};

// One row or more per word, in table order; the edge cases sit beside their word.
const Case kCases[] = {
    {"play speed 5", "#SYSTEM_play_speed", 5, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 5u); }},
    {"play speed 0 changes nothing", "#SYSTEM_play_speed", 0, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 3u); }},
    {"play speed -1 changes nothing", "#SYSTEM_play_speed", -1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 3u); }},
    {"play speed 20 is 12, written back", "#SYSTEM_play_speed", 20, nullptr, nullptr, 1, [] {
       // The limit is applied on both sides: the index becomes 12, and the script's variable goes
       // from 20 to 12, so a script reads the speed really in use.
       EXPECT_EQ(gSystem.PlaySpeedIndex.load(), 12u);
       EXPECT_EQ(Number("#SYSTEM_play_speed"), 12);
     }},
    {"bgm off", "#SYSTEM_sound_bgm", 0, nullptr, [] { gSettings.BgmOn = 1; }, 1,
     [] { EXPECT_EQ(gSettings.BgmOn.load(), 0u); }},
    {"se on", "#SYSTEM_sound_se", 2, nullptr, nullptr, 1, [] { EXPECT_EQ(gSettings.SeOn.load(), 1u); }},
    {"voice on by a fraction", "$SYSTEM_sound_voice", 0.25, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSettings.VoiceOn.load(), 1u); }},
    {"bgm volume 1500 is 1000", "#SYSTEM_sound_volume_bgm", 1500, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSettings.BgmVolume.load(), 1000); }},
    {"bgm volume -5 is 0", "#SYSTEM_sound_volume_bgm", -5, nullptr,
     [] { gSettings.BgmVolume = 700; }, 1, [] { EXPECT_EQ(gSettings.BgmVolume.load(), 0); }},
    {"bgm volume 999.9 is 999", "#SYSTEM_sound_volume_bgm", 999.9, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSettings.BgmVolume.load(), 999); }},
    {"se volume", "#SYSTEM_sound_volume_se", 400, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSettings.SeVolume.load(), 400); }},
    {"voice volume", "#SYSTEM_sound_volume_voice", 1000, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSettings.VoiceVolume.load(), 1000); }},
    {"window full 1 while windowed posts the switch", "#SYSTEM_window_full", 1, nullptr,
     MakeWindowed, 1, [] { EXPECT_EQ(Posted(MsgSwitchScreenMode, ScreenModeFullScreen), 1); }},
    {"window full 1 in StateStart changes nothing", "#SYSTEM_window_full", 1, nullptr,
     [] {
       // Windowed, so that 1 asks for a real change and only StateStart can be what holds the
       // switch back.
       MakeWindowed();
       gSystem.EngineState = StateStart;
     },
     1, [] { EXPECT_EQ(Posted(MsgSwitchScreenMode), 0); }},
    {"window full 1 under the lock reads 0, window stays", "#SYSTEM_window_full", 1, nullptr,
     [] {
       // The lock turns the request into 0. The window is already windowed, so the variable falls
       // from 1 to 0 and there is no switch to post.
       MakeWindowed();
       gSystem.WindowFullLock = 1;
     },
     1,
     [] {
       EXPECT_EQ(Number("#SYSTEM_window_full"), 0);
       EXPECT_EQ(Posted(MsgSwitchScreenMode), 0);
     }},
    {"window full 1 under the lock in full screen goes back", "#SYSTEM_window_full", 1, nullptr,
     [] {
       // The same locked request, starting from full screen: read as 0 it now differs from the
       // current mode, so a switch to windowed is posted although the script asked for 1.
       MakeFullScreen();
       gSystem.WindowFullLock = 1;
     },
     1,
     [] {
       EXPECT_EQ(Number("#SYSTEM_window_full"), 0);
       EXPECT_EQ(Posted(MsgSwitchScreenMode, ScreenModeWindowed), 1);
     }},
    {"window full 0 in full screen switches", "#SYSTEM_window_full", 0, nullptr, MakeFullScreen, 1,
     [] { EXPECT_EQ(Posted(MsgSwitchScreenMode, ScreenModeWindowed), 1); }},
    {"window full 0 while windowed", "#SYSTEM_window_full", 0, nullptr, MakeWindowed, 1,
     [] { EXPECT_EQ(Posted(MsgSwitchScreenMode), 0); }},
    {"window full 2 is no mode", "#SYSTEM_window_full", 2, nullptr, MakeFullScreen, 1,
     [] { EXPECT_EQ(Posted(MsgSwitchScreenMode), 0); }},
    {"menu lock ends skip and shows the window", "$SYSTEM_menu_lock", 1, nullptr,
     [] {
       // Both flags are raised first, so that the check can see the one lock clear each of them.
       gSystem.SkipMode = 1;
       gSystem.TextErased = 1;
     },
     1,
     [] {
       EXPECT_EQ(gSystem.SkipMode.load(), 0u);
       EXPECT_EQ(gSystem.TextErased.load(), 0u);
     }},
    {"menu lock 0", "$SYSTEM_menu_lock", 0, nullptr, [] { gSystem.SkipMode = 1; }, 1,
     [] { EXPECT_EQ(gSystem.SkipMode.load(), 1u); }},
    {"backlog lock", "$SYSTEM_backlog_lock", 1, nullptr, nullptr, 1, nullptr},
    {"text auto", "$SYSTEM_text_auto", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.TextAutoMode.load(), 1u); }},
    {"text speed", "#SYSTEM_text_speed", 250, nullptr, nullptr, 1,
     [] { EXPECT_FLOAT_EQ(gSystem.TextSpeed.load(), 0.25f); }},
    {"text erase hides and redraws", "$SYSTEM_text_erase", 1, nullptr, nullptr, 1, [] {
       EXPECT_EQ(gSystem.TextErased.load(), 1u);
       EXPECT_TRUE(Redrawn());
     }},
    {"spt name", "$SYSTEM_spt_name", 0, "x", nullptr, 1, nullptr},
    {"skip", "$SYSTEM_skip", 1, nullptr, nullptr, 1, [] { EXPECT_EQ(gSystem.SkipMode.load(), 1u); }},
    {"keep skip", "#SYSTEM_keep_skip", 3, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.KeepSkip.load(), 1u); }},
    {"skip absolute", "#SYSTEM_skip_absolute", 0.5, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SkipAbsolute.load(), 1u); }},
    {"voice list cut at 511 bytes", "#SYSTEM_voice_enable_list", 0, kLong.c_str(), nullptr, 1,
     [] { EXPECT_EQ(std::string(gSettings.VoiceEnableList), std::string(511, 'v')); }},
    {"voice another", "#SYSTEM_voice_enable_another", 0, nullptr,
     [] { gSettings.VoiceEnableAnother = 1; }, 1,
     [] { EXPECT_EQ(gSettings.VoiceEnableAnother.load(), 0u); }},
    {"product code without a code set", "$SYSTEM_product_code", 0, "anything", nullptr, 1,
     [] { EXPECT_EQ(gSystem.QuitFlag.load(), 0u); }},
    {"product code right", "$SYSTEM_product_code", 0, "TV-01",
     [] { std::strcpy(gSettings.ProductCode, "TV-01"); }, 1,
     [] { EXPECT_EQ(gSystem.QuitFlag.load(), 0u); }},
    {"product code wrong case ends a running game", "$SYSTEM_product_code", 0, "tv-01",
     [] { std::strcpy(gSettings.ProductCode, "TV-01"); }, 0,
     [] { EXPECT_EQ(gSystem.QuitFlag.load(), 1u); }},
    {"product code wrong in StateStart is accepted", "$SYSTEM_product_code", 0, "XX",
     [] {
       // "XX" does not match "TV-01", which ends the game in the row above. Here StateStart alone
       // makes the difference, and QuitFlag stays 0.
       std::strcpy(gSettings.ProductCode, "TV-01");
       gSystem.EngineState = StateStart;
     },
     1, [] { EXPECT_EQ(gSystem.QuitFlag.load(), 0u); }},
    {"text interval", "#SYSTEM_text_interval", 40, nullptr, nullptr, 1,
     [] { EXPECT_EQ(TextInterval.load(), 40u); }},
    {"current path relative", "$SYSTEM_current_path", 0, "data\\", nullptr, 1,
     [] { EXPECT_EQ(ResourcePathPrefixOf(), "data\\"); }},
    {"current path empty clears", "$SYSTEM_current_path", 0, "",
     [] { SetResourcePathPrefix("old\\"); }, 1,
     [] { EXPECT_EQ(ResourcePathPrefixOf(), ""); }},
    {"current path with a 0x5C trail byte before dots", "$SYSTEM_current_path", 0,
     "\x95\x5C..\\",  // "表..\" : one component "表.."
     nullptr, 1, [] { EXPECT_EQ(ResourcePathPrefixOf(), "\x95\x5C..\\"); }},
    {"current path .. refused", "#SYSTEM_current_path", 0, "data\\..\\..\\",
     [] { SetResourcePathPrefix("old\\"); }, 0,
     [] { EXPECT_EQ(ResourcePathPrefixOf(), "old\\"); }},
    {"current path absolute refused", "#SYSTEM_current_path", 0, "/etc/",
     [] { SetResourcePathPrefix("old\\"); }, 0,
     [] { EXPECT_EQ(ResourcePathPrefixOf(), "old\\"); }},
    {"current path drive refused", "#SYSTEM_current_path", 0, "C:\\data\\", nullptr, 0,
     [] { EXPECT_EQ(ResourcePathPrefixOf(), ""); }},
    {"auto wait per character", "#SYSTEM_auto_wait_per_character", 60, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.AutoWaitPerCharacter.load(), 60u); }},
    {"auto text break voice", "#SYSTEM_auto_text_break_voice", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.AutoTextBreakVoice.load(), 1u); }},
    {"click break voice", "#SYSTEM_click_break_voice", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.ClickBreakVoice.load(), 1u); }},
    {"save last select", "$SYSTEM_save_last_select", 1, nullptr, nullptr, 1, nullptr},
    {"last text rebuilt by characters", "$SYSTEM_last_text", 0, "a\x82\xA0",  // "aあ"
     nullptr, 1,
     [] { EXPECT_EQ(gTextStandinLog.lastText, (std::vector<uint32_t>{0x61, 0x82A0})); }},
    {"show cursor nudges the cursor only", "$SYSTEM_show_cursor", 1, nullptr,
     [] { gSystem.BreakPlayMovie = 1; }, 1,
     [] {
       EXPECT_EQ(Posted(plat::kMsgMouseMove), 1);
       // The flag was raised by arrange, so this shows that the word leaves the movie flag as it
       // was.
       EXPECT_EQ(gSystem.BreakPlayMovie.load(), 1u);
     }},
    {"show cursor 0", "$SYSTEM_show_cursor", 0, nullptr, nullptr, 1,
     [] { EXPECT_EQ(Posted(plat::kMsgMouseMove), 0); }},
    {"break play movie", "$SYSTEM_break_play_movie", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.BreakPlayMovie.load(), 1u); }},
    {"low thread priority 1", "#SYSTEM_low_thread_priority", 1, nullptr, nullptr, 1, [] {
       EXPECT_EQ(gSystem.LowThreadPriority.load(), 1u);
     }},
    {"low thread priority 0", "#SYSTEM_low_thread_priority", 0, nullptr,
     [] { gSystem.LowThreadPriority = 1; }, 1,
     [] {
       EXPECT_EQ(gSystem.LowThreadPriority.load(), 0u);
     }},
    {"low thread priority 2 does nothing", "#SYSTEM_low_thread_priority", 2, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.LowThreadPriority.load(), 0u); }},
    {"text erase lock shows the window", "$SYSTEM_text_erase_lock", 1, nullptr,
     [] { gSystem.TextErased = 1; }, 1,
     [] {
       EXPECT_EQ(gSystem.TextEraseLock.load(), 1u);
       EXPECT_EQ(gSystem.TextErased.load(), 0u);
     }},
    {"skip lock ends skip", "$SYSTEM_skip_lock", 1, nullptr, [] { gSystem.SkipMode = 1; }, 1, [] {
       EXPECT_EQ(gSystem.SkipLock.load(), 1u);
       EXPECT_EQ(gSystem.SkipMode.load(), 0u);
     }},
    {"aspect fixed 1 without interpolation refused", "#SYSTEM_video_aspect_fixed", 1, nullptr,
     [] {
       // HardwareInterpolation is left as Fresh leaves it, unlike in the next row. ScalingMode
       // starts at 2 so that an untouched value can be told from the 1 being requested.
       MakeFullScreen();
       gSystem.ScalingMode = 2;
     },
     1,
     [] {
       // The number comes from StringIds, so this checks that string 105 was the one shown.
       EXPECT_EQ(gBoxes, std::vector<std::string>{"text 105"});
       EXPECT_EQ(Number("#SYSTEM_video_aspect_fixed"), 0);
       EXPECT_EQ(gSystem.ScalingMode.load(), 2u);
       EXPECT_EQ(gSystem.AspectFixedMode.load(), 0u);
       // Even in full screen a refused mode sends no message and asks for no redraw: only the box
       // and the variable, set back from 1 to 0, show that the request was made.
       EXPECT_TRUE(gSent.empty());
       EXPECT_FALSE(Redrawn());
     }},
    {"aspect fixed 1 with interpolation, windowed", "#SYSTEM_video_aspect_fixed", 1, nullptr,
     [] {
       MakeWindowed();
       gSystem.HardwareInterpolation = 1;
     },
     1,
     [] {
       EXPECT_EQ(gSystem.ScalingMode.load(), 1u);
       EXPECT_EQ(gSystem.AspectFixedMode.load(), 1u);
       // Windowed, the new scaling needs a redraw but no screen mode message; the full screen rows
       // below are the ones that expect a message.
       EXPECT_TRUE(gSent.empty());
       EXPECT_TRUE(Redrawn());
     }},
    {"aspect fixed on in full screen", "#SYSTEM_video_aspect_fixed", 2, nullptr, MakeFullScreen, 1,
     [] {
       // ASSERT leaves this check when the size is wrong, so gSent[0] is not read from an empty
       // list.
       ASSERT_EQ(gSent.size(), 1u);
       EXPECT_EQ(gSent[0].message, MsgLeaveExclusiveAndEnterFullScreen);
     }},
    {"aspect fixed off in full screen", "#SYSTEM_video_aspect_fixed", 0, nullptr,
     [] {
       // Starts with the fixed aspect on in mode 2, so that 0 is a change from on to off and needs
       // the message for entering plain full screen.
       MakeFullScreen();
       gSystem.AspectFixedMode = 2;
       gSystem.ScalingMode = 2;
     },
     1,
     [] {
       ASSERT_EQ(gSent.size(), 1u);
       EXPECT_EQ(gSent[0].message, MsgEnterFullScreen);
       EXPECT_EQ(gSystem.ScalingMode.load(), 2u);  // the last non-zero mode is kept
     }},
    {"aspect fixed new scaling in full screen", "#SYSTEM_video_aspect_fixed", 3, nullptr,
     [] {
       // From 2 to 3 the fixed aspect stays on and only the scaling differs, so the check expects
       // a new layout of the screen and neither of the two messages for entering full screen.
       MakeFullScreen();
       gSystem.AspectFixedMode = 2;
       gSystem.ScalingMode = 2;
     },
     1,
     [] {
       ASSERT_EQ(gSent.size(), 1u);
       // The window full rows look for this same number in the queue with Posted. Here it is sent,
       // so it is found in gSent.
       EXPECT_EQ(gSent[0].message, MsgSwitchScreenMode);
       EXPECT_EQ(gSent[0].wParam, ScreenModeRelayout);
     }},
    {"aspect fixed 7 is no mode", "#SYSTEM_video_aspect_fixed", 7, nullptr,
     [] { gSystem.AspectFixedMode = 2; }, 1,
     [] {
       // An unknown mode counts as off: the variable goes from 7 to 0 and the mode from 2 to 0.
       // Window full differs, as its unknown value 2 posts no switch even from full screen.
       EXPECT_EQ(Number("#SYSTEM_video_aspect_fixed"), 0);
       EXPECT_EQ(gSystem.AspectFixedMode.load(), 0u);
     }},
    {"save lock", "$SYSTEM_save_lock", 1, nullptr, nullptr, 1, nullptr},
    {"load lock", "$SYSTEM_load_lock", 1, nullptr, nullptr, 1, nullptr},
    {"close script", "$SYSTEM_script_close", 0, "sys\\close.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameClose), "sys\\close.tvs"); }},
    {"close script from a file: name", "$SYSTEM_script_close", 0, "file:sys/close.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameClose), "file:sys/close.tvs"); }},
    {"close script file: with .. refused", "$SYSTEM_script_close", 0, "file:../../x.tvs",
     [] { SetCloseScript("close.tvs"); }, 0,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameClose), "close.tvs"); }},
    {"icon x", "$SYSTEM_position_x_text_icon", -5, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.TextIconPosX.load(), -5); }},
    {"icon y", "$SYSTEM_position_y_text_icon", 12.9, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.TextIconPosY.load(), 12); }},
    {"text auto lock ends auto", "$SYSTEM_text_auto_lock", 1, nullptr,
     [] {
       // The script variable and the engine flag are set separately, because the lock has to clear
       // both. Otherwise the script would still read 1 while auto mode is off.
       SetVariableNumber("$SYSTEM_text_auto", 1);
       gSystem.TextAutoMode = 1;
     },
     1,
     [] {
       EXPECT_EQ(gSystem.TextAutoLock.load(), 1u);
       EXPECT_EQ(gSystem.TextAutoMode.load(), 0u);
       EXPECT_EQ(Number("$SYSTEM_text_auto"), 0);
     }},
    {"menu script", "$SYSTEM_script_menu", 0, "menu.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameMenu), "menu.tvs"); }},
    {"menu script absolute refused", "$SYSTEM_script_menu", 0, "\\menu.tvs",
     [] { SetMenuScript("menu.tvs"); }, 0,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameMenu), "menu.tvs"); }},
    {"save script", "$SYSTEM_script_save", 0, "save.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameSave), "save.tvs"); }},
    {"load script", "$SYSTEM_script_load", 0, "load.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameLoad), "load.tvs"); }},
    {"config script", "$SYSTEM_script_config", 0, "config.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameConfig), "config.tvs"); }},
    {"return script", "$SYSTEM_script_return", 0, "return.tvs", nullptr, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameReturn), "return.tvs"); }},
    {"reset script off", "$SYSTEM_script_reset", 0, "", [] { SetResetScript("reset.tvs"); }, 1,
     [] { EXPECT_EQ(ScriptNameOf(ScriptNameReset), ""); }},
    {"debug script", "$SYSTEM_script_debug", 0, "debug.tvs", nullptr, 1, nullptr},
    {"window full lock in full screen sends nothing", "$SYSTEM_window_full_lock", 1, nullptr,
     MakeFullScreen, 1,
     [] {
       EXPECT_EQ(gSystem.WindowFullLock.load(), 1u);
       EXPECT_TRUE(gSent.empty());
       EXPECT_EQ(Posted(plat::kMsgCommand), 0);
     }},
    {"thumbnail width", "#SYSTEM_save_thumbnail_width", 160, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SaveThumbnailWidth.load(), 160u); }},
    {"thumbnail width 0 kept", "#SYSTEM_save_thumbnail_width", 0, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SaveThumbnailWidth.load(), 100u); }},
    {"thumbnail height -1 kept", "#SYSTEM_save_thumbnail_height", -1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SaveThumbnailHeight.load(), 75u); }},
    {"skip express", "#SYSTEM_skip_express", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SkipExpress.load(), 1u); }},
    {"skip express minimum time", "#SYSTEM_skip_express_minimum_time", 3000, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SkipExpressMinimumTime.load(), 3000); }},
    {"skip express minimum time -1 kept", "#SYSTEM_skip_express_minimum_time", -1, nullptr,
     [] { gSystem.SkipExpressMinimumTime = 500; }, 1,
     [] { EXPECT_EQ(gSystem.SkipExpressMinimumTime.load(), 500); }},
    {"page icon while shown restarts", "$SYSTEM_text_icon_page", 0, "icon%d.png#3",
     [] { WaitIconAnimations[0].set = WaitIconPage; }, 1,
     [] {
       // The new icon is stored for its kind in either case. The running animation restarts only
       // when slot 0 is showing that same kind: page while page is shown gives alpha 255, auto
       // while line is shown leaves 0.
       EXPECT_EQ(gTextStandinLog.lastWaitIconKind, WaitIconPage);
       EXPECT_EQ(WaitIconAnimations[0].alpha, 255);  // restarted
     }},
    {"line icon while none shown", "$SYSTEM_text_icon_line", 0, "line%d.png#3", nullptr, 1, [] {
       EXPECT_EQ(gTextStandinLog.lastWaitIconKind, WaitIconLine);
       EXPECT_EQ(WaitIconAnimations[0].alpha, 0);  // left alone
     }},
    {"auto ignore key cancel", "#SYSTEM_auto_ignore_key_cancel", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.AutoIgnoreKeyCancel.load(), 1u); }},
    {"interrupt play speed", "#SYSTEM_interrupt_play_speed", 1, nullptr, nullptr, 1, nullptr},
    {"backlog ignore voice cut at 511 bytes", "#SYSTEM_backlog_ignore_character_voice", 0,
     kLong.c_str(), nullptr, 1,
     [] { EXPECT_EQ(std::string(gSystem.BacklogIgnoreCharacterVoice), std::string(511, 'v')); }},
    {"margin column", "#SYSTEM_text_margin_column", 2, nullptr, nullptr, 1,
     [] { EXPECT_EQ(TextMarginLine.load(), 2); }},
    {"margin row", "#SYSTEM_text_margin_row", 30, nullptr, nullptr, 1,
     [] { EXPECT_EQ(TextMarginRow.load(), 30); }},
    {"text waitkey", "$SYSTEM_text_waitkey", 0, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.TextWaitKey.load(), 0u); }},
    {"text icon disable", "$SYSTEM_text_icon_disable", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.TextIconDisable.load(), 1u); }},
    {"auto icon while auto shown restarts", "$SYSTEM_text_icon_auto", 0, "auto%d.png#2",
     [] { WaitIconAnimations[0].set = WaitIconAuto; }, 1,
     [] {
       EXPECT_EQ(gTextStandinLog.lastWaitIconKind, WaitIconAuto);
       EXPECT_EQ(WaitIconAnimations[0].alpha, 255);  // restarted
     }},
    {"auto icon while line shown leaves it", "$SYSTEM_text_icon_auto", 0, "auto%d.png#2",
     [] { WaitIconAnimations[0].set = WaitIconLine; }, 1,
     [] { EXPECT_EQ(WaitIconAnimations[0].alpha, 0); }},  // left alone
    {"express skip fps", "#SYSTEM_express_skip_animation_fps", 30, nullptr, nullptr, 1, nullptr},
    {"sync voice and text", "#SYSTEM_sync_voice_and_text", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.SyncVoiceAndText.load(), 1u); }},
    {"movie volume", "#SYSTEM_movie_audio_volume", 500, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.MovieAudioVolume.load(), 500u); }},
    {"voice icon shift", "#SYSTEM_backlog_voice_icon_shift_y", -3, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.BacklogVoiceIconShiftY.load(), -3); }},
    {"read text colour change", "#SYSTEM_read_text_color_change", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.ReadTextColorChange.load(), 1u); }},
    {"ignore voice sync text", "#SYSTEM_ignore_voice_sync_text", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.IgnoreVoiceSyncText.load(), 1u); }},
    {"ignore text speed", "#SYSTEM_ignore_text_speed", 1, nullptr, nullptr, 1,
     [] { EXPECT_EQ(gSystem.IgnoreTextSpeed.load(), 1u); }},
};

// Writes the entry directly, so that kind, number and text can be set together. A failed ASSERT
// returns from this function only; the caller still applies the variable, and its loop stops at
// the next row.
void Assign(const char* name, double number, const char* text) {
  // Held while the entry is found and filled, and released on return, before the test calls
  // ApplySystemVariable.
  VariableTableGuard guard;
  VariableEntry* e = FindOrCreateVariable(name);
  ASSERT_NE(e, nullptr) << name;
  e->kind = text ? VariableText : VariableNumber;
  e->number = number;
  // strncpy adds no ending zero when the text fills its limit. Clearing first and copying at most
  // one byte less than the size keeps the last byte zero for a text of any length.
  std::memset(e->text, 0, sizeof e->text);
  if (text) std::strncpy(e->text, text, sizeof e->text - 1);
}

// Besides the rows themselves, this checks kCases against the word table in both directions: rows
// must follow the table's order, and a word without a row fails the test.
TEST_F(SystemVariablesTest, EveryWordInTableOrder) {
  std::set<std::string> covered;
  int previousRow = -1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Fresh();
    if (c.arrange) c.arrange();
    // ASSERT returns only from the function it stands in, so the loop has to ask. This also
    // catches a fatal failure left by an earlier row's Assign or check.
    if (HasFatalFailure()) return;
    Assign(c.variable, c.number, c.text);
    EXPECT_EQ(ApplySystemVariable(c.variable), c.result);
    // A row that was applied pulses the event: it is not left signalled.
    EXPECT_FALSE(plat::IsEventSet(gSystem.VariableChangedEvent));
    if (c.check) c.check();
    // Skips the leading # or $, so "#SYSTEM_play_speed" becomes "SYSTEM_play_speed", the form in
    // which the table lists its words.
    const std::string word = std::string(c.variable + 1);
    covered.insert(word);
    // Stays -1 for a word the table does not hold, which is lower than the index of a row found
    // before it.
    int row = -1;
    for (int i = 0; i < kSystemVariableWordCount; ++i)
      if (word == SystemVariableWord(i)) row = i;
    // An equal index is allowed because a word may have several rows in succession, as play speed
    // has four.
    EXPECT_GE(row, previousRow) << "cases out of table order";
    previousRow = row;
  }
  // The other direction: a word added to the table without a row in kCases is reported here by
  // name.
  for (int i = 0; i < kSystemVariableWordCount; ++i)
    EXPECT_TRUE(covered.count(SystemVariableWord(i))) << "no case for " << SystemVariableWord(i);
  // One past the last index gives null and is not read as a word.
  EXPECT_EQ(SystemVariableWord(kSystemVariableWordCount), nullptr);
}

// The event shows how far a name got. A marked name whose variable exists but whose word is
// unknown leaves it signalled, while a name rejected earlier or applied in full does not.
TEST_F(SystemVariablesTest, NamesOutsideTheTable) {
  struct Case {
    const char* label;
    // Kept apart from the applied name so that one row can apply a good word whose variable was
    // never made.
    const char* assigned;  // made first (null: nothing made)
    const char* applied;
    int result;
    // True only in the rows where the variable exists and carries the SYSTEM mark, but the word
    // after it is not in the table.
    bool leftSignalled;
  };
  // In "#SYSTEMxplay_speed" the sign is the first character, SYSTEM takes the second to the
  // seventh, and x stands eighth, where the underscore would be. The word is then play_speed, so
  // the row is applied and returns 1.
  const Case cases[] = {
      {"unknown word leaves the event signalled", "$SYSTEM_no_such_word", "$SYSTEM_no_such_word", 0,
       true},
      {"empty word", "$SYSTEM_", "$SYSTEM_", 0, true},
      {"variable that does not exist", nullptr, "$SYSTEM_play_speed", 0, false},
      {"no SYSTEM mark", "$system_play_speed", "$system_play_speed", 0, false},
      {"too short", "$SYS", "$SYS", 0, false},
      {"the eighth character is not looked at", "#SYSTEMxplay_speed", "#SYSTEMxplay_speed", 1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    if (c.assigned) {
      // 7 lies within the accepted play speeds, so the row that is applied works with an ordinary
      // value. ASSERT stops the test because, without the variable, a row would only repeat the
      // missing variable case.
      ASSERT_EQ(SetVariableNumber(c.assigned, 7), 1);
    }
    EXPECT_EQ(ApplySystemVariable(c.applied), c.result);
    EXPECT_EQ(plat::IsEventSet(gSystem.VariableChangedEvent), c.leftSignalled);
  }
  // A null name is refused with 0, just like a name without the mark.
  EXPECT_EQ(ApplySystemVariable(nullptr), 0);
}

// Puts the same paths through both rules, which differ here only for names starting with "file:".
// Two dots are refused as a whole component, so "a..b" passes and "data/../x" does not.
TEST(SafePathRule, RelativeWithoutParentsOrRoots) {
  struct Case {
    const char* path;
    // Here "file:" gets no special treatment: "file:..\\x" passes because its component is
    // "file:..", not "..". A colon after a single letter, as in "c:x", is refused as a drive.
    int resource;
    // For a script name the part after "file:" is judged by itself, so "file:ok.tvs" passes, while
    // "/abs.tvs" and "..\\x" behind the prefix are refused.
    int script;
  };
  const Case cases[] = {
      {"", 1, 1},
      {"data\\", 1, 1},
      {"a/b/c.tvs", 1, 1},
      {"a..b\\.\\c", 1, 1},
      {"..", 0, 0},
      {"data/../x", 0, 0},
      {"data\\..", 0, 0},
      {"/etc/passwd", 0, 0},
      {"\\\\server\\x", 0, 0},
      {"c:x", 0, 0},
      {"file:ok.tvs", 1, 1},
      {"file:/abs.tvs", 1, 0},
      {"file:..\\x", 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeResourcePath(c.path), c.resource) << c.path;
    EXPECT_EQ(IsSafeScriptName(c.path), c.script) << c.path;
  }
  // Null is refused, although the empty path passes.
  EXPECT_EQ(IsSafeResourcePath(nullptr), 0);
}

// Uses no fixture, so it clears the global settings block itself before and after.
TEST(ProductCode, ExactAndCaseSensitive) {
  ClearSettingsBlock();
  // With no code set there is nothing to compare, and even a null text matches.
  EXPECT_EQ(MatchProductCode("x"), 1);
  EXPECT_EQ(MatchProductCode(nullptr), 1);
  std::strcpy(gSettings.ProductCode, "AbC");
  EXPECT_EQ(MatchProductCode("AbC"), 1);
  EXPECT_EQ(MatchProductCode("abc"), 0);
  // The whole length counts: one trailing space is enough to fail.
  EXPECT_EQ(MatchProductCode("AbC "), 0);
  // Once a code is set, an empty or null text no longer matches, unlike in the first two checks.
  EXPECT_EQ(MatchProductCode(""), 0);
  EXPECT_EQ(MatchProductCode(nullptr), 0);
  // Takes "AbC" out of the shared block, so that later tests start with no code set.
  ClearSettingsBlock();
}

}  // namespace
