// A movie sink for the tests: notes what each picture looked like and when it came, and
// lets the test wait (in real time) for a number of pictures.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/movie.h"
#include "tests/support/movie_clips.h"

class MovieRecorder {
 public:
  struct Seen {
    int64_t time = 0;
    uint32_t clockMs = 0;
    int32_t width = 0;
    uint32_t rowBytes = 0;
    uint32_t size = 0;
    ClipColour top;       // centre of the upper quarter
    ClipColour topRight;  // last column, upper quarter
    ClipColour bottom;    // centre of the lower quarter
    bool paddingZero = true;
  };

  // Keep the newest picture (retained) instead of letting it go after the call.
  bool keep = false;

  static void Sink(void* context, const plat::MovieFrame* frame) {
    static_cast<MovieRecorder*>(context)->Take(frame);
  }

  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }
  Seen At(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < seen_.size() ? seen_[i] : Seen{};
  }
  const plat::MovieFrame* TakeKept() {
    std::lock_guard<std::mutex> lock(mutex_);
    const plat::MovieFrame* f = kept_;
    kept_ = nullptr;
    return f;
  }
  ~MovieRecorder() { plat::ReleaseMovieFrame(kept_); }

 private:
  // Rows are bottom-up: picture row y is memory row height - 1 - y.
  static ClipColour Pixel(const plat::MovieFrame* f, int x, int y) {
    const uint8_t* p = f->pixels + static_cast<size_t>(f->height - 1 - y) * f->rowBytes + static_cast<size_t>(x) * 3;
    return {p[2], p[1], p[0]};
  }

  void Take(const plat::MovieFrame* f) {
    Seen s;
    s.time = f->time;
    s.clockMs = plat::NowMs();
    s.width = f->width;
    s.rowBytes = f->rowBytes;
    s.size = f->size;
    s.top = Pixel(f, f->width / 2, f->height / 4);
    s.topRight = Pixel(f, f->width - 1, f->height / 4);
    s.bottom = Pixel(f, f->width / 2, f->height * 3 / 4);
    for (int32_t r = 0; r < f->height; ++r) {
      for (uint32_t b = static_cast<uint32_t>(f->width) * 3; b < f->rowBytes; ++b) {
        if (f->pixels[static_cast<size_t>(r) * f->rowBytes + b] != 0) s.paddingZero = false;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (keep) {
      plat::RetainMovieFrame(f);
      plat::ReleaseMovieFrame(kept_);
      kept_ = f;
    }
    seen_.push_back(s);
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Seen> seen_;
  const plat::MovieFrame* kept_ = nullptr;
};

// Lossy coding and the colour conversion move a flat colour by a few levels at most.
inline void ExpectNear(ClipColour got, ClipColour want) {
  constexpr int kTolerance = 8;
  EXPECT_LE(std::abs(got.r - want.r), kTolerance) << "red " << int(got.r) << " for " << int(want.r);
  EXPECT_LE(std::abs(got.g - want.g), kTolerance) << "green " << int(got.g) << " for " << int(want.g);
  EXPECT_LE(std::abs(got.b - want.b), kTolerance) << "blue " << int(got.b) << " for " << int(want.b);
}
