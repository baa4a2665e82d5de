/*
 * Keeps a manual-reset event per input code and bank, which waiting threads sleep on. A code is
 * turned into a slot by the table, and EngineState picks the bank at each call, so the same code
 * reaches different events in the game and on the system screen. Creating fills the atomic slots
 * from a lasting set of objects; closing empties them again and sets the gone event.
 */
#include "foundation/input_events.h"

#include <mutex>

#include "foundation/system_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/scene_services.h"

std::atomic<plat::Event*> InputEventBanks[kInputBankCount][kInputBankSize];

namespace {

struct CodeSlot {
  uint32_t code;
  int slot;
};

constexpr CodeSlot kCodeSlots[] = {
    {InputEnter, 0},     {InputSpace, 1},     {InputShift, 3},    {InputCtrl, 2},
    {InputTab, 4},       {InputEsc, 5},       {InputEnterUp, 6},  {274, 7},
    {275, 9},            {276, 8},            {277, 10},          {278, 11},
    {InputAny, 29},      {InputLeftDown, 22}, {InputRightDown, 21}, {InputLeftUp, 24},
    {InputRightUp, 23},  {773, 26},           {774, 25},          {InputWheelUp, 28},
    {InputWheelDown, 27}, {InputUp, 14},      {InputDown, 15},    {InputLeft, 12},
    {InputRight, 13},    {InputPageUp, 16},   {InputPageDown, 17}, {InputHome, 18},
    {InputEnd, 19},      {InputLetter, 20},
};
// Checks the number of rows only: a new code also needs a slot of its own below kInputBankSize.
static_assert(sizeof kCodeSlots / sizeof kCodeSlots[0] == kInputBankSize);

// The event objects behind the slots, made on first use and never destroyed.
plat::Event* gInputEventObjects[kInputBankCount][kInputBankSize];
// Serialises creating and closing; GetInputEvent and SetInputEvent go through the atomic slots
// without it.
std::mutex gInputEventObjectsMutex;

// Set while the banks are closed; made once, like the events.
plat::Event* GoneEvent() {
  static plat::Event* gone = plat::CreateEvent(true);
  return gone;
}

}  // namespace

int InputSlot(uint32_t code) {
  for (const CodeSlot& c : kCodeSlots)
    if (c.code == code) return c.slot;
  return -1;
}

int CurrentInputBank() { return gSystem.EngineState.load() == StateSystemScreen ? 2 : 1; }

int CreateInputEvents() {
  std::lock_guard<std::mutex> guard(gInputEventObjectsMutex);
  for (int bank = 0; bank < kInputBankCount; ++bank) {
    for (int slot = 0; slot < kInputBankSize; ++slot) {
      plat::Event*& object = gInputEventObjects[bank][slot];
      if (!object) object = plat::CreateEvent(false);
      plat::ResetEvent(object);
      InputEventBanks[bank][slot].store(object);
    }
  }
  plat::ResetEvent(GoneEvent());
  return 1;
}

int CloseInputEvents() {
  std::lock_guard<std::mutex> guard(gInputEventObjectsMutex);
  for (int bank = 0; bank < kInputBankCount; ++bank) {
    for (int slot = 0; slot < kInputBankSize; ++slot) {
      InputEventBanks[bank][slot].store(nullptr);
      plat::ResetEvent(gInputEventObjects[bank][slot]);
    }
  }
  // Set after the slots are emptied, so a waiter woken by it gets null from GetInputEvent.
  plat::SetEvent(GoneEvent());
  return 1;
}

plat::Event* InputEventsGoneEvent() { return GoneEvent(); }

plat::Event* GetInputEvent(uint32_t code) {
  const int slot = InputSlot(code);
  if (slot < 0) return nullptr;
  // Banks count from 1 and the array from 0: InputWheelUp (1025, slot 28) on the system screen
  // reads [1][28].
  return InputEventBanks[CurrentInputBank() - 1][slot].load();
}

int SetInputEvent(uint32_t code, int set) {
  const int slot = InputSlot(code);
  if (slot < 0) return 0;
  if (set && code != InputAny && code != InputCtrl) {
    // Give the button objects a frame to react before script waits see the input.
    if (DispatchInputToObjects(code)) plat::SleepMs(32);
  }
  // The bank is chosen after the dispatch and the pause, so an EngineState change during them
  // decides which bank is set.
  plat::Event* event = InputEventBanks[CurrentInputBank() - 1][slot].load();
  if (set)
    plat::SetEvent(event);
  else
    plat::ResetEvent(event);
  return 1;
}
