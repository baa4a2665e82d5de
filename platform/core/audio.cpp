// The mixer shared by both audio backends: sound buffers, the push voice, and the period mix
// that moves their cursors, resamples them linearly to the device rate, applies volume and
// pan, sums in float and clips once at the output.
//
// Lock: one mutex (Mixer::m) guards every buffer and voice field the mixer reads, and is held
// for one period of mixing or one call. A lock's private copy (SoundBuffer::stage) belongs to
// the locking thread between lock and unlock and is never read by the mixer. Notifications are
// signalled under Mixer::m, so once a call that replaces or silences them returns, no signal of
// an old event is still on its way; the signal itself takes only the short event mutex.
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/core/audio_internal.h"
#include "platform/event.h"

namespace plat {

struct SoundBuffer {
  AudioFormat format;
  uint32_t controls = 0;
  uint32_t bytes = 0;       // the size asked for
  uint32_t frameBytes = 0;
  uint32_t frames = 0;      // whole frames: the part that plays
  std::vector<uint8_t> ring;
  std::vector<uint8_t> stage;  // the lock's private copy
  bool locked = false;
  uint32_t lockOffset = 0, lockBytes1 = 0, lockBytes2 = 0;
  bool playing = false;
  bool looping = false;
  bool justStarted = false;  // the next period also fires an entry at the start offset
  uint32_t pos = 0;          // cursor, in frames
  uint32_t frac = 0;         // phase between pos and pos + 1, in 1/2^32
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;    // 0: the format's rate
  float gainLeft = 1.0f, gainRight = 1.0f;
  std::vector<SoundNotification> notes;
  std::vector<uint8_t> consumed;  // headless record of the frames passed over
};

struct PushVoice {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t capacity = 0;  // frames
  std::vector<uint8_t> ring;
  uint32_t readFrame = 0;
  uint32_t queued = 0;
  uint32_t frac = 0;
  uint64_t consumed = 0;
  bool playing = false;
  float gain = 1.0f;
};

namespace {

// What a buffer consumed is recorded up to about 47 s of 44.1 kHz stereo 16-bit data, so a
// long headless run with many buffers cannot grow without end.
constexpr size_t kMaxConsumedBytes = 8u << 20;

struct Mixer {
  std::mutex m;
  std::vector<SoundBuffer*> buffers;
  std::vector<PushVoice*> voices;
  AudioFormat outputFormat{kAudioFormatPcm, 2, kAudioDeviceRate, kAudioDeviceRate * 4, 4, 16};
  bool recordConsumed = false;
  float acc[kAudioPeriodFrames * 2];
};

// Never destroyed: a device callback may still run while the process exits.
Mixer& TheMixer() {
  static Mixer* mixer = new Mixer;
  return *mixer;
}

struct Device {
  std::mutex m;
  bool open = false;
  const detail::AudioBackend* backend = nullptr;
};

Device& TheDevice() {
  static Device* device = new Device;
  return *device;
}

// Gain of an attenuation in hundredths of a dB: 10^(v / 2000); the floor is silence.
float Gain(int32_t hundredthsDb) {
  if (hundredthsDb <= kVolumeSilent) return 0.0f;
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// The caller holds the mixer lock. Pan attenuates the far side only.
void UpdateGains(SoundBuffer& b) {
  const float g = Gain(b.volume);
  b.gainLeft = g * (b.pan > 0 ? Gain(-b.pan) : 1.0f);
  b.gainRight = g * (b.pan < 0 ? Gain(b.pan) : 1.0f);
}

bool ValidFormat(const AudioFormat& f) {
  if (f.formatTag != kAudioFormatPcm) return false;
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec < kMinBufferFrequency || f.samplesPerSec > kMaxBufferFrequency) return false;
  return f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

uint32_t Rate(const SoundBuffer& b) { return b.frequency ? b.frequency : b.format.samplesPerSec; }

// Source frames per device frame in 32.32 fixed point.
uint64_t Step(uint32_t rate) { return (static_cast<uint64_t>(rate) << 32) / kAudioDeviceRate; }

template <int Bytes, int Channels>
inline void Fetch(const uint8_t* p, float& left, float& right) {
  if constexpr (Bytes == 1) {
    left = (static_cast<float>(p[0]) - 128.0f) * 256.0f;
    right = Channels == 2 ? (static_cast<float>(p[1]) - 128.0f) * 256.0f : left;
  } else {
    int16_t l, r;
    std::memcpy(&l, p, 2);
    left = l;
    if constexpr (Channels == 2) {
      std::memcpy(&r, p + 2, 2);
      right = r;
    } else {
      right = left;
    }
  }
}

// One source resampled into acc: starts at pos + frac, moves step per device frame and may
// pass at most limit frames (the end of a buffer played once, or what a voice has queued);
// the ring wraps at frames. Returns the frames passed; *ended when the limit was reached. The
// sample after the limit is held rather than read, so the last frame does not blend into
// data that will not play. At a phase of 0 the blend gives the sample itself, exactly.
template <int Bytes, int Channels>
uint64_t Resample(const uint8_t* ring, uint32_t frames, uint32_t& pos, uint32_t& frac, uint64_t step,
                  uint64_t limit, float gainLeft, float gainRight, float* acc, uint32_t outFrames, bool* ended) {
  constexpr uint32_t kFrameBytes = Bytes * Channels;
  const float kPhase = 1.0f / 4294967296.0f;
  uint64_t passed = 0;
  uint64_t phase = frac;
  uint32_t i = 0;
  while (i < outFrames && passed < limit) {
    // The run of output frames whose sample and next sample both lie before the ring's end
    // and the limit: no wrap or hold to test per frame.
    const uint64_t usable = std::min<uint64_t>(frames - pos, limit - passed);
    const uint64_t runEnd = usable >= 2 ? (usable - 1) << 32 : 0;
    if (phase < runEnd) {
      const uint64_t n = std::min<uint64_t>((runEnd - phase + step - 1) / step, outFrames - i);
      const uint8_t* base = ring + static_cast<size_t>(pos) * kFrameBytes;
      float* out = acc + 2 * static_cast<size_t>(i);
      uint64_t ph = phase;
      for (uint64_t k = 0; k < n; ++k) {
        const uint8_t* p = base + static_cast<size_t>(ph >> 32) * kFrameBytes;
        float l, r, l1, r1;
        Fetch<Bytes, Channels>(p, l, r);
        Fetch<Bytes, Channels>(p + kFrameBytes, l1, r1);
        const float t = static_cast<float>(ph & 0xFFFFFFFFu) * kPhase;
        out[2 * k] += (l + (l1 - l) * t) * gainLeft;
        out[2 * k + 1] += (r + (r1 - r) * t) * gainRight;
        ph += step;
      }
      const uint32_t whole = static_cast<uint32_t>(ph >> 32);
      phase = ph & 0xFFFFFFFFu;
      passed += whole;
      pos += whole;
      while (pos >= frames) pos -= frames;
      i += static_cast<uint32_t>(n);
      continue;
    }
    // One frame at the edge: the next sample wraps to the ring's start, or is held at the limit.
    float l, r;
    Fetch<Bytes, Channels>(ring + static_cast<size_t>(pos) * kFrameBytes, l, r);
    if (phase) {
      uint32_t next = pos + 1 == frames ? 0 : pos + 1;
      if (passed + 1 >= limit) next = pos;
      float l1, r1;
      Fetch<Bytes, Channels>(ring + static_cast<size_t>(next) * kFrameBytes, l1, r1);
      const float t = static_cast<float>(phase) * kPhase;
      l += (l1 - l) * t;
      r += (r1 - r) * t;
    }
    acc[2 * i] += l * gainLeft;
    acc[2 * i + 1] += r * gainRight;
    ++i;
    phase += step;
    const uint32_t whole = static_cast<uint32_t>(phase >> 32);
    phase &= 0xFFFFFFFFu;
    passed += whole;
    pos += whole;
    while (pos >= frames) pos -= frames;
  }
  if (passed >= limit) {
    *ended = true;
    passed = limit;
    phase = 0;
  }
  frac = static_cast<uint32_t>(phase);
  return passed;
}

using ResampleFn = uint64_t (*)(const uint8_t*, uint32_t, uint32_t&, uint32_t&, uint64_t, uint64_t, float, float,
                                float*, uint32_t, bool*);

ResampleFn PickResample(uint16_t bits, uint16_t channels) {
  if (bits == 8) return channels == 2 ? Resample<1, 2> : Resample<1, 1>;
  return channels == 2 ? Resample<2, 2> : Resample<2, 1>;
}

// The caller holds the mixer lock.
void FireStop(SoundBuffer& b) {
  for (const SoundNotification& n : b.notes)
    if (n.offset == kNotifyOnStop) SetEvent(n.event);
}

// The caller holds the mixer lock. Fires every entry whose offset the cursor passed over
// going from byte start through passedBytes bytes (wrapping at the played length). Offsets in
// a trailing partial frame count as the end of the buffer, where the cursor wraps.
void FirePassed(SoundBuffer& b, uint32_t start, uint64_t passedBytes, bool includeStart) {
  const uint64_t length = static_cast<uint64_t>(b.frames) * b.frameBytes;
  const uint64_t end = start + passedBytes;
  for (const SoundNotification& n : b.notes) {
    if (n.offset == kNotifyOnStop) continue;
    const uint64_t o = std::min<uint64_t>(n.offset, length);
    const bool hit = passedBytes >= length || (o >= start && o < end) || (o + length < end) ||
                     (includeStart && o == start);
    if (hit) SetEvent(n.event);
  }
}

// The caller holds the mixer lock.
void RecordConsumed(SoundBuffer& b, uint32_t startFrame, uint64_t passed) {
  uint32_t f = startFrame;
  for (uint64_t i = 0; i < passed && b.consumed.size() + b.frameBytes <= kMaxConsumedBytes; ++i) {
    const uint8_t* p = b.ring.data() + static_cast<size_t>(f) * b.frameBytes;
    b.consumed.insert(b.consumed.end(), p, p + b.frameBytes);
    if (++f == b.frames) f = 0;
  }
}

// The caller holds the mixer lock.
void MixBuffer(Mixer& mx, SoundBuffer& b, uint32_t frames) {
  const uint32_t startFrame = b.pos;
  const uint64_t limit = b.looping ? UINT64_MAX : b.frames - b.pos;
  bool ended = false;
  const uint64_t passed = PickResample(b.format.bitsPerSample, b.format.channels)(
      b.ring.data(), b.frames, b.pos, b.frac, Step(Rate(b)), limit, b.gainLeft, b.gainRight, mx.acc, frames,
      &ended);
  if (mx.recordConsumed) RecordConsumed(b, startFrame, passed);
  FirePassed(b, startFrame * b.frameBytes, passed * b.frameBytes, b.justStarted);
  b.justStarted = false;
  if (ended) {
    b.playing = false;
    b.pos = 0;
    b.frac = 0;
    FireStop(b);
  }
}

// The caller holds the mixer lock.
void MixVoice(Mixer& mx, PushVoice& v, uint32_t frames) {
  if (!v.queued) return;
  bool ended = false;
  uint32_t pos = v.readFrame;
  const uint64_t passed = PickResample(16, v.channels)(v.ring.data(), v.capacity, pos, v.frac, Step(v.rate), v.queued,
                                                       v.gain, v.gain, mx.acc, frames, &ended);
  v.readFrame = pos;
  v.queued -= static_cast<uint32_t>(passed);
  v.consumed += passed;
}

}  // namespace

namespace detail {

void MixAudioPeriod(int16_t* out, uint32_t frames) {
  frames = std::min(frames, kAudioPeriodFrames);
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  std::fill(mx.acc, mx.acc + 2 * frames, 0.0f);
  for (SoundBuffer* b : mx.buffers)
    if (b->playing && b->frames) MixBuffer(mx, *b, frames);
  for (PushVoice* v : mx.voices)
    if (v->playing) MixVoice(mx, *v, frames);
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    const float s = std::clamp(mx.acc[i], -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(s));
  }
}

void SetConsumedRecording(bool on) {
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  mx.recordConsumed = on;
}

}  // namespace detail

// --- Device ---

bool OpenAudioDevice() {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.m);
  if (d.open) return true;
  const detail::AudioBackend& backend = IsHeadless() ? detail::HeadlessAudioBackend() : detail::SdlAudioBackend();
  if (!backend.open()) return false;
  d.backend = &backend;
  d.open = true;
  return true;
}

void CloseAudioDevice() {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.m);
  if (!d.open) return;
  d.backend->close();
  d.open = false;
}

bool AudioDeviceOpen() {
  Device& d = TheDevice();
  std::lock_guard<std::mutex> guard(d.m);
  return d.open;
}

AudioDeviceCaps GetAudioDeviceCaps() { return {kAudioCapsMixesInSoftware, kMinBufferFrequency, kMaxBufferFrequency}; }

bool SetAudioOutputFormat(const AudioFormat& format) {
  if (!ValidFormat(format)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  mx.outputFormat = format;
  return true;
}

AudioFormat GetAudioOutputFormat() {
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  return mx.outputFormat;
}

uint8_t SilenceByte(const AudioFormat& format) { return format.bitsPerSample == 8 ? 0x80 : 0x00; }

void FillSilence(const AudioFormat& format, void* bytes, uint32_t count) {
  if (bytes && count) std::memset(bytes, SilenceByte(format), count);
}

// --- Sound buffers ---

SoundBuffer* CreateSoundBuffer(const AudioFormat& format, uint32_t bytes, uint32_t controls) {
  if (!ValidFormat(format) || bytes < kSoundBufferMinBytes || bytes > kSoundBufferMaxBytes) return nullptr;
  if (!AudioDeviceOpen()) return nullptr;
  SoundBuffer* b = new SoundBuffer;
  b->format = format;
  b->controls = controls;
  b->bytes = bytes;
  b->frameBytes = format.blockAlign;
  b->frames = bytes / format.blockAlign;
  b->ring.assign(bytes, SilenceByte(format));
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  mx.buffers.push_back(b);
  return b;
}

void DestroySoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return;
  Mixer& mx = TheMixer();
  {
    std::lock_guard<std::mutex> guard(mx.m);
    mx.buffers.erase(std::remove(mx.buffers.begin(), mx.buffers.end(), buffer), mx.buffers.end());
  }
  delete buffer;
}

AudioFormat GetSoundBufferFormat(const SoundBuffer* buffer) { return buffer ? buffer->format : AudioFormat{}; }
uint32_t GetSoundBufferBytes(const SoundBuffer* buffer) { return buffer ? buffer->bytes : 0; }

bool LockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, bool entire, void** part1,
                     uint32_t* bytes1, void** part2, uint32_t* bytes2) {
  if (!buffer || !part1 || !bytes1) return false;
  if (entire) {
    offset = 0;
    bytes = buffer->bytes;
  }
  if (offset >= buffer->bytes || bytes == 0 || bytes > buffer->bytes) return false;
  if (!part2 && offset + static_cast<uint64_t>(bytes) > buffer->bytes) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  if (buffer->locked) return false;
  const uint32_t n1 = std::min(bytes, buffer->bytes - offset);
  const uint32_t n2 = bytes - n1;
  buffer->stage.resize(buffer->bytes);
  std::memcpy(buffer->stage.data(), buffer->ring.data() + offset, n1);
  if (n2) std::memcpy(buffer->stage.data() + n1, buffer->ring.data(), n2);
  buffer->locked = true;
  buffer->lockOffset = offset;
  buffer->lockBytes1 = n1;
  buffer->lockBytes2 = n2;
  *part1 = buffer->stage.data();
  *bytes1 = n1;
  if (part2) *part2 = n2 ? buffer->stage.data() + n1 : nullptr;
  if (bytes2) *bytes2 = n2;
  return true;
}

bool UnlockSoundBuffer(SoundBuffer* buffer, void* part1, uint32_t written1, void* part2, uint32_t written2) {
  if (!buffer) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  if (!buffer->locked || part1 != buffer->stage.data() || written1 > buffer->lockBytes1) return false;
  if (buffer->lockBytes2 ? part2 != buffer->stage.data() + buffer->lockBytes1 || written2 > buffer->lockBytes2
                         : (part2 != nullptr || written2 != 0))
    return false;
  std::memcpy(buffer->ring.data() + buffer->lockOffset, buffer->stage.data(), written1);
  if (written2) std::memcpy(buffer->ring.data(), buffer->stage.data() + buffer->lockBytes1, written2);
  buffer->locked = false;
  return true;
}

bool PlaySoundBuffer(SoundBuffer* buffer, bool looping) {
  if (!buffer) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  if (!buffer->playing) buffer->justStarted = true;
  buffer->playing = true;
  buffer->looping = looping;
  return true;
}

bool StopSoundBuffer(SoundBuffer* buffer) {
  if (!buffer) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  if (buffer->playing) {
    buffer->playing = false;
    buffer->justStarted = false;
    FireStop(*buffer);
  }
  return true;
}

bool IsSoundBufferPlaying(const SoundBuffer* buffer) {
  if (!buffer) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  return buffer->playing;
}

bool SetSoundBufferPosition(SoundBuffer* buffer, uint32_t offset) {
  if (!buffer || offset >= buffer->bytes) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  buffer->pos = std::min(offset / buffer->frameBytes, buffer->frames ? buffer->frames - 1 : 0);
  buffer->frac = 0;
  if (buffer->playing) buffer->justStarted = true;
  return true;
}

bool GetSoundBufferPosition(const SoundBuffer* buffer, uint32_t* play, uint32_t* write) {
  if (!buffer) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  const uint32_t at = buffer->pos * buffer->frameBytes;
  if (play) *play = at;
  if (write) *write = at;
  return true;
}

bool SetSoundBufferVolume(SoundBuffer* buffer, int32_t hundredthsDb) {
  if (!buffer || !(buffer->controls & kBufferCtrlVolume)) return false;
  if (hundredthsDb < kVolumeSilent || hundredthsDb > 0) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  buffer->volume = hundredthsDb;
  UpdateGains(*buffer);
  return true;
}

bool GetSoundBufferVolume(const SoundBuffer* buffer, int32_t* hundredthsDb) {
  if (!buffer || !hundredthsDb || !(buffer->controls & kBufferCtrlVolume)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  *hundredthsDb = buffer->volume;
  return true;
}

bool SetSoundBufferPan(SoundBuffer* buffer, int32_t pan) {
  if (!buffer || !(buffer->controls & kBufferCtrlPan)) return false;
  if (pan < kPanLeft || pan > kPanRight) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  buffer->pan = pan;
  UpdateGains(*buffer);
  return true;
}

bool GetSoundBufferPan(const SoundBuffer* buffer, int32_t* pan) {
  if (!buffer || !pan || !(buffer->controls & kBufferCtrlPan)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  *pan = buffer->pan;
  return true;
}

bool SetSoundBufferFrequency(SoundBuffer* buffer, uint32_t hz) {
  if (!buffer || !(buffer->controls & kBufferCtrlFrequency)) return false;
  if (hz != 0 && (hz < kMinBufferFrequency || hz > kMaxBufferFrequency)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  buffer->frequency = hz;
  return true;
}

bool GetSoundBufferFrequency(const SoundBuffer* buffer, uint32_t* hz) {
  if (!buffer || !hz || !(buffer->controls & kBufferCtrlFrequency)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  *hz = Rate(*buffer);
  return true;
}

bool SetSoundBufferNotifications(SoundBuffer* buffer, const SoundNotification* entries, int count) {
  if (!buffer || !(buffer->controls & kBufferCtrlNotify)) return false;
  if (count < 0 || count > kMaxSoundNotifications || (count > 0 && !entries)) return false;
  for (int i = 0; i < count; ++i)
    if (!entries[i].event || (entries[i].offset != kNotifyOnStop && entries[i].offset >= buffer->bytes)) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  if (buffer->playing) return false;
  buffer->notes.assign(entries, entries + count);
  return true;
}

std::vector<uint8_t> TakeSoundBufferConsumed(SoundBuffer* buffer) {
  if (!buffer) return {};
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  std::vector<uint8_t> out;
  out.swap(buffer->consumed);
  return out;
}

// --- Push voice ---

PushVoice* CreatePushVoice(uint32_t rate, uint32_t channels, uint32_t capacityFrames) {
  if (rate < kMinBufferFrequency || rate > kMaxBufferFrequency || channels < 1 || channels > 2) return nullptr;
  if (capacityFrames == 0 || capacityFrames > kSoundBufferMaxBytes / 4) return nullptr;
  if (!AudioDeviceOpen()) return nullptr;
  PushVoice* v = new PushVoice;
  v->rate = rate;
  v->channels = channels;
  v->capacity = capacityFrames;
  v->ring.assign(static_cast<size_t>(capacityFrames) * channels * 2, 0);
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  mx.voices.push_back(v);
  return v;
}

void DestroyPushVoice(PushVoice* voice) {
  if (!voice) return;
  Mixer& mx = TheMixer();
  {
    std::lock_guard<std::mutex> guard(mx.m);
    mx.voices.erase(std::remove(mx.voices.begin(), mx.voices.end(), voice), mx.voices.end());
  }
  delete voice;
}

uint32_t PushVoiceFrames(PushVoice* voice, const int16_t* samples, uint32_t frames) {
  if (!voice || !samples) return 0;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  const uint32_t take = std::min(frames, voice->capacity - voice->queued);
  const size_t frameBytes = voice->channels * 2;
  uint32_t at = (voice->readFrame + voice->queued) % voice->capacity;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(samples);
  for (uint32_t done = 0; done < take;) {
    const uint32_t run = std::min(take - done, voice->capacity - at);
    std::memcpy(voice->ring.data() + at * frameBytes, src + done * frameBytes, run * frameBytes);
    done += run;
    at = (at + run) % voice->capacity;
  }
  voice->queued += take;
  return take;
}

uint32_t PushVoiceQueuedFrames(const PushVoice* voice) {
  if (!voice) return 0;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  return voice->queued;
}

uint64_t PushVoiceConsumedFrames(const PushVoice* voice) {
  if (!voice) return 0;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  return voice->consumed;
}

void FlushPushVoice(PushVoice* voice, uint64_t startFrame) {
  if (!voice) return;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  voice->queued = 0;
  voice->frac = 0;
  voice->consumed = startFrame;
}

void SetPushVoicePlaying(PushVoice* voice, bool playing) {
  if (!voice) return;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  voice->playing = playing;
}

bool SetPushVoiceVolume(PushVoice* voice, int32_t hundredthsDb) {
  if (!voice || hundredthsDb < kVolumeSilent || hundredthsDb > 0) return false;
  Mixer& mx = TheMixer();
  std::lock_guard<std::mutex> guard(mx.m);
  voice->gain = Gain(hundredthsDb);
  return true;
}

}  // namespace plat
