// Stand-ins for the sound-and-movie services not built yet: the fades set nothing, and no
// movie can be made.
#include "media/media_services.h"

std::atomic<uint32_t> WindowMovieState{WindowMovieStopped};
std::atomic<uint32_t> MovieSkippable{0};

int SetChannelVolume(SoundChannel* channel, const char*, uint32_t, const char*) { return channel ? 1 : 0; }
int SetChannelPan(SoundChannel* channel, const char*, uint32_t, const char*) { return channel ? 1 : 0; }
int SetChannelFrequency(SoundChannel* channel, const char*, uint32_t, const char*) {
  return channel ? 1 : 0;
}

MoviePlayer* OpenMoviePlayer(const char*, int, int, int32_t) { return nullptr; }
void UpdateMovieFrame(MoviePlayer*, MovieRenderer*) {}
int PlayWindowMovie(const char*, int) { return 0; }
void PauseWindowMovie() {}
void StopWindowMovie() {}
void RunWindowMovie() {}
