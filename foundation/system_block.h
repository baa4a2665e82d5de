// The SystemBlock: the one engine-wide record. Start-up fills it, the system-variable applier
// writes most settings, the window procedures and the script commands read and switch its
// modes. Every thread reads it; the 32-bit words that several threads share without a lock
// are atomics. The texts are written once during start-up, before other threads exist.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat {
struct Event;
struct Lock;
}  // namespace plat

// Engine states.
constexpr uint32_t StateStart = 1;
constexpr uint32_t StateRunning = 256;
constexpr uint32_t StateSystemScreen = 400;
constexpr uint32_t StateLoadRequested = 513;
constexpr uint32_t StateLoading = 514;

// Running means 256..511: the state with its low 8 bits cleared equals 256.
inline bool IsRunningState(uint32_t state) { return (state & ~0xFFu) == 256; }

using AtomicU32 = std::atomic<uint32_t>;
using AtomicI32 = std::atomic<int32_t>;

struct SystemBlock {
  AtomicU32 SystemBlockFlag{0};
  int32_t ShowCommand = 0;
  void* SingleInstanceLock = nullptr;  // the per-user instance lock (foundation/startup)
  uint32_t OsVersionCode = 0;
  AtomicU32 HardwareInterpolation{0};
  char SysInfoOs[128] = {};
  char SysInfoCpu[128] = {};
  char SysInfoVideo[512] = {};
  char SysInfoDirectX[128] = {};
  char SysInfoMemory[128] = {};
  AtomicU32 EngineState{0};
  AtomicU32 PreviousEngineState{0};
  plat::Event* StateChangedEvent = nullptr;
  plat::Event* ScriptRunGate = nullptr;
  plat::Event* CommandGate = nullptr;
  plat::Event* VoiceActivityEvent = nullptr;
  AtomicU32 SaveEnabled{1};
  AtomicU32 TextAutoMode{0};
  AtomicU32 TextAutoLock{0};
  AtomicU32 AutoIgnoreKeyCancel{0};
  AtomicU32 TextErased{0};
  AtomicU32 QuitFlag{0};
  plat::Event* QuitEvent = nullptr;
  AtomicU32 PlaySpeedIndex{3};
  AtomicU32 SkipMode{0};
  plat::Event* SkipChangedEvent = nullptr;
  plat::Event* VariableChangedEvent = nullptr;
  AtomicU32 WindowFullLock{0};
  AtomicU32 DeviceLost{0};
  AtomicU32 AspectFixedMode{0};
  AtomicU32 ScalingMode{0};
  AtomicU32 KeepSkip{0};
  AtomicU32 SkipAbsolute{0};
  AtomicU32 SkipLock{0};
  AtomicU32 SkipExpress{0};
  AtomicI32 SkipExpressMinimumTime{0};
  AtomicU32 SkipStartTime{0};
  AtomicU32 BreakPlayMovie{0};
  std::atomic<float> TextSpeed{0.5f};
  AtomicU32 IgnoreVoiceSyncText{0};
  AtomicU32 IgnoreTextSpeed{0};
  AtomicU32 AutoWaitTime{1500};
  AtomicU32 AutoWaitPerCharacter{100};
  AtomicU32 AutoTextBreakVoice{0};
  AtomicU32 ClickBreakVoice{0};
  AtomicU32 LowThreadPriority{0};
  AtomicU32 TextEraseLock{0};
  AtomicU32 SaveThumbnailWidth{100};
  AtomicU32 SaveThumbnailHeight{75};
  AtomicU32 MovieAudioVolume{1000};
  AtomicI32 BacklogVoiceIconShiftY{0};
  AtomicU32 TextWaitKey{1};
  AtomicU32 TextIconDisable{0};
  AtomicU32 RenderWorkerCount{0};
  AtomicU32 SyncVoiceAndText{0};
  AtomicU32 ReadTextColorChange{0};
  AtomicU32 ReadTextColor{0xFFFF75};
  AtomicU32 ReadTextOutlineColor{0x000001};
  AtomicI32 TextIconPosX{-32768};
  AtomicI32 TextIconPosY{-32768};
  // Speed factor of each PlaySpeedIndex 1..12 (entry 0 unused, so the index reads directly).
  double PlaySpeedTable[13] = {0, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 5.5, 8.0, 12.0, 16.0, 32.0};
  char BacklogIgnoreCharacterVoice[512] = {};
  char TextDisplayWorkArea[128] = {};
};

extern SystemBlock gSystem;

// Clears the record and gives every field its default (InitEngine's first step). The engine
// events are not touched: they are made and released by their owners.
void ResetSystemBlock();
