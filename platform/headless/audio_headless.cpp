// The headless audio backend: no device. The shared mixer is advanced by the clock (the fake
// clock's steps, or a pacer thread that follows the real clock) or, in manual pacing, only by
// AdvanceHeadlessAudio; what it plays is kept in memory.
//
// Lock: Pacer::m serialises every advance, so periods are mixed and recorded in order; it is
// taken before the mixer's lock and never while holding it.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/core/audio_internal.h"
#include "platform/core/clock_internal.h"

namespace plat {
namespace {

// Three minutes of output; a longer run keeps the first part and drops the rest.
constexpr size_t kMaxRecordedSamples = 3u * 60u * kAudioDeviceRate * kAudioDeviceChannels;
// A clock jump longer than this (a clock switched or reset) is not mixed: the pacer starts over.
constexpr uint32_t kMaxCatchUpMs = 60u * 60u * 1000u;

struct Pacer {
  std::mutex m;
  bool open = false;
  bool threadStarted = false;
  HeadlessAudioPacing pacing = HeadlessAudioPacing::Clock;
  bool anchored = false;
  bool anchorFake = false;
  uint32_t lastMs = 0;
  uint64_t milliFrames = 0;  // device frames x 1000 not yet mixed
  std::vector<int16_t> output;
};

// Never destroyed: the pacer thread is detached and may outlive main.
Pacer& ThePacer() {
  static Pacer* pacer = new Pacer;
  return *pacer;
}

// The caller holds Pacer::m.
void MixLocked(Pacer& p, uint64_t frames) {
  int16_t period[kAudioPeriodFrames * kAudioDeviceChannels];
  while (frames) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kAudioPeriodFrames));
    detail::MixAudioPeriod(period, n);
    const size_t samples = n * kAudioDeviceChannels;
    const size_t room = kMaxRecordedSamples - std::min(kMaxRecordedSamples, p.output.size());
    p.output.insert(p.output.end(), period, period + std::min(samples, room));
    frames -= n;
  }
}

// Mixes what the clock says is due since the last catch-up.
void CatchUp(bool restarted) {
  Pacer& p = ThePacer();
  std::lock_guard<std::mutex> guard(p.m);
  if (!p.open || p.pacing != HeadlessAudioPacing::Clock) return;
  const uint32_t now = NowMs();
  const bool fake = FakeClockActive();
  const uint32_t elapsed = now - p.lastMs;
  if (restarted || !p.anchored || fake != p.anchorFake || elapsed > kMaxCatchUpMs) {
    p.anchored = true;
    p.anchorFake = fake;
    p.lastMs = now;
    p.milliFrames = 0;
    return;
  }
  p.lastMs = now;
  p.milliFrames += static_cast<uint64_t>(elapsed) * kAudioDeviceRate;
  const uint64_t frames = p.milliFrames / 1000;
  p.milliFrames %= 1000;
  MixLocked(p, frames);
}

void OnFakeClock(bool restarted) { CatchUp(restarted); }

// Follows the real clock; with the fake clock active it finds nothing due (the fake clock's
// own steps do the mixing, in step with the test).
void PacerThread() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      Pacer& p = ThePacer();
      std::lock_guard<std::mutex> guard(p.m);
      if (!p.open) {
        p.threadStarted = false;
        return;
      }
    }
    CatchUp(false);
  }
}

bool Open() {
  Pacer& p = ThePacer();
  {
    std::lock_guard<std::mutex> guard(p.m);
    p.open = true;
    p.anchored = false;
    if (!p.threadStarted) {
      p.threadStarted = true;
      std::thread(PacerThread).detach();
    }
  }
  detail::SetConsumedRecording(true);
  detail::SetFakeClockListener(OnFakeClock);
  return true;
}

void Close() {
  detail::SetFakeClockListener(nullptr);
  Pacer& p = ThePacer();
  std::lock_guard<std::mutex> guard(p.m);
  p.open = false;
}

const detail::AudioBackend kHeadless{Open, Close};

}  // namespace

namespace detail {
const AudioBackend& HeadlessAudioBackend() { return kHeadless; }
}  // namespace detail

void SetHeadlessAudioPacing(HeadlessAudioPacing pacing) {
  Pacer& p = ThePacer();
  std::lock_guard<std::mutex> guard(p.m);
  p.pacing = pacing;
  p.anchored = false;
}

void AdvanceHeadlessAudio(uint32_t frames) {
  Pacer& p = ThePacer();
  std::lock_guard<std::mutex> guard(p.m);
  if (p.open) MixLocked(p, frames);
}

std::vector<int16_t> TakeHeadlessAudioOutput() {
  Pacer& p = ThePacer();
  std::lock_guard<std::mutex> guard(p.m);
  std::vector<int16_t> out;
  out.swap(p.output);
  return out;
}

}  // namespace plat
