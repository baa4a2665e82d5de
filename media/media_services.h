// What the foundation, the script engine and the scene objects need of the sound-and-movie
// subsystem: the sound device at every game start, sound channels and their operations, the
// window movie with its prompts, and movie players drawn into sprites.
//
// Threads and locks: the device calls run on the main thread at game start and stop; the
// channel and player operations run on script threads and the render thread under SceneLock;
// a channel's level is written by its stream thread and read without a lock.
//
// Until the sound-and-movie subsystem exists, media_standins.cpp answers every call with the
// documented failure or a neutral result.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {
struct Event;
}
struct Sprite;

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

enum class ChannelKind : uint32_t { Bgm = 0, Se = 1, Voice = 2, Silent = 3 };

struct ChannelFade {
  uint32_t active = 0;
  int32_t from = 0;
  int32_t to = 0;
  uint32_t duration = 0;
  uint32_t progress[2] = {};
  char curveName[64] = {};
};

struct SoundChannel {
  void* owner = nullptr;
  // Called with the address of the owner's pointer; clears it.
  void (*destroy)(SoundChannel** holder) = nullptr;
  std::atomic<uint8_t> state{ChannelIdle};
  ChannelKind kind = ChannelKind::Se;
  uint32_t compulsorySuspend = 0;
  plat::Event* playEvent = nullptr;  // set while the channel may play; null: none
  uint32_t decodePosition = 0;
  int32_t playCount = 0;
  int32_t volume = 1000;
  int32_t pan = 0;
  int32_t frequency = 1000;  // per mille of the source rate
  uint32_t sampleRate = 0;
  uint32_t blockSize = 0;
  uint32_t bytesPerMs = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t lengthMs = 0;
  uint32_t dataSize = 0;
  uint32_t dataStart = 0;
  uint32_t playPosition = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  int (*seek)(SoundChannel* channel, uint32_t byteOffset) = nullptr;
  ChannelFade fades[3];  // volume, pan, frequency
  uint32_t savedWords[2] = {};
  uint8_t* effectBlock = nullptr;  // 192-byte heap block; 64 bytes from word 7 hold the effect name
  std::atomic<uint32_t> level{0};  // mean absolute sample of the last decoded block
};

// Kind "BGM", "SE", "VOICE" or "SILENT" with an optional digit. Null when the file cannot be
// opened.
SoundChannel* CreateSoundChannel(const char* kind, const char* fileName);
int PlaySoundChannel(SoundChannel* channel);
int StopSoundChannel(SoundChannel* channel);
int PauseSoundChannel(SoundChannel* channel);   // 1 when it was playing
int ResumeSoundChannel(SoundChannel* channel);  // 1 when it was paused or suspended
// 1, or 0 for no channel; value 0..1000, "@" forms relative to the current value.
int SetChannelVolume(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
int SetChannelPan(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
int SetChannelFrequency(SoundChannel* channel, const char* value, uint32_t durationMs, const char* curve);
void SetChannelLoop(SoundChannel* channel, const char* loopWord);
int IsChannelPlaying(SoundChannel* channel);
uint32_t GetChannelRemainingTime(SoundChannel* channel);
int RearmSoundChannel(SoundChannel* channel);  // 1, or 0 (the snapshot record fails)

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
