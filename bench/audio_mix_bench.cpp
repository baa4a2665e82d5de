// One mixing period of 16 buffers, each resampled from its own rate and panned, against a
// plain loop that only sums the same 16 sources at the device rate and clips, in the same run.
// The last benchmark times both alternately and prints their ratio as its "ratio" counter
// (the goal: within 4x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/core/audio_internal.h"

namespace {

constexpr int kSources = 16;
constexpr uint32_t kFrames = 44100;  // one second of 16-bit stereo per source

struct Scene {
  std::vector<std::vector<int16_t>> sources;
  std::vector<plat::SoundBuffer*> buffers;
};

Scene& TheScene() {
  static Scene* scene = [] {
    plat::ForceBackend(plat::BackendKind::Headless);
    plat::OpenAudioDevice();
    plat::SetHeadlessAudioPacing(plat::HeadlessAudioPacing::Manual);
    plat::detail::SetConsumedRecording(false);
    Scene* s = new Scene;
    for (int i = 0; i < kSources; ++i) {
      std::vector<int16_t> pcm(kFrames * 2);
      for (uint32_t f = 0; f < kFrames; ++f) {
        pcm[2 * f] = static_cast<int16_t>(std::lrint(2000.0 * std::sin(0.01 * (i + 1) * f)));
        pcm[2 * f + 1] = static_cast<int16_t>(std::lrint(2000.0 * std::cos(0.013 * (i + 1) * f)));
      }
      plat::AudioFormat format{plat::kAudioFormatPcm, 2, 44100, 176400, 4, 16};
      plat::SoundBuffer* b = plat::CreateSoundBuffer(
          format, kFrames * 4, plat::kBufferCtrlVolume | plat::kBufferCtrlPan | plat::kBufferCtrlFrequency);
      void* p;
      uint32_t n;
      plat::LockSoundBuffer(b, 0, 0, true, &p, &n, nullptr, nullptr);
      std::memcpy(p, pcm.data(), n);
      plat::UnlockSoundBuffer(b, p, n, nullptr, 0);
      plat::SetSoundBufferFrequency(b, 22050 + 1733 * i);  // none at the device rate
      plat::SetSoundBufferPan(b, -8000 + 1000 * i);
      plat::SetSoundBufferVolume(b, -100 * i);
      plat::PlaySoundBuffer(b, true);
      s->sources.push_back(std::move(pcm));
      s->buffers.push_back(b);
    }
    return s;
  }();
  return *scene;
}

void MixPeriod(int16_t* out) { plat::detail::MixAudioPeriod(out, plat::kAudioPeriodFrames); }

// The floor: sum each source's next period as it stands, clip once.
void PlainSum(const Scene& s, uint32_t& at, int16_t* out) {
  float acc[plat::kAudioPeriodFrames * 2] = {};
  for (const std::vector<int16_t>& src : s.sources) {
    const int16_t* p = src.data() + static_cast<size_t>(at) * 2;
    for (uint32_t i = 0; i < plat::kAudioPeriodFrames * 2; ++i) acc[i] += p[i];
  }
  for (uint32_t i = 0; i < plat::kAudioPeriodFrames * 2; ++i)
    out[i] = static_cast<int16_t>(std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f)));
  at += plat::kAudioPeriodFrames;
  if (at + plat::kAudioPeriodFrames > kFrames) at = 0;
}

void BM_MixSixteenResampledPanned(benchmark::State& state) {
  TheScene();
  int16_t out[plat::kAudioPeriodFrames * 2];
  for (auto _ : state) {
    MixPeriod(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MixSixteenResampledPanned);

void BM_PlainSumSixteen(benchmark::State& state) {
  const Scene& s = TheScene();
  int16_t out[plat::kAudioPeriodFrames * 2];
  uint32_t at = 0;
  for (auto _ : state) {
    PlainSum(s, at, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlainSumSixteen);

// Alternates the two in rounds so both see the same machine load; "ratio" is mixer / plain.
void BM_MixerOverPlainRatio(benchmark::State& state) {
  const Scene& s = TheScene();
  int16_t out[plat::kAudioPeriodFrames * 2];
  uint32_t at = 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration mixer{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 20; ++i) MixPeriod(out);
    const auto t1 = Clock::now();
    for (int i = 0; i < 20; ++i) PlainSum(s, at, out);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(out);
    mixer += t1 - t0;
    plain += t2 - t1;
  }
  const double ratio = static_cast<double>(mixer.count()) / static_cast<double>(std::max<Clock::rep>(plain.count(), 1));
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_MixerOverPlainRatio);

}  // namespace
