#include <gtest/gtest.h>

#include <set>

#include "foundation/input_events.h"
#include "foundation/system_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/scene_standins.h"

namespace {

class InputEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystemBlock();
    // This state selects the first bank, which the tests rely on unless they switch it themselves.
    gSystem.EngineState = StateRunning;
    ResetSceneStandins();
    ASSERT_EQ(CreateInputEvents(), 1);
  }
  void TearDown() override {
    CloseInputEvents();
    ResetSceneStandins();
    plat::UseFakeClock(false);
  }
  // Banks are numbered from 1, as CurrentInputBank returns them, while the array starts at 0.
  static plat::Event* Bank(int bank, int slot) { return InputEventBanks[bank - 1][slot].load(); }
};

TEST_F(InputEventsTest, EveryCodeOwnsItsSlot) {
  struct Case {
    uint32_t code;
    int slot;
  };
  const Case cases[] = {
      {InputEnter, 0},      {InputSpace, 1},     {InputShift, 3},      {InputCtrl, 2},
      {InputTab, 4},        {InputEsc, 5},       {InputEnterUp, 6},    {274, 7},
      {275, 9},             {276, 8},            {277, 10},            {278, 11},
      {InputAny, 29},       {InputLeftDown, 22}, {InputRightDown, 21}, {InputLeftUp, 24},
      {InputRightUp, 23},   {773, 26},           {774, 25},            {InputWheelUp, 28},
      {InputWheelDown, 27}, {InputUp, 14},       {InputDown, 15},      {InputLeft, 12},
      {InputRight, 13},     {InputPageUp, 16},   {InputPageDown, 17},  {InputHome, 18},
      {InputEnd, 19},       {InputLetter, 20},
  };
  std::set<int> slots;
  for (const Case& c : cases) {
    EXPECT_EQ(InputSlot(c.code), c.slot) << c.code;
    EXPECT_EQ(GetInputEvent(c.code), Bank(1, c.slot)) << c.code;
    slots.insert(c.slot);
  }
  // Thirty codes with thirty different slots mean that no two codes share an event.
  EXPECT_EQ(slots.size(), 30u);
  for (uint32_t code : {0u, 256u, 263u, 279u, 300u, 767u, 775u, 1024u, 1289u, 1297u}) {
    EXPECT_EQ(InputSlot(code), -1) << code;
    EXPECT_EQ(GetInputEvent(code), nullptr) << code;
    EXPECT_EQ(SetInputEvent(code, 1), 0) << code;
  }
  // The rejected codes above must not have set anything in either bank.
  for (int bank = 1; bank <= 2; ++bank)
    for (int slot = 0; slot < kInputBankSize; ++slot) EXPECT_FALSE(plat::IsEventSet(Bank(bank, slot)));
}

// Each pair sits in neighbouring slots, 3 and 4 for Shift and Tab, 9 and 8 for 275 and 276. One of
// each is reset, so a lookup that is off by one would show in the other.
TEST_F(InputEventsTest, SetAndResetTouchOnlyTheirOwnSlot) {
  ASSERT_EQ(SetInputEvent(InputShift, 1), 1);
  ASSERT_EQ(SetInputEvent(InputTab, 1), 1);
  ASSERT_EQ(SetInputEvent(275, 1), 1);
  ASSERT_EQ(SetInputEvent(276, 1), 1);
  ASSERT_EQ(SetInputEvent(InputShift, 0), 1);
  ASSERT_EQ(SetInputEvent(275, 0), 1);
  EXPECT_FALSE(plat::IsEventSet(GetInputEvent(InputShift)));
  EXPECT_TRUE(plat::IsEventSet(GetInputEvent(InputTab)));
  EXPECT_FALSE(plat::IsEventSet(Bank(1, 9)));  // 275
  EXPECT_TRUE(plat::IsEventSet(Bank(1, 8)));   // 276
}

TEST_F(InputEventsTest, SystemScreenUsesTheSecondBank) {
  gSystem.EngineState = StateSystemScreen;
  EXPECT_EQ(CurrentInputBank(), 2);
  EXPECT_EQ(GetInputEvent(InputLeftDown), Bank(2, 22));
  SetInputEvent(InputLeftDown, 1);
  EXPECT_TRUE(plat::IsEventSet(Bank(2, 22)));
  EXPECT_FALSE(plat::IsEventSet(Bank(1, 22)));
  // Going back to the running state must not carry the press along: it stays in bank 2, and the
  // same code now reads an event of bank 1 that is still unset.
  gSystem.EngineState = StateRunning;
  EXPECT_EQ(CurrentInputBank(), 1);
  EXPECT_FALSE(plat::IsEventSet(GetInputEvent(InputLeftDown)));
}

TEST_F(InputEventsTest, InputIsOfferedToButtonsExceptAnyAndCtrl) {
  // The clock is held at 1000 so that the check at the end can show that no time passed.
  plat::UseFakeClock(true, 1000);
  SetInputEvent(InputAny, 1);
  SetInputEvent(InputCtrl, 1);
  SetInputEvent(InputEnter, 0);  // releases are never offered
  EXPECT_EQ(gSceneStandinLog.dispatchInputCalls, 0);
  SetInputEvent(InputEnter, 1);
  EXPECT_EQ(gSceneStandinLog.dispatchInputCalls, 1);
  EXPECT_EQ(gSceneStandinLog.lastDispatchInput, InputEnter);
  // The stand-in scene does not run, so the offer was not made and nothing waited.
  EXPECT_EQ(plat::NowMs(), 1000u);
  EXPECT_TRUE(plat::IsEventSet(GetInputEvent(InputEnter)));
}

TEST_F(InputEventsTest, ClosedBanksAnswerNoneButTheObjectsStayAlive) {
  plat::Event* held = GetInputEvent(InputEnter);
  // Set before closing, so that the check on held below proves that closing resets the event.
  SetInputEvent(InputEnter, 1);
  ASSERT_EQ(CloseInputEvents(), 1);
  EXPECT_EQ(GetInputEvent(InputEnter), nullptr);
  EXPECT_EQ(SetInputEvent(InputEnter, 1), 1);  // a code of the table, with no event to set
  EXPECT_FALSE(plat::IsEventSet(held));        // closing reset it; a late waiter holds a live object
  // Stands for a holder that signals after the close; creating the banks again must clear this, or
  // the new session would begin with Enter pressed.
  plat::SetEvent(held);
  ASSERT_EQ(CreateInputEvents(), 1);
  EXPECT_EQ(GetInputEvent(InputEnter), held);  // made again from the same objects, reset
  EXPECT_FALSE(plat::IsEventSet(held));
}

}  // namespace
