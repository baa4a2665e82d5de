// The frame counter every animation advances by, and the clearing of screen-capture images
// before a full redraw.
//
// Threads and locks: AdvanceFrameCounter touches only the counter it is given (the caller's
// lock guards it); ClearCaptureImages walks the shown scene under SceneLock.
#pragma once

#include <cstdint>

// Adds to a 16.16 frame counter: 65536 per frame interval of elapsed time since startTime,
// scaled by the play speed (1.0 in the system screen, 32.0 while skipping in the running
// state, else the play-speed factor) and by factor. In any other engine state the counter is
// left as it is. The sum is formed in 64 bits and held at 0xFFFFFFFF rather than wrapping, so
// a long pause at a high speed ends an animation instead of restarting it.
void AdvanceFrameCounter(uint32_t* counter, uint32_t factor, uint32_t startTime);

// Zeroes the pixels of every screen-capture image (flags word 0x115) of the shown scene, at
// most width x height x 4 bytes of each, so a capture drawn before it is taken shows black.
// SceneLock.
void ClearCaptureImages();

constexpr uint16_t kCaptureImageFlags = 0x115;
