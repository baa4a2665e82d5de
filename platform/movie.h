// The movie graph: one movie file decoded on threads of the layer, its pictures handed to a
// sink when they are due on the graph clock, with run, pause, stop, seeking in 100 ns units
// and a small queue of end events.
//
// A graph reads one loose file of the game folder, found whatever its letter case; nothing
// else is ever opened (no network, pipes, lists of files or references to other files). The
// best video stream is required and fixes the picture size at open (the coded size, no
// aspect correction): every picture, whatever the decoder later produces, is scaled to it.
// The best audio stream is optional; it is only reported here.
//
// Threads: a decoding thread reads and decodes ahead into a pool of kMovieFramePool pictures;
// a delivery thread waits for each picture's time and calls the sink. The clock is the
// layer's millisecond clock (clock.h) from the moment of Run, so a test's fake clock drives
// delivery. No control call waits for either thread: each changes the graph's state under a
// short private lock, wakes the threads and returns, and the threads take no lock of the
// caller's. The delivery thread holds no lock of the layer while it is in the sink, so the
// sink may block on the engine's own locks, even on one the caller of a control call holds.
// Control calls may come from any thread; the graph is destroyed by one thread when no
// other uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/event.h"  // kInfinite

namespace plat {

// Positions and durations count 100 ns units.
constexpr int64_t kMovieUnitsPerMs = 10000;
// Pictures decoded ahead and held: a sink may keep one picture while two more are decoded.
constexpr int kMovieFramePool = 4;
// The largest picture a graph accepts, in pixels each way; a file that declares more is refused.
constexpr int32_t kMovieMaxSide = 4096;

// One picture: 24-bit pixels, bytes blue, green, red; rows bottom-up (the first row in memory
// is the bottom row of the picture), each width x 3 bytes rounded up to a multiple of 4 with
// the padding bytes 0. YUV pictures are converted with the BT.601 matrix, limited range
// unless the file marks its pictures as full range.
struct MovieFrame {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;  // (width x 3 + 3) & ~3
  uint32_t size = 0;      // rowBytes x height
  int64_t time = 0;       // presentation time from the start of the movie
  int64_t duration = 0;   // how long it is shown when the next one comes on time
};

// Row length of a picture of this width.
constexpr uint32_t MovieRowBytes(int32_t width) {
  return (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
}

// Any thread, never blocks. The picture stays valid (unchanged, not reused) until the matching
// release, even past the graph's destruction. Null is ignored.
void RetainMovieFrame(const MovieFrame* frame);
void ReleaseMovieFrame(const MovieFrame* frame);

// Called on the delivery thread with each picture when it is due. The picture is valid during
// the call; retain it to keep it longer. A picture whose delivery had begun when a control
// call came in may still arrive just after that call returned.
using MovieSink = void (*)(void* context, const MovieFrame* frame);

enum class MovieState { Stopped, Paused, Running };

// Codes of the events a graph posts.
constexpr int32_t kMovieComplete = 1;    // the pictures ran out on the clock; once per end
constexpr int32_t kMovieErrorAbort = 3;  // reading or decoding failed; delivery has ended

struct MovieEvent {
  int32_t code = 0;
  int32_t param = 0;  // for kMovieErrorAbort: the negative error code of the decoder
};
// Events not yet read; when full the oldest is dropped.
constexpr int kMovieEventQueue = 16;

enum class MovieWaitResult {
  Ended,       // the movie ended (code kMovieComplete or kMovieErrorAbort) or was stopped (code 0)
  WrongState,  // the graph was not running when the wait began
  Timeout,
  Quit,        // the game quits
};

class MovieGraph {
 public:
  // Any thread; blocks while the file is opened and examined. Null when the name is refused (absolute,
  // "..", a ':' prefix), the file is missing, is no movie the layer reads, has no decodable
  // video stream, or a picture size of 0 or above kMovieMaxSide. The graph starts stopped at
  // position 0; sink is called from the delivery thread only.
  static std::unique_ptr<MovieGraph> Open(const char* name, MovieSink sink, void* context);
  // One thread, when no other uses the graph. Blocks until both threads have ended, so it must
  // not run while the caller holds a lock the sink waits for. Retained pictures stay valid.
  ~MovieGraph();
  MovieGraph(const MovieGraph&) = delete;
  MovieGraph& operator=(const MovieGraph&) = delete;

  // Any thread; never block. Size fixed at open; duration 0 when the file does not tell it.
  int32_t Width() const;
  int32_t Height() const;
  int64_t GetDuration() const;
  bool HasAudio() const;
  MovieState State() const;

  // Any thread; never block (a short private lock); true. Run starts the clock from the position;
  // from stopped, the picture at the position comes at once. Pause freezes the clock; from
  // stopped, the picture at the position is delivered once (the preroll). Stop halts
  // decoding and delivery and keeps the position; it also ends a WaitForCompletion.
  bool Run();
  bool Pause();
  bool Stop();
  // Never blocks. Moves to position (clamped to 0..duration when the duration is known);
  // GetPosition returns it at once. While paused or running, the picture that covers the
  // position comes at once; while running the clock goes on from there, so after the end a
  // seek to 0 plays the movie again without Run. Clears the end of the movie.
  bool SetPosition(int64_t position);
  // Never blocks. The clock's position: frozen while paused or stopped, never past the
  // duration when it is known.
  int64_t GetPosition() const;

  // Never blocks. Takes the oldest unread event; false when there is none.
  bool NextMovieEvent(MovieEvent* event);
  // Blocks until the movie ends (code: the end's event code; the event stays queued), another
  // thread stops the graph (code 0), the game quits, or timeoutMs (kInfinite for none) passes
  // on the layer's clock. WrongState at once unless running. A pause does not end the wait.
  MovieWaitResult WaitForCompletion(uint32_t timeoutMs, int32_t* code);

  // The implementation's record, named here only for its thread procedures.
  struct Impl;

 private:
  explicit MovieGraph(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
