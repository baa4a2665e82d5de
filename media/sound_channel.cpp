// Sound channels: creation, preparation, play, stop, pause and resume, the play count, the
// queries, rearming after a load and the destroy.
#include "media/sound_channel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/bounded_text.h"
#include "foundation/memory_block.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "media/sound_device.h"
#include "media/sound_sources.h"
#include "platform/event.h"
#include "script/variables.h"

namespace {

struct KindEntry {
  const char* prefix;
  SoundKind kind;
};
// No prefix here begins another, so the order of the rows does not matter. The match is
// case-sensitive.
constexpr KindEntry kKinds[] = {
    {"BGM", SoundKind::Bgm}, {"SE", SoundKind::Se}, {"VOICE", SoundKind::Voice}, {"SILENT", SoundKind::Silent}};

// The prefix alone or followed by exactly one digit.
bool KindFromName(const char* name, SoundKind* kind) {
  for (const KindEntry& e : kKinds) {
    const size_t n = std::strlen(e.prefix);
    if (std::strncmp(name, e.prefix, n) != 0) continue;
    const char* rest = name + n;
    // "SE" and "SE1" both give SoundKind::Se and the digit is not kept; "SE10" leaves "10" as the
    // rest and is refused.
    if (rest[0] == '\0' || (rest[0] >= '0' && rest[0] <= '9' && rest[1] == '\0')) {
      *kind = e.kind;
      return true;
    }
  }
  return false;
}

// Opens path + suffix for streaming into the channel's file; an attempt whose name would not
// fit the path field is not made.
bool OpenSoundFile(SoundChannel* channel, const char* name, const char* suffix) {
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  // The test refuses equality too, because the terminator copied by the m + 1 below needs the last
  // byte.
  if (n + m >= kSoundPathSize) return false;
  std::memcpy(channel->path, name, n);
  std::memcpy(channel->path + n, suffix, m + 1);
  FileObject* file = &channel->file;
  if (!OpenFile(file, channel->path) || !file->open) return false;
  if (file->open(file) != 1) {
    // The next suffix starts from a blank record, and after the last attempt the destroy finds a
    // null release slot and does not call it.
    std::memset(file, 0, sizeof *file);
    return false;
  }
  return true;
}

// Rounds down to a frame start: 10 bytes with 4-byte frames give 8. A frame size of 0 returns the
// value unchanged instead of dividing by zero.
uint32_t AlignToFrame(uint32_t bytes, uint32_t frameBytes) {
  return frameBytes ? bytes - bytes % frameBytes : bytes;
}

// The buffer rate for the channel's frequency (per mille of the source rate).
uint32_t ChannelRate(const SoundChannel* channel) {
  // The product is formed in 64 bits, since a high rate times the per mille value can pass 32
  // bits. A 44100 Hz source at 1500 gives 66150 Hz.
  const int64_t hz = static_cast<int64_t>(channel->format.samplesPerSec) * channel->frequency / 1000;
  return static_cast<uint32_t>(std::clamp<int64_t>(hz, 0, UINT32_MAX));
}

void ApplyVolumePanRate(SoundChannel* channel) {
  ApplyChannelVolume(channel, channel->groupFactor.load());
  plat::SetSoundBufferPan(channel->buffer, channel->pan);
  plat::SetSoundBufferFrequency(channel->buffer, ChannelRate(channel));
}

// Wakes the stream thread whichever event it waits on, the pause or a buffer notification. Callers
// make the channel idle first, so the woken thread finds a reason to end.
void SetChannelEvents(SoundChannel* channel) {
  plat::SetEvent(channel->playEvent);
  for (plat::Event* e : channel->notifyEvents) plat::SetEvent(e);
}

// Waits for the stream thread to end: its waits all end once the channel is idle and its
// events are set, so no time limit is needed (and none may free the channel under it).
void JoinStreamThread(SoundChannel* channel, uint32_t timeoutMs) {
  if (!channel->thread) return;
  // The shared pointer keeps the event alive during the wait, even if the thread's other owners
  // let go of it meanwhile.
  std::shared_ptr<plat::Event> ended = ThreadEndEvent(channel->thread);
  if (ended) plat::WaitForEvent(ended.get(), timeoutMs, false);
}

bool IsKnownState(uint8_t s) {
  return s == ChannelIdle || s == ChannelPrepared || s == ChannelPlaying || s == ChannelPaused ||
         s == ChannelSuspended;
}

// A play-count word that is neither a variable nor a truth word.
int32_t PlayCountFromWord(const char* word) {
  // Eight bytes hold both truth words with their terminators. The number is parsed from the uncut
  // word, so a long one loses no digits here.
  char upper[8];
  CopyTextBounded(upper, sizeof upper, word);
  SjisToUpper(upper);
  if (StrEqual(upper, "TRUE")) return -1;
  if (StrEqual(upper, "FALSE")) return 0;
  return ParseDecimal(word);
}

void DestroyChannelSlot(SoundChannel** holder) { DestroySoundChannel(holder); }

}  // namespace

float KindGroupFactor(SoundKind kind) {
  switch (kind) {
    case SoundKind::Bgm:
      return BgmGroupFactor.load();
    case SoundKind::Se:
      return SeGroupFactor.load();
    case SoundKind::Voice:
      return VoiceGroupFactor.load();
    case SoundKind::Silent:
      break;
  }
  return 1.0f;
}

// Volume 500 with factor 0.5 is a product of 250, which VolumeToAttenuation turns into -2000, or
// 20 dB down.
void ApplyChannelVolume(SoundChannel* channel, float factor) {
  plat::SetSoundBufferVolume(channel->buffer, VolumeToAttenuation(channel->volume.load(), factor));
}

// Bounds are aligned before they are compared, so a loop shorter than a frame can vanish: with
// 4-byte frames, 9 and 11 both become 8 and there is no region. With loopStart 10, loopEnd 1003
// and 800 data bytes the region is 8 to 800.
bool ChannelLoopRegion(const SoundChannel* channel, uint32_t* start, uint32_t* end) {
  const uint32_t s = AlignToFrame(channel->loopStart.load(), channel->frameBytes);
  const uint32_t e = AlignToFrame(channel->loopEnd.load(), channel->frameBytes);
  const uint32_t data = AlignToFrame(channel->dataBytes, channel->frameBytes);
  *start = 0;
  *end = data;
  if (!(s < e) || s >= data) return false;
  *start = s;
  *end = std::min(e, data);
  return true;
}

bool MayPassBegin(const SoundChannel* channel, uint32_t passCounter) {
  // A count of 3 lets passes begin at counters 0, 1 and 2; -1 sets no limit and 0 allows none.
  // Other negative counts turn into huge unsigned limits.
  const int32_t count = channel->playCount.load();
  return count == -1 || (count != 0 && passCounter < static_cast<uint32_t>(count));
}

SoundChannel* CreateSoundChannel(const char* kindName, const char* fileName) {
  if (!kindName || !*kindName || !fileName || !*fileName) return nullptr;
  SoundKind kind;
  if (!KindFromName(kindName, &kind)) return nullptr;
  SoundChannel* channel = new (std::nothrow) SoundChannel;
  if (!channel) return nullptr;
  channel->kind = kind;
  channel->volume = 1000;
  // The channel keeps its own copy of the factor, and ApplyVolumePanRate uses that copy rather
  // than the group's current value.
  channel->groupFactor = KindGroupFactor(kind);
  channel->pan = 0;
  channel->frequency = 1000;
  channel->destroy = DestroyChannelSlot;
  bool ok = true;
  if (kind != SoundKind::Silent) {
    // The name is tried as given before any suffix is added. The suffix only finds the file:
    // PrepareSoundChannel tests the content for Ogg first and WAV second, whatever the name says.
    ok = OpenSoundFile(channel, fileName, "") || OpenSoundFile(channel, fileName, ".wav") ||
         OpenSoundFile(channel, fileName, ".ogg");
  } else {
    CopyTextField(channel->path, fileName);
  }
  if (ok) ok = PrepareSoundChannel(channel) == 1;
  if (ok) {
    // The thread starts only after the buffer, events and source exist, because it works on all of
    // them. PlaySoundChannel later lets it go with ResumeRegisteredThread.
    channel->thread = StartThread(SoundStreamThread, channel, 0);
    ok = static_cast<bool>(channel->thread);
  }
  // Every failed step ends here, so the destroy must cope with a channel that is only partly
  // built.
  if (!ok) {
    DestroySoundChannel(&channel);
    return nullptr;
  }
  channel->state = ChannelPrepared;
  return channel;
}

int PrepareSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  if (channel->kind == SoundKind::Silent) {
    channel->format = plat::GetAudioOutputFormat();
  } else if (!OpenOggStream(channel) && !ParseWavHeader(channel)) {
    return 0;
  }
  const SoundFormat& f = channel->format;
  // Every figure below divides by these: a format without them is refused before any use.
  if (f.formatTag != plat::kAudioFormatPcm || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSec == 0 || f.avgBytesPerSec < 1000)
    return 0;
  // Truncated: 44100 Hz stereo 16-bit has 176400 bytes per second and gives 176. The check above
  // keeps this at 1 or more.
  channel->bytesPerMs = f.avgBytesPerSec / 1000;
  channel->frameBytes = f.bitsPerSample * f.channels / 8u;
  // Sized in 64 bits, so that a large byte rate cannot wrap before the limit check below. At 176
  // bytes per millisecond a BGM half is 88000 bytes and an SE or VOICE half 26400.
  uint64_t half;
  switch (channel->kind) {
    case SoundKind::Bgm:
      half = uint64_t{channel->bytesPerMs} * kMusicHalfMs;
      break;
    case SoundKind::Silent:
      half = uint64_t{f.avgBytesPerSec} * 4;
      break;
    default:
      half = uint64_t{channel->bytesPerMs} * kEffectHalfMs;
      break;
  }
  // Whole frames, so that the halves, and the notifications at their starts, never cut one.
  half -= half % channel->frameBytes;
  if (half == 0 || 2 * half > plat::kSoundBufferMaxBytes) return 0;
  channel->halfBytes = static_cast<uint32_t>(half);
  channel->bufferBytes = 2 * channel->halfBytes;
  // Uses the sample rate and frame size, not the truncated bytesPerMs: 1764000 bytes at 176400 per
  // second are exactly 10000 ms. GetChannelRemainingTime divides by the same product, so the two
  // figures agree.
  channel->lengthMs =
      TruncToInt32(static_cast<double>(channel->dataBytes) / (double(f.samplesPerSec) * channel->frameBytes) * 1000);
  uint32_t controls = plat::kBufferCtrlVolume | plat::kBufferCtrlNotify;
  if (channel->kind != SoundKind::Voice) controls |= plat::kBufferCtrlPan | plat::kBufferCtrlFrequency;
  channel->buffer = plat::CreateSoundBuffer(f, channel->bufferBytes, controls);
  if (!channel->buffer) return 0;
  if (!SetupChannelNotifications(channel) || !PrefillChannelBuffer(channel)) return 0;
  channel->playEvent = plat::CreateEvent(false);
  ApplyVolumePanRate(channel);
  channel->volumeFade = channel->panFade = channel->frequencyFade = ChannelFade{};
  return 1;
}

int PrefillChannelBuffer(SoundChannel* channel) {
  if (!channel || !channel->buffer) return 0;
  // SILENT has no source to position; it returns before the buffer is touched.
  if (channel->kind == SoundKind::Silent) return 1;
  {
    // decodePos and the source's own position must move together, so both change under the mutex
    // that SeekSoundChannel also takes.
    std::lock_guard<std::mutex> source(channel->sourceMutex);
    uint32_t pos = channel->decodePos.load();
    if (gSystem.EngineState.load() == StateLoading) {
      if (channel->state.load() == ChannelPrepared) pos = 0;
    } else if (pos != 0) {
      uint32_t start, end;
      // With a loop from 1000 to 9000, a channel that had reached 5000 starts again at 1000, and
      // one that had reached 600 starts at 0.
      pos = ChannelLoopRegion(channel, &start, &end) && pos >= start ? start : 0;
    }
    pos = AlignToFrame(pos, channel->frameBytes);
    channel->decodePos = pos;
    if (channel->sourceSeek) channel->sourceSeek(channel, channel->dataStart + pos);
  }
  if (!plat::SetSoundBufferPosition(channel->buffer, 0)) return 0;
  // Only silence here: the stream thread's first fill reads from decodePos, so nothing is
  // decoded twice or skipped, also for a sound restored from a save.
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!plat::LockSoundBuffer(channel->buffer, 0, channel->bufferBytes, true, &part1, &bytes1, &part2, &bytes2))
    return 0;
  plat::FillSilence(channel->format, part1, bytes1);
  // The lock may hand the range back in two pieces; the second pointer is null when one piece
  // covers it.
  if (part2) plat::FillSilence(channel->format, part2, bytes2);
  return plat::UnlockSoundBuffer(channel->buffer, part1, bytes1, part2, bytes2) ? 1 : 0;
}

int SetupChannelNotifications(SoundChannel* channel) {
  if (!channel || !channel->buffer) return 0;
  plat::StopSoundBuffer(channel->buffer);
  // The events are made once and kept: other threads set them to wake the stream thread, so
  // they must outlive every such call. Clearing them drops the signals collected so far.
  for (plat::Event*& e : channel->notifyEvents) {
    if (!e) e = plat::CreateAutoResetEvent(false);
    plat::ResetEvent(e);
  }
  // The event at offset 0 fires as play enters the first half, which leaves the second free to
  // refill; the one at halfBytes fires as play enters the second half and frees the first.
  const plat::SoundNotification entries[3] = {
      {0, channel->notifyEvents[0]},
      {channel->halfBytes, channel->notifyEvents[1]},
      {plat::kNotifyOnStop, channel->notifyEvents[2]},
  };
  return plat::SetSoundBufferNotifications(channel->buffer, entries, 3) ? 1 : 0;
}

int PlaySoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  // While a save loads, any state is accepted and becomes playing. Otherwise only a prepared
  // channel takes this short way, as its thread already exists and its buffer is prefilled.
  if (gSystem.EngineState.load() == StateLoading || channel->state.load() == ChannelPrepared) {
    channel->state = ChannelPlaying;
    ResumeRegisteredThread(channel->thread);
    return 1;
  }
  if (channel->state.load() != ChannelIdle) return 0;
  // An idle channel may still have its old thread on the way out. It is woken and joined before
  // anything is rebuilt, or two threads could work on one buffer.
  SetChannelEvents(channel);
  JoinStreamThread(channel, plat::kInfinite);
  RemoveThread(channel->thread);
  channel->thread = kNoThread;
  // Must follow the join: it clears the notification events set above, which would otherwise wake
  // the new thread for nothing, and clearing them earlier could take the wake-up from the old
  // thread.
  SetupChannelNotifications(channel);
  PrefillChannelBuffer(channel);
  // Set before the thread starts, since a thread that finds its channel idle ends.
  channel->state = ChannelPlaying;
  channel->thread = StartThread(SoundStreamThread, channel, 1);
  if (!channel->thread) {
    channel->state = ChannelIdle;
    return 0;
  }
  return 1;
}

int StopSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  switch (channel->state.load()) {
    case ChannelPrepared:
      // The thread made at creation has not been let go yet. It is resumed only after the state is
      // idle, so that it runs to its end without playing.
      channel->state = ChannelIdle;
      plat::StopSoundBuffer(channel->buffer);
      ResumeRegisteredThread(channel->thread);
      return 1;
    case ChannelPlaying:
      channel->state = ChannelIdle;
      SetChannelEvents(channel);
      // Only VOICE waits here, for at most 500 ms. For the other kinds the thread may outlive this
      // call, and the next play or the destroy joins it.
      if (channel->kind == SoundKind::Voice) JoinStreamThread(channel, 500);
      plat::StopSoundBuffer(channel->buffer);
      return 1;
    case ChannelPaused:
    case ChannelSuspended:
      // Idle first, then the wake-up: a thread woken from its pause sees the channel idle
      // and ends, instead of starting the buffer once more.
      channel->state = ChannelIdle;
      SetChannelEvents(channel);
      plat::StopSoundBuffer(channel->buffer);
      return 1;
    default:
      return 0;
  }
}

int PauseSoundChannel(SoundChannel* channel) {
  if (!channel || channel->state.load() != ChannelPlaying) return 0;
  // Reset before the state changes: a thread that sees the pause and waits on playEvent must not
  // find it still set from an earlier play or resume.
  plat::ResetEvent(channel->playEvent);
  channel->state = ChannelPaused;
  return 1;
}

int ResumeSoundChannel(SoundChannel* channel) {
  if (!channel) return 0;
  const uint8_t s = channel->state.load();
  if (s != ChannelPaused && s != ChannelSuspended) return 0;
  // The state comes before the event, so the woken thread already sees the channel playing.
  channel->state = ChannelPlaying;
  plat::SetEvent(channel->playEvent);
  return 1;
}

int SetChannelLoop(SoundChannel* channel, const char* loopWord) {
  if (!channel) return 0;
  const char* word = loopWord ? loopWord : "";
  // A name with $ or # takes the count from a variable. An unknown variable leaves playCount as it
  // was and still returns 1; one that is neither number nor text returns 0.
  if (word[0] == '$' || word[0] == '#') {
    VariableEntry* v = FindVariable(word);
    if (!v) return 1;
    VariableTableGuard tables;
    if (v->kind == VariableNumber) {
      channel->playCount = TruncToInt32(v->number);
    } else if (v->kind == VariableText) {
      channel->playCount = ParseDecimal(v->text);
    } else {
      return 0;
    }
    return 1;
  }
  channel->playCount = PlayCountFromWord(word);
  return 1;
}

int IsChannelPlaying(SoundChannel* channel) { return channel && channel->state.load() == ChannelPlaying ? 1 : 0; }

// Counts from decodePos, how far the source has been read, not from what is being heard, and
// ignores loops and further passes. With lengthMs 10000 and 441000 of 176400 bytes per second
// read, 7500 ms remain.
uint32_t GetChannelRemainingTime(SoundChannel* channel) {
  if (!channel || channel->state.load() == ChannelIdle) return 0;
  const double perSecond = double(channel->format.samplesPerSec) * channel->frameBytes;
  if (perSecond <= 0) return 0;
  const int32_t done = TruncToInt32(channel->decodePos.load() / perSecond * 1000);
  const int64_t left = int64_t{channel->lengthMs} - done;
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Used on a channel whose fields were just restored. The corrections come before the prefill,
// which seeks to decodePos, and before the volume and pan are applied. The frequency is not
// limited here because ChannelRate clamps its result.
int RearmSoundChannel(SoundChannel* channel) {
  if (!channel || !channel->buffer) return 0;
  // The fields come from a save file: each is brought into the range the channel works in.
  if (!IsKnownState(channel->state.load())) return 0;
  channel->volume = ClampInt32(channel->volume.load(), 0, 1000);
  channel->pan = ClampInt32(channel->pan, plat::kPanLeft, plat::kPanRight);
  uint32_t pos = channel->decodePos.load();
  // A position past the data restarts at 0 instead of being pulled to the end, while loop bounds
  // are cut to the data size. If both bounds lie beyond it they become equal, and
  // ChannelLoopRegion reports no region.
  channel->decodePos = pos > channel->dataBytes ? 0 : AlignToFrame(pos, channel->frameBytes);
  channel->loopStart = AlignToFrame(std::min(channel->loopStart.load(), channel->dataBytes), channel->frameBytes);
  channel->loopEnd = AlignToFrame(std::min(channel->loopEnd.load(), channel->dataBytes), channel->frameBytes);
  // Ends the restored name inside its field, so that reading it as a string cannot run past the
  // field.
  if (channel->effectBlock) channel->effectBlock[kEffectNameOffset + kEffectNameBytes - 1] = '\0';
  if (!SetupChannelNotifications(channel) || !PrefillChannelBuffer(channel)) return 0;
  ApplyVolumePanRate(channel);
  return 1;
}

// Moves only the source: what already lies in the buffer is left as it is. An offset past the data
// is cut to its end, so 5003 with 1000 data bytes gives 1000.
int SeekSoundChannel(SoundChannel* channel, uint32_t byteOffset) {
  if (!channel || !channel->sourceSeek) return 0;
  std::lock_guard<std::mutex> source(channel->sourceMutex);
  const uint32_t pos = AlignToFrame(std::min(byteOffset, channel->dataBytes), channel->frameBytes);
  channel->decodePos = pos;
  channel->sourceSeek(channel, channel->dataStart + pos);
  return 1;
}

int DestroySoundChannel(SoundChannel** holder) {
  if (!holder || !*holder) return 0;
  SoundChannel* channel = *holder;
  if (channel->state.load() != ChannelIdle) StopSoundChannel(channel);
  SetChannelEvents(channel);
  if (channel->thread) {
    // The join below has no time limit, so a thread in this state must be resumed first or it
    // would never reach its end.
    if (GetThreadState(channel->thread) == 2) ResumeRegisteredThread(channel->thread);
    // Set again because the notification events reset themselves when a wait takes them, so the
    // earlier signals may be used up.
    SetChannelEvents(channel);
    JoinStreamThread(channel, plat::kInfinite);
    RemoveThread(channel->thread);
    channel->thread = kNoThread;
  }
  // Nothing is released before the join above, since the stream thread uses the buffer, the events
  // and the source until it ends.
  plat::DestroySoundBuffer(channel->buffer);
  channel->buffer = nullptr;
  for (plat::Event*& e : channel->notifyEvents) {
    plat::DestroyEvent(e);
    e = nullptr;
  }
  plat::DestroyEvent(channel->playEvent);
  channel->playEvent = nullptr;
  // The source closes first: OggClose calls ov_clear on the decoder, which closes the file through
  // its callback. Only then may the decoder block be freed and the file record released.
  if (channel->sourceClose) channel->sourceClose(channel);
  FreeOggDecoder(channel);
  if (channel->file.release) channel->file.release(&channel->file);
  if (channel->effectBlock) FreeBlock(channel->effectBlock);
  delete channel;
  *holder = nullptr;
  return 1;
}
