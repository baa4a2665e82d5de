#include "platform/movie.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/movie/movie_input.h"
#include "platform/thread.h"

namespace plat {
namespace {

constexpr AVRational kUnits = {1, 10000000};
// Pictures decoded ahead of the clock; with one held by the sink and one being delivered or
// decoded this stays within the pool.
constexpr size_t kDecodeAhead = 2;
// Shown for a picture when neither the file nor its frame rate tells how long.
constexpr int64_t kFallbackInterval = 40 * kMovieUnitsPerMs;

struct FramePool;

// A picture of the pool. Owned by its references: the queue, the delivery in progress and
// every retain of the sink. At 0 it goes back to the pool, or is freed once the pool closed.
struct PooledFrame : MovieFrame {
  mutable std::atomic<int> refs{0};
  std::shared_ptr<FramePool> pool;
  std::vector<uint8_t> storage;
};

// Shared by the graph and every picture out of it, so a picture the sink still holds outlives
// the graph.
struct FramePool {
  std::mutex mutex;  // guards every field
  std::condition_variable freed;
  std::vector<PooledFrame*> spare;
  int made = 0;
  bool closed = false;
};

// Blocks until a picture is free or the pool closes (null then). Decoding thread.
PooledFrame* TakeFrame(const std::shared_ptr<FramePool>& pool, int32_t width, int32_t height) {
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->freed.wait(lock, [&] { return pool->closed || !pool->spare.empty() || pool->made < kMovieFramePool; });
  if (pool->closed) return nullptr;
  PooledFrame* f;
  if (!pool->spare.empty()) {
    f = pool->spare.back();
    pool->spare.pop_back();
  } else {
    ++pool->made;
    lock.unlock();
    f = new PooledFrame;
    f->width = width;
    f->height = height;
    f->rowBytes = MovieRowBytes(width);
    f->size = f->rowBytes * static_cast<uint32_t>(height);
    f->storage.assign(f->size, 0);  // the row padding stays 0 for good
    f->pixels = f->storage.data();
  }
  f->pool = pool;
  f->refs.store(1, std::memory_order_relaxed);
  return f;
}

void ClosePool(const std::shared_ptr<FramePool>& pool) {
  std::vector<PooledFrame*> spare;
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->closed = true;
    spare.swap(pool->spare);
  }
  pool->freed.notify_all();
  for (PooledFrame* f : spare) delete f;
}

int64_t ToUnits(int64_t ts, AVRational timeBase) { return av_rescale_q(ts, timeBase, kUnits); }

// Milliseconds until the clock reaches a position that lies ahead by units, rounded up.
uint32_t MsUntil(int64_t units) {
  if (units <= 0) return 0;
  const int64_t ms = (units + kMovieUnitsPerMs - 1) / kMovieUnitsPerMs;
  return ms >= kInfinite ? kInfinite - 1 : static_cast<uint32_t>(ms);
}

}  // namespace

void RetainMovieFrame(const MovieFrame* frame) {
  if (!frame) return;
  static_cast<const PooledFrame*>(frame)->refs.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseMovieFrame(const MovieFrame* frame) {
  if (!frame) return;
  PooledFrame* f = const_cast<PooledFrame*>(static_cast<const PooledFrame*>(frame));
  if (f->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The picture's own reference to the pool must not be the one that frees the pool while
  // its mutex is held.
  std::shared_ptr<FramePool> pool = std::move(f->pool);
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (!pool->closed) {
      pool->spare.push_back(f);
      f = nullptr;
    }
  }
  pool->freed.notify_one();
  delete f;
}

struct MovieGraph::Impl {
  MovieSink sink = nullptr;
  void* context = nullptr;

  // Fixed at open.
  int32_t width = 0;
  int32_t height = 0;
  int64_t duration = 0;
  bool hasAudio = false;
  int64_t interval = kFallbackInterval;
  AVRational timeBase = {1, 1};
  int64_t startTs = 0;
  int videoIndex = -1;

  // The decoding thread's own.
  AVFormatContext* input = nullptr;
  AVCodecContext* video = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* decoded = nullptr;
  SwsContext* scaler = nullptr;
  int scalerRange = -1;
  std::vector<uint8_t> scratch;
  bool draining = false;
  int64_t skipBefore = 0;
  int64_t nextTime = 0;
  std::shared_ptr<FramePool> pool = std::make_shared<FramePool>();

  // The graph's state. Held only for bookkeeping, never around decoding or the sink.
  mutable std::mutex mutex;
  std::condition_variable decodeWake;
  MovieState state = MovieState::Stopped;
  int64_t basePosition = 0;  // the clock's position at baseMs
  uint32_t baseMs = 0;
  uint64_t generation = 0;   // counts seeks and stops; older pictures are dropped
  bool seekPending = true;   // the decoder moves to seekTarget before it decodes on
  int64_t seekTarget = 0;
  bool preroll = false;      // the next picture goes out at once
  bool decodeEnded = false;  // no more pictures in this generation
  int64_t lastFrameEnd = 0;
  bool ended = false;
  int32_t endCode = 0;
  bool closing = false;
  std::deque<PooledFrame*> queue;
  std::deque<MovieEvent> events;

  Event* deliveryWake = nullptr;  // set when the queue, the state or the clock's base changes
  Event* endOrStop = nullptr;     // set while ended or stopped (under mutex, with the state)
  Thread* decoder = nullptr;
  Thread* delivery = nullptr;

  int64_t PositionAt(uint32_t now) const {
    if (state != MovieState::Running) return basePosition;
    return basePosition + static_cast<int64_t>(static_cast<uint32_t>(now - baseMs)) * kMovieUnitsPerMs;
  }
  int64_t Clamped(int64_t position) const {
    if (position < 0) return 0;
    return duration > 0 && position > duration ? duration : position;
  }
  void PostEvent(int32_t code, int32_t param) {
    if (events.size() >= static_cast<size_t>(kMovieEventQueue)) events.pop_front();
    events.push_back({code, param});
  }
  void FlushQueue() {
    for (PooledFrame* f : queue) ReleaseMovieFrame(f);
    queue.clear();
  }
  // Under mutex: the decoder starts again from position; older pictures are dropped.
  void Restart(int64_t position) {
    ++generation;
    FlushQueue();
    seekPending = true;
    seekTarget = position;
    decodeEnded = false;
    lastFrameEnd = position;
    ended = false;
  }
  void WakeThreads() {
    decodeWake.notify_all();
    SetEvent(deliveryWake);
  }

  void Seek(int64_t target);
  int DecodeNext(PooledFrame** out);
  bool Convert(PooledFrame* f);
  void DecodeLoop();
  void DeliveryLoop();
};

// Decoding thread. Moves the demuxer to the key picture at or before target; the pictures
// that end before it are decoded and skipped.
void MovieGraph::Impl::Seek(int64_t target) {
  const int64_t ts = av_rescale_q(target, kUnits, timeBase) + startTs;
  if (av_seek_frame(input, videoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
    av_seek_frame(input, videoIndex, startTs, AVSEEK_FLAG_BACKWARD);
  }
  avcodec_flush_buffers(video);
  draining = false;
  skipBefore = target;
  nextTime = 0;
}

bool MovieGraph::Impl::Convert(PooledFrame* f) {
  const AVFrame* d = decoded;
  const auto format = static_cast<AVPixelFormat>(d->format);
  // The scaler's fast paths skip the last pixels of a width that is not a multiple of 8 and
  // may write a little past a row; these flags take the exact path for every width.
  SwsContext* previous = scaler;
  scaler = sws_getCachedContext(scaler, d->width, d->height, format, width, height, AV_PIX_FMT_BGR24,
                                SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                nullptr);
  if (!scaler) return false;
  if (scaler != previous) scalerRange = -1;  // a new context starts with the default details
  const bool full = d->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                    format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
  if (scalerRange != static_cast<int>(full)) {
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(scaler, bt601, full ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
    scalerRange = full;
  }
  // The scaler writes top-down rows into a scratch picture with room behind its last row;
  // the rows are then laid bottom-up into the pool's picture, so even a path that writes
  // past a row cannot touch another row of the picture, its padding or what lies behind it.
  const uint32_t rowBytes = f->rowBytes;
  scratch.resize(static_cast<size_t>(rowBytes) * height + 64);
  uint8_t* dst[4] = {scratch.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(rowBytes), 0, 0, 0};
  if (sws_scale(scaler, d->data, d->linesize, 0, d->height, dst, dstStride) != height) return false;
  uint8_t* pixels = f->storage.data();
  for (int32_t r = 0; r < height; ++r) {
    std::copy_n(scratch.data() + static_cast<size_t>(r) * rowBytes, static_cast<size_t>(width) * 3,
                pixels + static_cast<size_t>(height - 1 - r) * rowBytes);
  }
  return true;
}

// Decoding thread. 1 with a picture in *out, 0 at the end of the stream (or when the pool
// closed), a negative error code when reading or decoding failed.
int MovieGraph::Impl::DecodeNext(PooledFrame** out) {
  for (;;) {
    int rc = avcodec_receive_frame(video, decoded);
    if (rc == 0) {
      // Any damage the decoder noticed ends the movie, as a failed decode does.
      if (decoded->decode_error_flags || (decoded->flags & AV_FRAME_FLAG_CORRUPT)) {
        av_frame_unref(decoded);
        return AVERROR_INVALIDDATA;
      }
      const int64_t ts = decoded->best_effort_timestamp;
      const int64_t time = ts == AV_NOPTS_VALUE ? nextTime : ToUnits(ts - startTs, timeBase);
      const int64_t length = decoded->pkt_duration > 0 ? ToUnits(decoded->pkt_duration, timeBase) : interval;
      nextTime = time + length;
      if (time + length <= skipBefore) {
        av_frame_unref(decoded);
        continue;
      }
      PooledFrame* f = TakeFrame(pool, width, height);
      if (!f) {
        av_frame_unref(decoded);
        return 0;
      }
      const bool converted = Convert(f);
      av_frame_unref(decoded);
      if (!converted) {
        ReleaseMovieFrame(f);
        return AVERROR(EINVAL);
      }
      f->time = time;
      f->duration = length;
      *out = f;
      return 1;
    }
    if (rc == AVERROR_EOF) return 0;
    if (rc != AVERROR(EAGAIN)) return rc;
    if (draining) return 0;
    rc = av_read_frame(input, packet);
    if (rc == AVERROR_EOF) {
      draining = true;
      avcodec_send_packet(video, nullptr);
      continue;
    }
    if (rc < 0) return rc;
    if (packet->stream_index == videoIndex) rc = avcodec_send_packet(video, packet);
    av_packet_unref(packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) return rc;
  }
}

void MovieGraph::Impl::DecodeLoop() {
  SetCurrentThreadName("movie decode");
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    decodeWake.wait(lock, [&] {
      return closing || (state != MovieState::Stopped &&
                         (seekPending || (!decodeEnded && queue.size() < kDecodeAhead)));
    });
    if (closing) return;
    const uint64_t ours = generation;
    if (seekPending) {
      seekPending = false;
      const int64_t target = seekTarget;
      lock.unlock();
      Seek(target);
      lock.lock();
      continue;
    }
    lock.unlock();
    PooledFrame* f = nullptr;
    const int rc = DecodeNext(&f);
    lock.lock();
    if (ours != generation || closing) {
      ReleaseMovieFrame(f);
      continue;
    }
    if (rc > 0) {
      queue.push_back(f);
      if (f->time + f->duration > lastFrameEnd) lastFrameEnd = f->time + f->duration;
    } else {
      decodeEnded = true;
      if (rc < 0) {
        // The pictures still queued are dropped with the rest of the movie.
        FlushQueue();
        ended = true;
        endCode = kMovieErrorAbort;
        PostEvent(kMovieErrorAbort, rc);
        SetEvent(endOrStop);
      }
    }
    SetEvent(deliveryWake);
  }
}

void MovieGraph::Impl::DeliveryLoop() {
  SetCurrentThreadName("movie delivery");
  for (;;) {
    // Reset before looking, so that a change made after the look ends the wait below.
    ResetEvent(deliveryWake);
    PooledFrame* due = nullptr;
    PooledFrame* late = nullptr;
    uint32_t waitMs = kInfinite;
    uint32_t now = 0;  // the wait below counts from this look
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (closing) return;
      // Read under the mutex: a Run or a seek sets the clock's base from a later reading.
      now = NowMs();
      const int64_t position = PositionAt(now);
      if (!queue.empty() && state != MovieState::Stopped) {
        PooledFrame* f = queue.front();
        if (preroll) {
          preroll = false;
          due = f;
        } else if (state == MovieState::Running) {
          // A picture whose time is over is dropped when a newer one waits behind it.
          if (position >= f->time + f->duration && queue.size() > 1) {
            late = f;
          } else if (position >= f->time) {
            due = f;
          } else {
            waitMs = MsUntil(f->time - position);
          }
        }
        if (due || late) queue.pop_front();
      } else if (queue.empty() && state == MovieState::Running && decodeEnded && !ended) {
        if (position >= lastFrameEnd) {
          ended = true;
          endCode = kMovieComplete;
          PostEvent(kMovieComplete, 0);
          SetEvent(endOrStop);
        } else {
          waitMs = MsUntil(lastFrameEnd - position);
        }
      }
    }
    if (due || late) decodeWake.notify_all();
    if (late) {
      ReleaseMovieFrame(late);
      continue;
    }
    if (due) {
      sink(context, due);
      ReleaseMovieFrame(due);
      continue;
    }
    WaitForEventSince(deliveryWake, now, waitMs, /*endOnQuit=*/false);
  }
}

namespace {
uint32_t DecodeThread(void* impl) {
  static_cast<MovieGraph::Impl*>(impl)->DecodeLoop();
  return 0;
}
uint32_t DeliveryThread(void* impl) {
  static_cast<MovieGraph::Impl*>(impl)->DeliveryLoop();
  return 0;
}

void FreeDecoding(MovieGraph::Impl* g) {
  sws_freeContext(g->scaler);
  av_frame_free(&g->decoded);
  av_packet_free(&g->packet);
  avcodec_free_context(&g->video);
  movie::CloseMovieInput(g->input);
  g->input = nullptr;
}
}  // namespace

std::unique_ptr<MovieGraph> MovieGraph::Open(const char* name, MovieSink sink, void* context) {
  if (!sink) return nullptr;
  auto g = std::make_unique<Impl>();
  g->sink = sink;
  g->context = context;
  g->input = movie::OpenMovieInput(name);
  if (!g->input) return nullptr;

  const AVCodec* codec = nullptr;
  g->videoIndex = av_find_best_stream(g->input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  const AVStream* stream = g->videoIndex >= 0 ? g->input->streams[g->videoIndex] : nullptr;
  // A cover picture in a sound file is no movie.
  if (!stream || !codec || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    FreeDecoding(g.get());
    return nullptr;
  }
  const AVCodecParameters* par = stream->codecpar;
  g->width = par->width;
  g->height = par->height;
  g->video = avcodec_alloc_context3(codec);
  g->packet = av_packet_alloc();
  g->decoded = av_frame_alloc();
  if (g->width <= 0 || g->height <= 0 || g->width > kMovieMaxSide || g->height > kMovieMaxSide ||
      !g->video || !g->packet || !g->decoded || avcodec_parameters_to_context(g->video, par) < 0) {
    FreeDecoding(g.get());
    return nullptr;
  }
  g->video->thread_count = 1;
  g->video->err_recognition |= AV_EF_EXPLODE;
  if (avcodec_open2(g->video, codec, nullptr) < 0) {
    FreeDecoding(g.get());
    return nullptr;
  }
  // Only the picture's packets are read; the sound's are skipped by the demuxer.
  for (unsigned i = 0; i < g->input->nb_streams; ++i) {
    if (static_cast<int>(i) != g->videoIndex) g->input->streams[i]->discard = AVDISCARD_ALL;
  }
  g->hasAudio = av_find_best_stream(g->input, AVMEDIA_TYPE_AUDIO, -1, g->videoIndex, nullptr, 0) >= 0;
  g->timeBase = stream->time_base;
  g->startTs = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  if (g->input->duration != AV_NOPTS_VALUE && g->input->duration > 0) {
    g->duration = av_rescale_q(g->input->duration, AV_TIME_BASE_Q, kUnits);
  } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    g->duration = ToUnits(stream->duration, g->timeBase);
  }
  const AVRational rate = av_guess_frame_rate(g->input, const_cast<AVStream*>(stream), nullptr);
  if (rate.num > 0 && rate.den > 0) g->interval = av_rescale_q(1, av_inv_q(rate), kUnits);
  if (g->interval <= 0) g->interval = kFallbackInterval;

  g->deliveryWake = CreateEvent(false);
  g->endOrStop = CreateEvent(true);
  g->decoder = StartThread(DecodeThread, g.get(), false);
  g->delivery = StartThread(DeliveryThread, g.get(), false);
  const bool started = g->decoder && g->delivery;
  std::unique_ptr<MovieGraph> graph(new MovieGraph(std::move(g)));
  // Without both threads the graph is dropped: its destructor joins the one that started.
  if (!started) return nullptr;
  return graph;
}

MovieGraph::MovieGraph(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MovieGraph::~MovieGraph() {
  Impl* g = impl_.get();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    g->closing = true;
  }
  g->decodeWake.notify_all();
  SetEvent(g->deliveryWake);
  ClosePool(g->pool);  // a decoder waiting for a free picture gives up
  for (Thread* t : {g->decoder, g->delivery}) {
    if (!t) continue;
    WaitForEvent(ThreadEndEvent(t).get(), kInfinite, /*endOnQuit=*/false);
    CloseThread(t);
  }
  g->FlushQueue();
  FreeDecoding(g);
  DestroyEvent(g->deliveryWake);
  DestroyEvent(g->endOrStop);
}

int32_t MovieGraph::Width() const { return impl_->width; }
int32_t MovieGraph::Height() const { return impl_->height; }
int64_t MovieGraph::GetDuration() const { return impl_->duration; }
bool MovieGraph::HasAudio() const { return impl_->hasAudio; }

MovieState MovieGraph::State() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state;
}

bool MovieGraph::Run() {
  Impl* g = impl_.get();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->state == MovieState::Running) return true;
    if (g->state == MovieState::Stopped) {
      g->preroll = true;
      ResetEvent(g->endOrStop);  // a stop leaves no end behind (see Restart)
    }
    g->baseMs = NowMs();
    g->state = MovieState::Running;
  }
  g->WakeThreads();
  return true;
}

bool MovieGraph::Pause() {
  Impl* g = impl_.get();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->state == MovieState::Paused) return true;
    const uint32_t now = NowMs();
    if (g->state == MovieState::Stopped) {
      g->preroll = true;
      ResetEvent(g->endOrStop);  // a stop leaves no end behind (see Restart)
    }
    g->basePosition = g->Clamped(g->PositionAt(now));
    g->baseMs = now;
    g->state = MovieState::Paused;
  }
  g->WakeThreads();
  return true;
}

bool MovieGraph::Stop() {
  Impl* g = impl_.get();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->state == MovieState::Stopped) return true;
    g->basePosition = g->Clamped(g->PositionAt(NowMs()));
    g->state = MovieState::Stopped;
    g->preroll = false;
    // The next start decodes again from the kept position.
    g->Restart(g->basePosition);
    SetEvent(g->endOrStop);
  }
  g->WakeThreads();
  return true;
}

bool MovieGraph::SetPosition(int64_t position) {
  Impl* g = impl_.get();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    g->basePosition = g->Clamped(position);
    g->baseMs = NowMs();
    g->Restart(g->basePosition);
    g->preroll = g->state != MovieState::Stopped;
    if (g->state != MovieState::Stopped) ResetEvent(g->endOrStop);
  }
  g->WakeThreads();
  return true;
}

int64_t MovieGraph::GetPosition() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->Clamped(impl_->PositionAt(NowMs()));
}

bool MovieGraph::NextMovieEvent(MovieEvent* event) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->events.empty()) return false;
  if (event) *event = impl_->events.front();
  impl_->events.pop_front();
  return true;
}

MovieWaitResult MovieGraph::WaitForCompletion(uint32_t timeoutMs, int32_t* code) {
  Impl* g = impl_.get();
  const uint32_t start = NowMs();
  {
    std::lock_guard<std::mutex> lock(g->mutex);
    if (g->state != MovieState::Running) return MovieWaitResult::WrongState;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(g->mutex);
      if (g->ended || g->state == MovieState::Stopped) {
        if (code) *code = g->ended ? g->endCode : 0;
        return MovieWaitResult::Ended;
      }
    }
    if (timeoutMs != kInfinite && NowMs() - start >= timeoutMs) return MovieWaitResult::Timeout;
    if (WaitForEventSince(g->endOrStop, start, timeoutMs, /*endOnQuit=*/true) == kWaitQuit) return MovieWaitResult::Quit;
  }
}

}  // namespace plat
