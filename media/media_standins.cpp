// Stand-ins for the sound-and-movie services: the device starts without doing anything, no
// channel or movie can be made, and operations on a channel report nothing done. Replaced
// piece by piece by the sound-and-movie subsystem.
#include "media/media_services.h"

std::atomic<uint32_t> WindowMovieState{WindowMovieStopped};
std::atomic<uint32_t> MovieSkippable{0};

int InitSound() { return 1; }
void ShutdownSound() {}

SoundChannel* CreateSoundChannel(const char*, const char*) { return nullptr; }
int PlaySoundChannel(SoundChannel*) { return 0; }
int StopSoundChannel(SoundChannel*) { return 0; }
int PauseSoundChannel(SoundChannel*) { return 0; }
int ResumeSoundChannel(SoundChannel*) { return 0; }
int SetChannelVolume(SoundChannel* channel, const char*, uint32_t, const char*) { return channel ? 1 : 0; }
int SetChannelPan(SoundChannel* channel, const char*, uint32_t, const char*) { return channel ? 1 : 0; }
int SetChannelFrequency(SoundChannel* channel, const char*, uint32_t, const char*) {
  return channel ? 1 : 0;
}
void SetChannelLoop(SoundChannel*, const char*) {}
int IsChannelPlaying(SoundChannel*) { return 0; }
uint32_t GetChannelRemainingTime(SoundChannel*) { return 0; }
int RearmSoundChannel(SoundChannel*) { return 0; }

MoviePlayer* OpenMoviePlayer(const char*, int, int, int32_t) { return nullptr; }
void UpdateMovieFrame(MoviePlayer*, MovieRenderer*) {}
int PlayWindowMovie(const char*, int) { return 0; }
void PauseWindowMovie() {}
void StopWindowMovie() {}
void RunWindowMovie() {}
