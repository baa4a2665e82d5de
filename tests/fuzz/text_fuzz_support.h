// Set-up shared by the fuzz targets of the message text: the numbered locks, the fake font
// backend with a 16-pixel white default font, and a counting voice channel stand-in (names
// containing 'x' are missing files) so that a target can check every channel is destroyed.
#pragma once

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/locks.h"
#include "foundation/system_ini.h"
#include "media/media_services.h"
#include "platform/fonts.h"
#include "text/text_markup.h"

namespace text_fuzz {

inline int gOpenChannels = 0;

inline void DestroyChannel(SoundChannel** holder) {
  --gOpenChannels;
  delete *holder;
  *holder = nullptr;
}

inline SoundChannel* OpenChannel(const char*, const char* fileName) {
  if (std::strchr(fileName, 'x')) return nullptr;
  ++gOpenChannels;
  auto* channel = new SoundChannel;
  channel->destroy = DestroyChannel;
  return channel;
}

inline bool StartTextFuzzing() {
  if (InitThreadsAndLocks() != 1) return false;
  plat::ResetFontService(plat::FontBackendKind::Fake);
  CopyTextField(gSettings.FontFace, "Face");
  gSettings.FontSize = 16;
  gSettings.FontWeight = 400;
  gSettings.FontInnerColor = 0xFFFFFF;
  SetVoiceChannelOpener(OpenChannel);
  return true;
}

}  // namespace text_fuzz
