/*
 * Holds the one engine-wide record and puts its settings back to their defaults. InitEngine calls
 * the reset before it stores anything of its own in the record.
 */
#include "foundation/system_block.h"

#include <cstring>

SystemBlock gSystem;

// Leaves the instance lock, the event pointers and PlaySpeedTable as they are. The values repeat
// the member initialisers in the header, so change both together. Each atomic is stored on its
// own, so a thread reading meanwhile could see a mix of old and new settings.
void ResetSystemBlock() {
  SystemBlock& s = gSystem;
  s.SystemBlockFlag = 0;
  s.ShowCommand = 0;
  s.OsVersionCode = 0;
  s.HardwareInterpolation = 0;
  std::memset(s.SysInfoOs, 0, sizeof s.SysInfoOs);
  std::memset(s.SysInfoCpu, 0, sizeof s.SysInfoCpu);
  std::memset(s.SysInfoVideo, 0, sizeof s.SysInfoVideo);
  std::memset(s.SysInfoDirectX, 0, sizeof s.SysInfoDirectX);
  std::memset(s.SysInfoMemory, 0, sizeof s.SysInfoMemory);
  s.EngineState = 0;
  s.PreviousEngineState = 0;
  s.SaveEnabled = 1;
  s.TextAutoMode = 0;
  s.TextAutoLock = 0;
  s.AutoIgnoreKeyCancel = 0;
  s.TextErased = 0;
  s.QuitFlag = 0;
  // Index 3 selects the factor 1.0 in PlaySpeedTable, whose entry 0 is unused.
  s.PlaySpeedIndex = 3;
  s.SkipMode = 0;
  s.WindowFullLock = 0;
  s.DeviceLost = 0;
  s.AspectFixedMode = 0;
  s.ScalingMode = 0;
  s.KeepSkip = 0;
  s.SkipAbsolute = 0;
  s.SkipLock = 0;
  s.SkipExpress = 0;
  s.SkipExpressMinimumTime = 0;
  s.SkipStartTime = 0;
  s.BreakPlayMovie = 0;
  s.TextSpeed = 0.5f;
  s.IgnoreVoiceSyncText = 0;
  s.IgnoreTextSpeed = 0;
  s.AutoWaitTime = 1500;
  s.AutoWaitPerCharacter = 100;
  s.AutoTextBreakVoice = 0;
  s.ClickBreakVoice = 0;
  s.LowThreadPriority = 0;
  s.TextEraseLock = 0;
  s.SaveThumbnailWidth = 100;
  s.SaveThumbnailHeight = 75;
  s.MovieAudioVolume = 1000;
  s.BacklogVoiceIconShiftY = 0;
  s.TextWaitKey = 1;
  s.TextIconDisable = 0;
  s.RenderWorkerCount = 0;
  s.SyncVoiceAndText = 0;
  s.ReadTextColorChange = 0;
  s.ReadTextColor = 0xFFFF75;
  s.ReadTextOutlineColor = 0x000001;
  s.TextIconPosX = -32768;
  s.TextIconPosY = -32768;
  std::memset(s.BacklogIgnoreCharacterVoice, 0, sizeof s.BacklogIgnoreCharacterVoice);
  std::memset(s.TextDisplayWorkArea, 0, sizeof s.TextDisplayWorkArea);
}
