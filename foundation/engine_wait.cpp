#include "foundation/engine_wait.h"

#include <cstdint>
#include <memory>

#include "foundation/engine_state.h"
#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/system_block.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "scene/scene_services.h"

uint32_t WaitEngineEvents(uint32_t mask, plat::Event* extra, uint32_t timeoutMs) {
  mask &= 0xFF;
  // Quit is sticky: QuitFlag is the authority, and QuitEvent is never reset.
  if ((mask & WaitQuit) && gSystem.QuitFlag.load()) return WaitQuit;

  constexpr int kMaxHandles = 10;
  plat::Event* events[kMaxHandles];
  plat::WaitMode modes[kMaxHandles];
  uint32_t bits[kMaxHandles];
  int count = 0;
  auto add = [&](plat::Event* event, uint32_t bit, plat::WaitMode mode = plat::WaitMode::NewSet) {
    if (!event) return;  // an event that does not exist is left out
    events[count] = event;
    modes[count] = mode;
    bits[count] = bit;
    ++count;
  };
  if (mask & WaitQuit) add(gSystem.QuitEvent, WaitQuit);
  if (mask & WaitStateChanged) add(gSystem.StateChangedEvent, WaitStateChanged);
  if (mask & WaitVariableChanged) add(gSystem.VariableChangedEvent, WaitVariableChanged);
  if (mask & WaitSkipChanged) add(gSystem.SkipChangedEvent, WaitSkipChanged);
  const int inputFrom = count;
  if (mask & WaitEnterOrClick) {
    add(GetInputEvent(InputEnter), WaitEnterOrClick);
    add(GetInputEvent(InputLeftDown), WaitEnterOrClick);
  }
  if (mask & WaitWheelDown) add(GetInputEvent(InputWheelDown), WaitWheelDown);
  // A bank that closes once its events are read ends the wait as a failure (bit 0), also when
  // it closed before the wait began.
  if (count > inputFrom) add(InputEventsGoneEvent(), 0, plat::WaitMode::Signalled);
  // Held for the whole wait: the render thread's record may be freed while this waits.
  std::shared_ptr<plat::Event> renderThreadEnd;
  if (mask & WaitRenderThreadEnd) {
    // A thread's end stays signalled, so an ended render thread answers at once.
    renderThreadEnd = ThreadEndEvent(RenderThreadHandle.load());
    add(renderThreadEnd.get(), WaitRenderThreadEnd, plat::WaitMode::Signalled);
  }
  add(extra, WaitExtraHandle);
  if (count == 0) return WaitTimedOut;

  const int hit = plat::WaitForEventsModes(events, modes, count, timeoutMs, true);
  if (hit >= 0 && hit < count) return bits[hit] ? bits[hit] : WaitTimedOut;
  if (hit == plat::kWaitQuit && (mask & WaitQuit)) return WaitQuit;
  return WaitTimedOut;
}

void SleepBySpeed(int32_t ms) {
  const uint32_t start = plat::NowMs();
  const int64_t limit = static_cast<int64_t>(ms / GetPlaySpeedFactor());
  auto elapsed = [&] { return static_cast<int64_t>(plat::NowMs() - start); };
  if (elapsed() > limit) return;
  for (;;) {
    if (!IsRunningState(gSystem.EngineState.load()) || gSystem.QuitFlag.load()) return;
    plat::SleepMs(1);
    if (elapsed() > limit) return;
  }
}
