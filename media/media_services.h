// What the foundation, the script engine and the scene objects need of the sound-and-movie
// subsystem: the sound device at every game start, sound channels and their operations, the
// window movie with its prompts, and movie players drawn into sprites.
//
// Threads and locks: the device calls run on the main thread at game start and stop; the
// channel and player operations run on script threads and the render thread under SceneLock;
// a channel's level is written by its stream thread and read without a lock. The sound code
// takes no numbered lock (see SoundChannel for its pause protocol).
//
// What is not built yet (the fades, the movies) is answered by media_standins.cpp with the
// documented failure or a neutral result.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/file_object.h"
#include "foundation/locks.h"
#include "platform/audio.h"

namespace plat {
struct Event;
}
struct Sprite;
struct OggVorbis_File;

// Device.
int InitSound();               // every game start: 1, or 0 (the game start fails)
void ShutdownSound();          // releases the device only once QuitFlag is set
void RefreshGroupVolumes();    // from BgmOn, SeOn, VoiceOn and the three volumes

// Channel states.
constexpr uint8_t ChannelIdle = 0;
constexpr uint8_t ChannelPrepared = 2;
constexpr uint8_t ChannelPlaying = 0x11;
constexpr uint8_t ChannelPaused = 0x13;
constexpr uint8_t ChannelSuspended = 0x14;
// Playing, Paused and Suspended have this bit: the active states.
constexpr uint8_t ChannelActiveBit = 0x10;

// The kind word of a channel; the kind decides the buffer half and the volume group.
enum class SoundKind : uint32_t {
  Bgm = 0x10000000,
  Se = 0x20000000,
  Voice = 0x30000000,
  Silent = 0x90000000,
};

struct ChannelFade {
  uint32_t active = 0;
  int32_t from = 0;
  int32_t to = 0;
  uint32_t duration = 0;
  uint32_t progress[2] = {};
  char curveName[64] = {};
};

// The PCM format of a channel's data and buffer.
using SoundFormat = plat::AudioFormat;

constexpr uint32_t kSoundPathSize = 260;
constexpr uint32_t kEffectBlockBytes = 192;
constexpr uint32_t kEffectNameOffset = 28;  // the effect name's 64 bytes start at word 7
constexpr uint32_t kEffectNameBytes = 64;

// One playing sound: a WAV or Ogg source streamed by the channel's own stream thread into a
// sound buffer of two halves. There is no table of channels; the owner holds the only pointer
// and releases it through destroy.
//
// Threads: script threads, the render thread and the main thread call the operations; the
// stream thread refills and, when it ends, sets the channel idle; fade threads write volume.
// No numbered lock is taken: state changes follow the pause protocol (to Paused or Suspended:
// reset playEvent, then write state; back to Playing: write state, then set playEvent). The
// words shared without a lock are atomics. sourceMutex serialises every use of the source
// (refills, seeks, the prefill) because the decoder is not safe to share.
struct SoundChannel {
  char path[kSoundPathSize] = {};  // the file name as opened
  void* owner = nullptr;           // the owning scene object; null for voices and SILENT
  std::atomic<uint8_t> state{ChannelIdle};
  uint16_t sourceReady = 0;           // 1 once a format was accepted; 0xFFFE: extensible WAV
  std::atomic<uint32_t> decodePos{0};  // bytes of data decoded, from the data's start
  SoundKind kind = SoundKind::Se;
  std::atomic<int32_t> playCount{0};   // -1 endless; 0 and 1 one pass; N passes
  std::atomic<float> groupFactor{1.0f};  // the factor the volume was last applied with
  std::atomic<int32_t> volume{1000};     // 0..1000
  int32_t pan = 0;                     // hundredths of a dB, applied at prepare and rearm
  int32_t frequency = 1000;            // per mille of the source rate, applied likewise
  uint32_t dataStart = 0;              // source position of the first data byte
  uint32_t dataBytes = 0;              // bytes of PCM data
  uint32_t halfBytes = 0;              // one buffer half, whole frames
  int32_t lengthMs = 0;
  std::atomic<uint32_t> compulsorySuspend{0};
  uint32_t bufferBytes = 0;
  uint32_t bytesPerMs = 0;
  uint32_t frameBytes = 0;
  std::atomic<uint32_t> level{0};      // level of the last decoded piece
  std::atomic<uint32_t> loopStart{0};  // byte positions from the data's start; equal: no loop
  std::atomic<uint32_t> loopEnd{0};
  ThreadHandle thread = kNoThread;     // the stream thread
  plat::Event* notifyEvents[3] = {};   // auto-reset: offset 0, offset halfBytes, stop
  plat::Event* playEvent = nullptr;    // manual-reset: set while the channel may play
  FileObject file{};
  ChannelFade volumeFade, panFade, frequencyFade;
  SoundFormat format{};
  plat::SoundBuffer* buffer = nullptr;
  OggVorbis_File* decoder = nullptr;   // Ogg sources only
  int (*sourceSeek)(SoundChannel* channel, uint32_t position) = nullptr;
  int (*sourceClose)(SoundChannel* channel) = nullptr;
  uint32_t (*sourceRead)(SoundChannel* channel, void* destination, uint32_t count) = nullptr;
  // Called with the address of the owner's pointer; clears it.
  void (*destroy)(SoundChannel** holder) = nullptr;
  uint8_t* effectBlock = nullptr;  // null or a kEffectBlockBytes block from AllocBlock
  std::mutex sourceMutex;
  // Times the stream thread has begun a blocking wait (tests and diagnostics).
  std::atomic<uint32_t> streamWaits{0};
};

// Kind "BGM", "SE", "VOICE" or "SILENT" with an optional digit. Tries the file name, then with
// ".wav", then with ".ogg" appended. A prepared channel (silent, its thread suspended), or null
// when the kind, the file, its format or the buffer is refused.
SoundChannel* CreateSoundChannel(const char* kind, const char* fileName);
int PlaySoundChannel(SoundChannel* channel);
int StopSoundChannel(SoundChannel* channel);
int PauseSoundChannel(SoundChannel* channel);   // 1 when it was playing
int ResumeSoundChannel(SoundChannel* channel);  // 1 when it was paused or suspended
// 1, or 0 for no channel; value 0..1000, "@" forms relative to the current value.
int SetChannelVolume(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
int SetChannelPan(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
int SetChannelFrequency(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
// The play count from a word: "TRUE" (any case) endless, "FALSE" one pass, a "$" or "#"
// variable's number or leading digits (a missing one changes nothing), else the leading
// decimal number. 1, or 0 for no channel or a variable without a value.
int SetChannelLoop(SoundChannel* channel, const char* loopWord);
int IsChannelPlaying(SoundChannel* channel);
uint32_t GetChannelRemainingTime(SoundChannel* channel);
// While a save loads, after the saved fields were written back: checks them, refills the
// notifications and the buffer from decodePos and applies volume, pan and rate. 1, or 0 (the
// snapshot record fails).
int RearmSoundChannel(SoundChannel* channel);
// Ends the channel's threads (waiting for the stream thread to end), frees everything and
// clears *holder. 0 for a null holder or channel.
int DestroySoundChannel(SoundChannel** holder);
// Moves the next read to byteOffset from the data's start (the stream seek request); safe
// while the stream thread refills. 1, or 0 for no channel or source.
int SeekSoundChannel(SoundChannel* channel, uint32_t byteOffset);

// Movie player states.
constexpr uint32_t MovieStopped = 0;
constexpr uint32_t MoviePlaying = 1;
constexpr uint32_t MoviePaused = 0x100;
constexpr uint32_t MovieSuspended = 0x1000;

struct MovieRenderer {
  uint8_t** targetRows = nullptr;
  uint32_t* targetPixels = nullptr;
  std::atomic<uint32_t> newFrame{0};
};

struct MoviePlayer {
  void* owner = nullptr;
  std::atomic<uint32_t> state{MovieStopped};
  uint32_t playing = 0;
  uint32_t loop = 0;
  uint32_t alpha = 0;
  uint32_t durationMs = 0;
  int64_t position = 0;  // 100-nanosecond units
  Sprite* sprite = nullptr;  // released through its release operation
  MovieRenderer* renderer = nullptr;
  int (*Play)(MoviePlayer* player) = nullptr;
  int (*Stop)(MoviePlayer* player) = nullptr;
  int (*Pause)(MoviePlayer* player) = nullptr;
  int (*Resume)(MoviePlayer* player) = nullptr;
  int (*Seek)(MoviePlayer* player, int64_t position) = nullptr;
  uint32_t (*PositionMs)(MoviePlayer* player) = nullptr;
  // Called with the address of the pointer that holds the player; clears it.
  void (*Destroy)(MoviePlayer** holder) = nullptr;
};

// -1 for a flag means its default. Null on failure.
MoviePlayer* OpenMoviePlayer(const char* fileName, int loop, int alpha, int32_t volume);
void UpdateMovieFrame(MoviePlayer* player, MovieRenderer* renderer);
// Main thread; returns when the movie is over, stopped or the game quits. 1 when it ran.
int PlayWindowMovie(const char* fileName, int skippable);
void PauseWindowMovie();
void StopWindowMovie();
void RunWindowMovie();

// Window movie state, read by the window procedures.
constexpr uint32_t WindowMovieStopped = 0;
constexpr uint32_t WindowMovieRunning = 1;
constexpr uint32_t WindowMoviePaused = 0x100;
extern std::atomic<uint32_t> WindowMovieState;
extern std::atomic<uint32_t> MovieSkippable;
