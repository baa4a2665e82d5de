// Private to the platform layer: one listener told of every fake-clock step, so that what is
// paced by the clock (the headless audio device) moves in step with the test that drives it.
#pragma once

namespace plat::detail {

// Called on the thread that moved the fake clock, after the clock's waiters were woken and
// outside every lock of the layer. restarted: UseFakeClock switched the clock or set a new
// start, so the time may have jumped either way.
using FakeClockListener = void (*)(bool restarted);
void SetFakeClockListener(FakeClockListener listener);

}  // namespace plat::detail
