// The stream thread of a sound channel: the first fill, the refills at the two half
// notifications, the wraps at the end of the data or the loop region, the pause, the group
// follow and the end that leaves the channel idle.
#include <algorithm>

#include "foundation/engine_state.h"
#include "foundation/engine_wait.h"
#include "foundation/system_block.h"
#include "media/sound_channel.h"
#include "platform/event.h"

namespace {

constexpr float kExpressSkipFactor = 0.01f;

class StreamRun {
 public:
  explicit StreamRun(SoundChannel* channel) : ch_(channel) {}

  void Run();

 private:
  bool Quitting() const { return gSystem.QuitFlag.load() != 0; }
  bool Idle() const { return ch_->state.load() == ChannelIdle; }
  bool OutOfRunning() const { return ch_->kind != SoundKind::Silent && !IsEngineRunning(); }
  bool Paused() const {
    const uint8_t s = ch_->state.load();
    return s == ChannelPaused || s == ChannelSuspended;
  }

  // Waits for one of the three notifications: its index, or a negative result.
  int WaitNotification() {
    ch_->streamWaits.fetch_add(1);
    return plat::WaitForEvents(ch_->notifyEvents, 3, plat::kInfinite, plat::WaitMode::Signalled, true);
  }
  // Waits up to ms for the stop notification, a state change or quit.
  void WaitTail(uint32_t ms) {
    if (ms == 0) return;
    plat::Event* events[2] = {ch_->notifyEvents[2], gSystem.StateChangedEvent};
    const plat::WaitMode modes[2] = {plat::WaitMode::Signalled, plat::WaitMode::NewSet};
    ch_->streamWaits.fetch_add(1);
    plat::WaitForEventsModes(events, modes, 2, ms, true);
  }

  uint32_t RegionEnd() const {
    uint32_t start, end;
    ChannelLoopRegion(ch_, &start, &end);
    return end;
  }
  uint32_t ReadPiece(uint8_t* dest, uint32_t room, uint32_t regionEnd);
  uint32_t FillPart(uint8_t* part, uint32_t size, uint32_t regionEnd);
  bool FillHalf(uint32_t offset, uint32_t regionEnd);
  void SilenceHalf(uint32_t offset);
  void FollowVolume();
  bool WaitForResume();
  bool WaitWhilePaused();
  void Finish(uint32_t otherHalf);
  int HalfToRefill() const;

  SoundChannel* ch_;
  uint32_t passes_ = 1;  // passes begun
  uint32_t tailMs_ = 0;  // play time of the last piece that reached the region end
  bool stalled_ = false; // a wrap found nothing to read: the sound cannot go on
};

// The caller holds the source mutex.
uint32_t StreamRun::ReadPiece(uint8_t* dest, uint32_t room, uint32_t regionEnd) {
  const uint32_t pos = ch_->decodePos.load();
  if (pos >= regionEnd || !ch_->sourceRead) return 0;
  const uint32_t raw = ch_->sourceRead(ch_, dest, std::min(room, regionEnd - pos));
  // A read that ends inside a frame (a truncated file) keeps only whole frames, so whatever
  // is joined behind it stays on the frame grid.
  const uint32_t got = raw - raw % ch_->frameBytes;
  plat::FillSilence(ch_->format, dest + got, raw - got);
  ch_->decodePos = pos + got;
  return got;
}

// Fills one locked part from the source, wrapping (to loopStart, or to the data's start) as
// often as the play count allows so that the part is joined without gaps. Returns the bytes
// written; the rest of the part stays silent.
uint32_t StreamRun::FillPart(uint8_t* part, uint32_t size, uint32_t regionEnd) {
  std::lock_guard<std::mutex> source(ch_->sourceMutex);
  plat::FillSilence(ch_->format, part, size);
  uint32_t written = ReadPiece(part, size, regionEnd);
  while (written < size || ch_->decodePos.load() >= regionEnd) {
    if (!MayPassBegin(ch_, passes_)) {
      tailMs_ = written / ch_->bytesPerMs;
      ch_->decodePos = std::max(ch_->decodePos.load(), regionEnd);
      break;
    }
    uint32_t loopStart, loopEnd;
    const uint32_t restart = ChannelLoopRegion(ch_, &loopStart, &loopEnd) ? loopStart : 0;
    if (ch_->sourceSeek) ch_->sourceSeek(ch_, ch_->dataStart + restart);
    ch_->decodePos = restart;
    passes_ = ch_->playCount.load() == -1 ? 0 : passes_ + 1;
    if (written == size) break;
    const uint32_t got = ReadPiece(part + written, size - written, regionEnd);
    if (got == 0) {
      stalled_ = true;
      tailMs_ = written / ch_->bytesPerMs;
      ch_->decodePos = regionEnd;
      break;
    }
    written += got;
  }
  return written;
}

// Locks the half at offset, fills it and measures it. False when the lock was refused (the
// half then plays what it held).
bool StreamRun::FillHalf(uint32_t offset, uint32_t regionEnd) {
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!plat::LockSoundBuffer(ch_->buffer, offset, ch_->halfBytes, false, &part1, &bytes1, &part2, &bytes2))
    return false;
  uint8_t* bytes = static_cast<uint8_t*>(part1);
  const uint32_t written = FillPart(bytes, bytes1, regionEnd);
  ch_->level = MeasureBlockLevel(bytes, written, ch_);
  plat::UnlockSoundBuffer(ch_->buffer, part1, bytes1, part2, 0);
  return true;
}

void StreamRun::SilenceHalf(uint32_t offset) {
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!plat::LockSoundBuffer(ch_->buffer, offset, ch_->halfBytes, false, &part1, &bytes1, &part2, &bytes2)) return;
  plat::FillSilence(ch_->format, part1, bytes1);
  plat::UnlockSoundBuffer(ch_->buffer, part1, bytes1, part2, 0);
}

void StreamRun::FollowVolume() {
  if (gSystem.SkipMode.load() && gSystem.SkipExpress.load()) {
    ch_->groupFactor = kExpressSkipFactor;
    ApplyChannelVolume(ch_, kExpressSkipFactor);
    return;
  }
  if (ch_->kind == SoundKind::Silent) return;
  const float group = KindGroupFactor(ch_->kind);
  if (ch_->groupFactor.load() != group) {
    ch_->groupFactor = group;
    ApplyChannelVolume(ch_, group);
  }
}

// Waits for playEvent as long as the channel stays paused or suspended (a pause again between
// the wake-up and the test waits once more). False when the thread is to end.
bool StreamRun::WaitForResume() {
  while (Paused()) {
    ch_->streamWaits.fetch_add(1);
    plat::WaitForEvents(&ch_->playEvent, 1, plat::kInfinite, plat::WaitMode::Signalled, true);
    if (Quitting() || OutOfRunning() || Idle()) return false;
  }
  return true;
}

// The channel is paused or suspended: silence both halves (the buffer plays on), wait for the
// resume, then restart the buffer with fresh notifications. False when the thread is to end.
bool StreamRun::WaitWhilePaused() {
  SilenceHalf(0);
  SilenceHalf(ch_->halfBytes);
  if (!WaitForResume()) return false;
  plat::StopSoundBuffer(ch_->buffer);
  if (ch_->state.load() == ChannelPlaying) {
    SetupChannelNotifications(ch_);
    plat::PlaySoundBuffer(ch_->buffer, true);
  }
  return true;
}

// After a pause the play position may be anywhere: the index of the notification that the
// half it is in began with, so that the refill goes to the other half.
int StreamRun::HalfToRefill() const {
  uint32_t play = 0, write = 0;
  if (!plat::GetSoundBufferPosition(ch_->buffer, &play, &write)) return 0;
  return play < ch_->halfBytes ? 0 : 1;
}

// The data has run out with no pass left at the notification that starts the last piece:
// the other half, which still holds what was heard before, is silenced, and the thread waits
// until the last piece has been heard.
void StreamRun::Finish(uint32_t otherHalf) {
  SilenceHalf(otherHalf);
  WaitTail(tailMs_);
}

void StreamRun::Run() {
  while (gSystem.EngineState.load() == StateLoading) {
    if (Quitting() || Idle()) return;
    WaitEngineEvents(WaitQuit | WaitStateChanged, nullptr, 32);
  }
  if (Quitting()) return;
  // A pause that came before the thread got here holds the start instead of ending it.
  if (ch_->kind != SoundKind::Silent && !WaitForResume()) return;
  if (ch_->state.load() != ChannelPlaying || ch_->kind == SoundKind::Silent) return;

  FillHalf(0, RegionEnd());
  plat::PlaySoundBuffer(ch_->buffer, true);
  if (Quitting()) return;

  for (;;) {
    if (OutOfRunning() || Idle()) return;
    FollowVolume();
    int index = WaitNotification();
    if (index < 0 || Quitting() || OutOfRunning() || Idle() || index == 2) return;
    if (Paused()) {
      if (!WaitWhilePaused()) return;
      index = HalfToRefill();
    }
    const uint32_t regionEnd = RegionEnd();
    bool refill = true;
    if (ch_->decodePos.load() >= regionEnd) {
      uint32_t loopStart, loopEnd;
      if (stalled_ || !MayPassBegin(ch_, passes_)) {
        Finish(index == 0 ? ch_->halfBytes : 0);
        return;
      }
      if (!ChannelLoopRegion(ch_, &loopStart, &loopEnd)) {
        // The play count allows another pass only now: start the data over.
        if (tailMs_ == 0) {
          index = WaitNotification();
          if (index < 0) return;
        } else if (tailMs_ > 5) {
          WaitTail(tailMs_ - 5);
        }
        if (Quitting() || gSystem.EngineState.load() == StateStart || Idle()) return;
        PrefillChannelBuffer(ch_);
        plat::PlaySoundBuffer(ch_->buffer, true);
        if (WaitNotification() < 0) return;
        tailMs_ = 0;
        passes_ = ch_->playCount.load() == -1 ? 0 : passes_ + 1;
        refill = false;
      }
    }
    if (refill) {
      if (index != 0 && index != 1) return;
      FillHalf(index == 0 ? ch_->halfBytes : 0, regionEnd);
      if (ch_->level.load() >= 100 && ch_->kind == SoundKind::Voice && gSystem.VoiceActivityEvent)
        plat::SetEvent(gSystem.VoiceActivityEvent);
    }
    if (Quitting()) return;
  }
}

}  // namespace

uint32_t MeasureBlockLevel(const uint8_t* piece, uint32_t n, const SoundChannel* channel) {
  const bool eight = channel->format.bitsPerSample == 8;
  const uint32_t step = eight ? 1 : 2;
  const uint32_t frame = channel->format.channels * step;
  if (!piece || frame == 0 || n < frame) return 0;
  const auto align = [frame](uint32_t at) { return at - at % frame; };
  const uint32_t points[4] = {0, align(n / 4), align(n / 2 + n / 4), align(n) - frame};
  const auto magnitude = [piece, eight](uint32_t at) -> uint32_t {
    if (eight) return static_cast<uint32_t>(std::abs(int{piece[at]} - 128));
    const int16_t v = static_cast<int16_t>(piece[at] | (piece[at + 1] << 8));
    return static_cast<uint32_t>(std::abs(int{v}));
  };
  uint32_t sum = 0;
  for (uint32_t at : points) {
    sum += magnitude(at);
    if (channel->format.channels != 1) sum += magnitude(at + step);
  }
  return channel->format.channels == 1 ? sum >> 2 : sum >> 3;
}

uint32_t SoundStreamThread(void* argument) {
  SoundChannel* channel = static_cast<SoundChannel*>(argument);
  StreamRun(channel).Run();
  channel->decodePos = 0;
  channel->level = 0;
  channel->state = ChannelIdle;
  plat::StopSoundBuffer(channel->buffer);
  return 0;
}
