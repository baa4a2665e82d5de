// The parts of a sound channel that only the sound code itself uses: preparing its buffer,
// the prefill and notifications, the stream thread and the level measure. The operations
// callers use are in media_services.h.
//
// Threads: see SoundChannel. The stream thread is the only one that refills the buffer once
// it runs; the prefill and the notification setup run before it starts, from it, or while a
// save loads (when the thread waits for the load to end).
#pragma once

#include <cstdint>

#include "media/media_services.h"

// The buffer half by kind in milliseconds of data (SILENT: 4 s).
constexpr uint32_t kMusicHalfMs = 500;
constexpr uint32_t kEffectHalfMs = 150;

// Opens the source (Ogg first, then WAV; SILENT takes the output format), checks the format,
// sizes the halves in whole frames, creates the buffer, its notifications and playEvent, and
// applies volume, pan and rate. 0 on any failure (what was made stays for the destroy).
int PrepareSoundChannel(SoundChannel* channel);
// Moves the source to where the next play starts and fills the whole buffer with silence,
// play position 0. Normally the start is 0, or loopStart when a loop region exists and the
// channel had got that far; while a save loads it is the restored decodePos. The stream
// thread's first fill reads from there. 1, or 0 when the buffer refuses.
int PrefillChannelBuffer(SoundChannel* channel);
// Stops the buffer, discards every collected notification and (re)installs the three
// entries: offset 0, offset halfBytes and the stop. 1, or 0.
int SetupChannelNotifications(SoundChannel* channel);
// Applies VolumeToAttenuation(volume, factor) to the buffer.
void ApplyChannelVolume(SoundChannel* channel, float factor);
// The group factor a channel of this kind follows (1.0 for SILENT).
float KindGroupFactor(SoundKind kind);

// The loop region in whole frames: true when loopStart < loopEnd and loopStart lies inside
// the data; *end is loopEnd or the data's end, whichever is lower. Without a region *start is
// 0 and *end the data's end (both on the frame grid).
bool ChannelLoopRegion(const SoundChannel* channel, uint32_t* start, uint32_t* end);
// True when another pass may begin after passCounter passes have begun.
bool MayPassBegin(const SoundChannel* channel, uint32_t passCounter);

// The level of n bytes of the channel's PCM: the mean magnitude at four frames (the first, a
// quarter in, three quarters in, the last), each channel counted. 0 for less than one frame.
uint32_t MeasureBlockLevel(const uint8_t* piece, uint32_t n, const SoundChannel* channel);

// The stream thread's procedure; its argument is the channel.
uint32_t SoundStreamThread(void* argument);
