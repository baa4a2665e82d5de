// Sound output: one device per process and the sound buffers a mixer of our own plays on it.
//
// A sound buffer is a ring of PCM bytes with a play cursor. Playing moves the cursor at the
// buffer's frequency (linearly resampled to the device rate), looping or once; position
// notifications signal auto-reset events as the cursor passes their offsets; volume (hundredths
// of a decibel, 0 full, -10000 silent), pan and frequency work only when the buffer was
// created with their control. A lock hands out a private copy of a region; nothing the mixer
// plays changes until the unlock commits the written lengths in one piece.
//
// The push voice carries movie audio: frames are queued by the decoder and consumed by the
// mixer, and the count of consumed frames is the movie's audio clock.
//
// Threads and locks: every call may come from any thread. The mixer and all buffer calls share
// one short internal lock that is never held across a wait; no call here blocks for longer
// than a copy of one buffer. Notifications are signalled by the mixing thread (the device's
// callback, or the headless backend's pacer) and never wait for their receivers.
//
// Backends: "sdl" mixes in the SDL2 audio callback; "headless" has no device, advances the
// same mixer by the clock (or by AdvanceHeadlessAudio in manual pacing) and keeps what it
// played in memory for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

struct Event;
struct SoundBuffer;
struct PushVoice;

// The device mixes at this rate, in stereo, with 16-bit signed output, in periods of at most
// kAudioPeriodFrames frames.
constexpr uint32_t kAudioDeviceRate = 44100;
constexpr uint32_t kAudioDeviceChannels = 2;
constexpr uint32_t kAudioPeriodFrames = 512;

// What the device reports about itself.
struct AudioDeviceCaps {
  uint32_t flags;                   // never 0: the mixer takes every format it accepts
  uint32_t minSampleRate;           // 100
  uint32_t maxSampleRate;           // 200000
};
constexpr uint32_t kAudioCapsMixesInSoftware = 1;

// A PCM format: the only format tag accepted is kAudioFormatPcm.
struct AudioFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};
constexpr uint16_t kAudioFormatPcm = 1;

constexpr uint32_t kSoundBufferMinBytes = 4;
constexpr uint32_t kSoundBufferMaxBytes = 0x0FFFFFFF;
constexpr uint32_t kMinBufferFrequency = 100;
constexpr uint32_t kMaxBufferFrequency = 200000;
constexpr int32_t kVolumeSilent = -10000;  // hundredths of a dB; 0 is full volume
constexpr int32_t kPanLeft = -10000;       // right side silent
constexpr int32_t kPanRight = 10000;       // left side silent

// Controls given at creation; a setter whose control is missing fails and changes nothing.
constexpr uint32_t kBufferCtrlVolume = 1u << 0;
constexpr uint32_t kBufferCtrlPan = 1u << 1;
constexpr uint32_t kBufferCtrlFrequency = 1u << 2;
constexpr uint32_t kBufferCtrlNotify = 1u << 3;

// A notification entry: an event signalled when the cursor passes offset, or when a playing
// buffer stops (offset kNotifyOnStop).
struct SoundNotification {
  uint32_t offset;
  Event* event;  // auto-reset (CreateAutoResetEvent); the caller owns it
};
constexpr uint32_t kNotifyOnStop = 0xFFFFFFFFu;
constexpr int kMaxSoundNotifications = 64;

// --- Device ---

// Main thread. Opens the device of the active backend once; later calls return true at once.
// False when no device can be opened (the layer stays closed).
bool OpenAudioDevice();
// Main thread, at quit. Stops the device; buffers stay valid but no longer move. Harmless when
// the device is not open.
void CloseAudioDevice();
bool AudioDeviceOpen();
// Any thread, never fails: the fixed figures of the device.
AudioDeviceCaps GetAudioDeviceCaps();
// Any thread. Records the output format the engine chose (the mixer itself always mixes at
// the device figures); false for a format a buffer would refuse.
bool SetAudioOutputFormat(const AudioFormat& format);
AudioFormat GetAudioOutputFormat();

// The byte of silence in a format (0x80 for 8-bit data, 0 for 16-bit), and a fill with it.
uint8_t SilenceByte(const AudioFormat& format);
void FillSilence(const AudioFormat& format, void* bytes, uint32_t count);

// --- Sound buffers ---

// Any thread. Null when the device is not open or the request is refused: a tag other than
// PCM, channels other than 1-2, bits other than 8/16, a rate outside 100..200000, a block size
// other than channels x bytes per sample, a size outside 4..0x0FFFFFFF. The buffer starts
// stopped at offset 0, full volume, centred, at the format's rate, filled with silence.
// Only whole frames play: bytes behind the last whole frame are never heard.
SoundBuffer* CreateSoundBuffer(const AudioFormat& format, uint32_t bytes, uint32_t controls);
// Any thread. After it returns the mixer never touches the buffer; null is ignored.
void DestroySoundBuffer(SoundBuffer* buffer);

AudioFormat GetSoundBufferFormat(const SoundBuffer* buffer);
uint32_t GetSoundBufferBytes(const SoundBuffer* buffer);

// Any thread, never blocks. Hands out a private copy of bytes at offset (entire: the whole
// buffer), in two parts when the region wraps (the second at offset 0; null and 0 when it does
// not). False, with nothing handed out, when the buffer is already locked, offset is not
// below the size, bytes is 0 or above the size, or the region wraps and part2 is null.
bool LockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, bool entire, void** part1,
                     uint32_t* bytes1, void** part2, uint32_t* bytes2);
// Any thread. Commits the first written1 bytes of part 1 and written2 of part 2 in one step
// and ends the lock. False (nothing committed, the lock stays) when the parts are not the
// ones handed out or a length exceeds its part.
bool UnlockSoundBuffer(SoundBuffer* buffer, void* part1, uint32_t written1, void* part2, uint32_t written2);

// Any thread. Starts (or keeps) the buffer playing from its cursor; looping wraps at the end,
// otherwise the buffer stops there with its cursor back at 0.
bool PlaySoundBuffer(SoundBuffer* buffer, bool looping);
// Any thread. Stops and keeps the cursor; a playing buffer signals its stop entries.
bool StopSoundBuffer(SoundBuffer* buffer);
bool IsSoundBufferPlaying(const SoundBuffer* buffer);
// Any thread. Moves the cursor to offset (rounded down to a whole frame), playing or not;
// nothing in between is notified. False when offset is not below the size.
bool SetSoundBufferPosition(SoundBuffer* buffer, uint32_t offset);
// Any thread. The play cursor in bytes (where the mixer has read up to) and the write cursor,
// which is the same: the mixer reads nothing ahead of the play cursor.
bool GetSoundBufferPosition(const SoundBuffer* buffer, uint32_t* play, uint32_t* write);

// Any thread. kVolumeSilent..0; false outside it or without the volume control.
bool SetSoundBufferVolume(SoundBuffer* buffer, int32_t hundredthsDb);
bool GetSoundBufferVolume(const SoundBuffer* buffer, int32_t* hundredthsDb);
// Any thread. kPanLeft..kPanRight: the far side is attenuated by |pan|; false outside it or
// without the pan control.
bool SetSoundBufferPan(SoundBuffer* buffer, int32_t pan);
bool GetSoundBufferPan(const SoundBuffer* buffer, int32_t* pan);
// Any thread. Hz in 100..200000, or 0 for the format's rate; false otherwise or without the
// frequency control.
bool SetSoundBufferFrequency(SoundBuffer* buffer, uint32_t hz);
bool GetSoundBufferFrequency(const SoundBuffer* buffer, uint32_t* hz);

// Any thread. Replaces the notification list (count 0 clears it). Refused while the buffer
// plays, without the notify control, for more than kMaxSoundNotifications entries, an offset
// not below the size (other than kNotifyOnStop) or a null event. Once it returns the mixer no
// longer signals the events of the old list, so they may be destroyed.
bool SetSoundBufferNotifications(SoundBuffer* buffer, const SoundNotification* entries, int count);

// --- Push voice (movie audio) ---

// Any thread. 16-bit interleaved PCM of 1 or 2 channels at 100..200000 Hz with room for
// capacityFrames queued frames; null when the device is not open or the request is refused.
// It starts paused at full volume.
PushVoice* CreatePushVoice(uint32_t rate, uint32_t channels, uint32_t capacityFrames);
void DestroyPushVoice(PushVoice* voice);
// Any thread, never blocks: queues up to frames frames and returns how many it took (fewer when
// the queue is full).
uint32_t PushVoiceFrames(PushVoice* voice, const int16_t* samples, uint32_t frames);
uint32_t PushVoiceQueuedFrames(const PushVoice* voice);
// Any thread. Frames the mixer has consumed since creation (or the last flush): the clock.
uint64_t PushVoiceConsumedFrames(const PushVoice* voice);
// Any thread. Drops what is queued and sets the consumed count to startFrame (a seek).
void FlushPushVoice(PushVoice* voice, uint64_t startFrame);
void SetPushVoicePlaying(PushVoice* voice, bool playing);
// kVolumeSilent..0; false outside it.
bool SetPushVoiceVolume(PushVoice* voice, int32_t hundredthsDb);

// --- Headless backend (tests and the e2e runner) ---

enum class HeadlessAudioPacing {
  Clock,   // the mixer follows NowMs (the fake clock when it is active)
  Manual,  // only AdvanceHeadlessAudio moves it
};
// Any thread. Clock is the default.
void SetHeadlessAudioPacing(HeadlessAudioPacing pacing);
// Any thread, headless only: mixes frames frames now (in periods of at most
// kAudioPeriodFrames), appending the output to the recording.
void AdvanceHeadlessAudio(uint32_t frames);
// Any thread, headless only: the interleaved stereo output since the last take (up to three
// minutes of it), and clears it.
std::vector<int16_t> TakeHeadlessAudioOutput();
// Any thread, headless only: the bytes of the buffer's frames that its cursor has passed over
// since the last take, in play order (up to 8 MiB), and clears the record.
std::vector<uint8_t> TakeSoundBufferConsumed(SoundBuffer* buffer);

}  // namespace plat
