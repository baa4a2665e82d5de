#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/game_input.h"
#include "foundation/system_ini.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/script_vm.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scene_rendering.h"
#include "tests/support/ini_fixture.h"

namespace {

class SystemIniThreadsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    plat::UseFakeClock(true, 10000);
    ShowSceneRendering(true);
    ClearSettingsBlock();
    ResetIntrudeRequestLog();
  }
  void TearDown() override {
    HideSceneRendering();
    ClearSettingsBlock();
    ResetIntrudeRequestLog();
    EngineFixture::TearDown();
  }
};

// A script thread changes the system script names (as the system-variable applier and the
// SetShortcut command do) while the main thread's key and button handlers start those scripts:
// every name read is one that was set, whole.
TEST_F(SystemIniThreadsTest, NamesSetOnAScriptThreadAreReadWhole) {
  const std::string shortName = "a.tvs";
  const std::string longName = std::string(200, 'b') + ".tvs";
  auto whole = [&](const std::string& name) { return name.empty() || name == shortName || name == longName; };
  std::atomic<bool> done{false};
  std::thread script([&] {
    for (int i = 0; i < 5000; ++i) {
      const char* name = (i % 2 ? longName : shortName).c_str();
      SetShortcutScript('k', name);
      SetMenuScript(name);
      SetCloseScript(name);
      SetResourcePathPrefix(i % 2 ? "p\\" : "a\\longer\\prefix\\");
    }
    done = true;
  });
  int reads = 0;
  int torn = 0;
  while (!done.load() || reads < 100) {
    ++reads;
    LastInputTime = 0;  // past the debounce every time
    OnKeyDown(Message(plat::kMsgKeyDown, 'K', 0x00010001));
    torn += !whole(GetIntrudeRequestLog().script);
    OnRightButtonDown(Message(plat::kMsgRButtonDown, plat::kMouseRight));
    torn += !whole(GetIntrudeRequestLog().script);
    torn += !whole(ScriptNameOf(ScriptNameClose));
    torn += !whole(ShortcutOf('K'));
    const std::string prefix = ResourcePathPrefixOf();
    torn += !(prefix.empty() || prefix == "p\\" || prefix == "a\\longer\\prefix\\");
  }
  script.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(ShortcutOf('k'), longName);
  EXPECT_EQ(ScriptNameOf(ScriptNameMenu), longName);
  EXPECT_EQ(ResourcePathPrefixOf(), "p\\");
}

}  // namespace
