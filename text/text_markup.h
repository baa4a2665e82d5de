// The message markup: tags between '<' and '>' inside message text that change the layout's
// font, literal mode, fixed pitch, per-slot waits, intervals, click waits, ruby and voices,
// give a variable's text to set in place, or report a message's centring. Effects that belong
// to a position go to the layout's current slot (charIndex): the next character laid out.
//
// Lock: TextLock, taken for the whole tag (the builders hold it already; it is recursive).
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundChannel;
struct TextLayout;

// valueOut of ParseTextTag: a variable's text is at most 1023 bytes and a terminator.
constexpr size_t kTagValueSize = 1024;
// The text of a tag after its keyword is read into a buffer of this size; a longer tag (512
// bytes or more there) is refused as malformed.
constexpr size_t kTagWorkSize = 512;

// Consumes the tag at layout->cursor (on its '<') and applies it. 1 when the tag was consumed
// (cursor just past its '>', or on the terminating zero of an unterminated tag); 0 when it
// was malformed (cursor one character past the fault, which is the tag's '>' in nearly every
// case), with the effects applied before the fault kept. valueOut (kTagValueSize bytes,
// cleared by the caller) receives the text of a "VALUE" tag. centerOut and middleOut receive
// 1 for an opening "CENTER" / "MIDDLE" and 0 for the closing form; null ignores those tags.
// create 1 makes ruby glyph sprites, voice records and read marks; 0 (measuring) leaves them
// out and applies everything else. A null layout or cursor gives 0.
//
// A voice file name ("SRC") comes from scripts, variables and saves, so it is opened only
// when it is a safe relative name inside the archives and the game folder (no absolute path,
// drive or ".." component).
uint32_t ParseTextTag(TextLayout* layout, char* valueOut, uint32_t* centerOut, uint32_t* middleOut,
                      uint32_t create);

// How the markup opens a voice channel: CreateSoundChannel unless a test puts its own in (so
// that it can count what is opened and destroyed). Null restores CreateSoundChannel.
using VoiceChannelOpener = SoundChannel* (*)(const char* kind, const char* fileName);
void SetVoiceChannelOpener(VoiceChannelOpener opener);
