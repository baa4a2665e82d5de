// Movie files for the tests, made on the spot: flat-colour pictures encoded with the
// platform's own codec library (MPEG-4 pictures in an AVI file, or JPEG pictures when the
// picture size changes part-way), with an optional tone, and files that are no movie.
#pragma once

#include <cstdint>
#include <string>

struct ClipColour {
  uint8_t r = 0, g = 0, b = 0;
};

struct ClipSpec {
  int width = 64;
  int height = 48;
  int frames = 10;
  int fps = 10;
  int keyInterval = 5;  // a key picture every this many
  bool video = true;    // false: a sound-only file
  bool tone = false;    // a 440 Hz tone beside the pictures
  bool twoTone = false; // the lower half of every picture in kClipLowerColour
  // From this picture on the pictures are coded at resizedWidth x resizedHeight (-1: never).
  int resizeAt = -1;
  int resizedWidth = 0;
  int resizedHeight = 0;
};

inline constexpr ClipColour kClipLowerColour = {220, 220, 60};

// The colour of picture i of every clip: a different one for each picture.
ClipColour ClipFrameColour(int i);

// Writes the clip to path (a host path). Throws std::runtime_error when encoding fails.
void WriteClip(const std::string& path, const ClipSpec& spec);

// Makes a clip's bytes unreadable from offset on for count bytes (each byte inverted).
void FlipFileBytes(const std::string& path, size_t offset, size_t count);
