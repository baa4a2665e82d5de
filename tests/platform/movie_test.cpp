#include "platform/movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/platform/movie_recorder.h"
#include "tests/support/movie_clips.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int64_t kMs = plat::kMovieUnitsPerMs;

class MovieGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseFakeClock(true, 1000); }
  void TearDown() override { plat::UseFakeClock(false); }
  TempGameFolder game_;
  MovieRecorder recorder_;
};

TEST_F(MovieGraphTest, DeliversEachPictureAtItsTimeOnTheFakeClock) {
  ClipSpec spec;
  spec.twoTone = true;
  WriteClip("clip.avi", spec);
  auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Width(), 64);
  EXPECT_EQ(graph->Height(), 48);
  EXPECT_EQ(graph->GetDuration(), 1000 * kMs);
  EXPECT_FALSE(graph->HasAudio());
  EXPECT_EQ(graph->State(), plat::MovieState::Stopped);

  ASSERT_TRUE(graph->Run());
  for (int i = 0; i < 10; ++i) {
    if (i > 0) plat::AdvanceFakeClock(100);
    ASSERT_TRUE(recorder_.WaitFor(i + 1)) << "picture " << i;
    const MovieRecorder::Seen seen = recorder_.At(i);
    SCOPED_TRACE("picture " + std::to_string(i));
    EXPECT_EQ(seen.time, i * 100 * kMs);
    // Never early: the clock had reached the picture's time when it came.
    EXPECT_GE(static_cast<int64_t>(seen.clockMs - 1000) * kMs, seen.time);
    EXPECT_EQ(seen.width, 64);
    EXPECT_EQ(seen.rowBytes, 192u);
    ExpectNear(seen.top, ClipFrameColour(i));
    ExpectNear(seen.bottom, kClipLowerColour);
  }
  EXPECT_EQ(recorder_.Count(), 10u);

  // The end: posted once, and the position stays at the duration.
  plat::AdvanceFakeClock(100);
  int32_t code = -1;
  ASSERT_EQ(graph->WaitForCompletion(plat::kInfinite, &code), plat::MovieWaitResult::Ended);
  EXPECT_EQ(code, plat::kMovieComplete);
  plat::AdvanceFakeClock(500);
  EXPECT_EQ(graph->GetPosition(), 1000 * kMs);
  plat::MovieEvent event;
  ASSERT_TRUE(graph->NextMovieEvent(&event));
  EXPECT_EQ(event.code, plat::kMovieComplete);
  EXPECT_FALSE(graph->NextMovieEvent(&event));

  // Back to 0 while running: the first picture at once, the next one 100 ms later.
  ASSERT_TRUE(graph->SetPosition(0));
  EXPECT_EQ(graph->GetPosition(), 0);
  ASSERT_TRUE(recorder_.WaitFor(11));
  EXPECT_EQ(recorder_.At(10).time, 0);
  plat::AdvanceFakeClock(100);
  ASSERT_TRUE(recorder_.WaitFor(12));
  EXPECT_EQ(recorder_.At(11).time, 100 * kMs);
  EXPECT_EQ(recorder_.At(11).clockMs - recorder_.At(10).clockMs, 100u);
}

TEST_F(MovieGraphTest, PauseFreezesTheClockAndSeekShowsThePictureAtTheTarget) {
  WriteClip("clip.avi", ClipSpec{});
  auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);

  // Pause from stopped shows the first picture once, and the clock does not move.
  ASSERT_TRUE(graph->Pause());
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.At(0).time, 0);
  plat::AdvanceFakeClock(300);
  EXPECT_EQ(graph->GetPosition(), 0);

  ASSERT_TRUE(graph->Run());
  plat::AdvanceFakeClock(250);
  EXPECT_EQ(graph->GetPosition(), 250 * kMs);
  ASSERT_TRUE(graph->Pause());
  plat::AdvanceFakeClock(1000);
  EXPECT_EQ(graph->GetPosition(), 250 * kMs);

  // A seek between two picture times shows the picture that covers the target, and the
  // position is the target, not the picture's time. The key pictures are 0 and 5, so 7 is
  // decoded from 5 on.
  ASSERT_TRUE(graph->SetPosition(750 * kMs));
  EXPECT_EQ(graph->GetPosition(), 750 * kMs);
  const size_t before = recorder_.Count();
  ASSERT_TRUE(recorder_.WaitFor(before + 1));
  EXPECT_EQ(recorder_.At(before).time, 700 * kMs);
  ExpectNear(recorder_.At(before).top, ClipFrameColour(7));

  // Stop keeps the position; a seek while stopped moves it without a picture.
  ASSERT_TRUE(graph->Stop());
  EXPECT_EQ(graph->GetPosition(), 750 * kMs);
  ASSERT_TRUE(graph->SetPosition(200 * kMs));
  EXPECT_EQ(graph->GetPosition(), 200 * kMs);
  ASSERT_TRUE(graph->SetPosition(-5));
  EXPECT_EQ(graph->GetPosition(), 0);
  ASSERT_TRUE(graph->SetPosition(5000 * kMs));
  EXPECT_EQ(graph->GetPosition(), 1000 * kMs);
  EXPECT_EQ(recorder_.Count(), before + 1);

  // Run after a stop plays on from the kept position.
  ASSERT_TRUE(graph->SetPosition(300 * kMs));
  ASSERT_TRUE(graph->Run());
  ASSERT_TRUE(recorder_.WaitFor(before + 2));
  EXPECT_EQ(recorder_.At(before + 1).time, 300 * kMs);
  plat::AdvanceFakeClock(100);
  ASSERT_TRUE(recorder_.WaitFor(before + 3));
  EXPECT_EQ(recorder_.At(before + 2).time, 400 * kMs);
  ExpectNear(recorder_.At(before + 2).top, ClipFrameColour(4));
}

TEST_F(MovieGraphTest, APictureWhoseTimeIsOverIsDroppedWhenANewerOneWaits) {
  WriteClip("clip.avi", ClipSpec{});
  auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Run());
  ASSERT_TRUE(recorder_.WaitFor(1));
  // Time for the decoder to queue the next two pictures (a few milliseconds of work).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  plat::AdvanceFakeClock(350);
  ASSERT_TRUE(recorder_.WaitFor(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const size_t count = recorder_.Count();
  EXPECT_EQ(recorder_.At(1).time, count == 2 ? 300 * kMs : 200 * kMs);
  EXPECT_EQ(recorder_.At(count - 1).time, 300 * kMs);
  EXPECT_LE(count, 3u);
}

TEST_F(MovieGraphTest, OddWidthsKeepPaddedRowsAndEveryPictureHasTheOpenSize) {
  ClipSpec wide;
  wide.width = 642;
  wide.frames = 2;
  wide.twoTone = true;
  WriteClip("wide.avi", wide);
  auto graph = plat::MovieGraph::Open("wide.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Pause());
  ASSERT_TRUE(recorder_.WaitFor(1));
  const MovieRecorder::Seen seen = recorder_.At(0);
  EXPECT_EQ(seen.width, 642);
  EXPECT_EQ(seen.rowBytes, 1928u);
  EXPECT_EQ(seen.size, 1928u * 48);
  EXPECT_TRUE(seen.paddingZero);
  // The last column of the top half still has the top colour: the rows are not sheared.
  ExpectNear(seen.topRight, ClipFrameColour(0));
  ExpectNear(seen.bottom, kClipLowerColour);
  graph.reset();

  // Pictures coded at another size after open are scaled to the size fixed at open.
  ClipSpec resized;
  resized.resizeAt = 2;
  resized.resizedWidth = 160;
  resized.resizedHeight = 96;
  resized.frames = 4;
  WriteClip("resized.avi", resized);
  MovieRecorder second;
  graph = plat::MovieGraph::Open("resized.avi", MovieRecorder::Sink, &second);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->Width(), 64);
  ASSERT_TRUE(graph->Run());
  for (int i = 1; i < 4; ++i) {
    plat::AdvanceFakeClock(100);
    ASSERT_TRUE(second.WaitFor(i + 1));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(second.At(i).width, 64);
    EXPECT_EQ(second.At(i).size, 192u * 48);
    ExpectNear(second.At(i).top, ClipFrameColour(i));
  }
}

TEST_F(MovieGraphTest, ASecondSoundStreamIsReportedAndDoesNotDisturbThePictures) {
  ClipSpec spec;
  spec.tone = true;
  spec.frames = 3;
  WriteClip("tone.avi", spec);
  auto graph = plat::MovieGraph::Open("TONE.AVI", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(graph->HasAudio());
  EXPECT_EQ(graph->GetDuration(), 300 * kMs);
  ASSERT_TRUE(graph->Run());
  // Each picture is out before the clock moves on, so none is late however slow the decoder.
  ASSERT_TRUE(recorder_.WaitFor(1));
  plat::AdvanceFakeClock(100);
  ASSERT_TRUE(recorder_.WaitFor(2));
  plat::AdvanceFakeClock(100);
  ASSERT_TRUE(recorder_.WaitFor(3));
  EXPECT_EQ(recorder_.At(2).time, 200 * kMs);
}

TEST_F(MovieGraphTest, RefusesNamesOutsideTheGameFolderAndFilesThatAreNoMovie) {
  WriteClip("movie.avi", ClipSpec{});
  game_.Write("sub/Clip.avi", game_.Read("movie.avi"));
  game_.Write("pipe:0", game_.Read("movie.avi"));
  ClipSpec sound;
  sound.video = false;
  WriteClip("sound.avi", sound);
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  game_.Write("garbage.avi", garbage);
  game_.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nmovie.avi\n#EXT-X-ENDLIST\n");
  game_.Write("list.ffconcat", "ffconcat version 1.0\nfile movie.avi\nfile movie.avi\n");
  const std::string absolute = (game_.path() / "movie.avi").string();
  const std::string parent = "../" + game_.path().filename().string() + "/movie.avi";

  struct Case {
    const char* what;
    std::string name;
    bool opens;
  } cases[] = {
      {"plain name in another case", "MOVIE.avi", true},
      {"folder with a backslash", "SUB\\clip.AVI", true},
      {"network address", "http://x", false},
      {"pipe, even with such a file", "pipe:0", false},
      {"concatenation", "concat:movie.avi|movie.avi", false},
      {"absolute path", absolute, false},
      {"drive prefix", "C:\\movie.avi", false},
      {"leading separator", "\\movie.avi", false},
      {"parent folder", parent, false},
      {"parent inside", "sub/../movie.avi", false},
      {"playlist", "list.m3u8", false},
      {"list of files", "list.ffconcat", false},
      {"missing file", "none.avi", false},
      {"folder", "sub", false},
      {"garbage", "garbage.avi", false},
      {"sound only", "sound.avi", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    auto graph = plat::MovieGraph::Open(c.name.c_str(), MovieRecorder::Sink, &recorder_);
    EXPECT_EQ(graph != nullptr, c.opens) << c.what;
  }
  EXPECT_EQ(plat::MovieGraph::Open(nullptr, MovieRecorder::Sink, &recorder_), nullptr);
  EXPECT_EQ(plat::MovieGraph::Open("movie.avi", nullptr, nullptr), nullptr);
}

TEST_F(MovieGraphTest, DamagedPicturesEndTheMovieWithAnErrorEvent) {
  ClipSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.frames = 20;
  WriteClip("broken.avi", spec);
  // The middle third of the pictures' data, between the start of the data and the index.
  const std::string bytes = game_.Read("broken.avi");
  const size_t data = bytes.find("movi"), index = bytes.rfind("idx1");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(index, std::string::npos);
  FlipFileBytes((game_.path() / "broken.avi").string(), data + (index - data) / 3, (index - data) / 3);
  auto graph = plat::MovieGraph::Open("broken.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Run());
  plat::MovieEvent event;
  bool got = false;
  // The clock may run past the damage before the decoder gets there (late pictures are
  // dropped); the limit only guards against a hang.
  for (int step = 0; step < 10000 && !got; ++step) {
    plat::AdvanceFakeClock(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got = graph->NextMovieEvent(&event);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(event.code, plat::kMovieErrorAbort);
  EXPECT_LT(event.param, 0);
  EXPECT_LT(recorder_.Count(), 20u);
  int32_t code = 0;
  EXPECT_EQ(graph->WaitForCompletion(0, &code), plat::MovieWaitResult::Ended);
  EXPECT_EQ(code, plat::kMovieErrorAbort);
}

TEST_F(MovieGraphTest, APictureTheSinkKeepsOutlivesTheGraph) {
  WriteClip("clip.avi", ClipSpec{});
  recorder_.keep = true;
  auto graph = plat::MovieGraph::Open("clip.avi", MovieRecorder::Sink, &recorder_);
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(graph->Run());
  // The sink keeps one picture at a time; the pool still has room to decode on.
  for (int i = 1; i < 10; ++i) {
    plat::AdvanceFakeClock(100);
    ASSERT_TRUE(recorder_.WaitFor(i + 1));
  }
  graph.reset();
  const plat::MovieFrame* kept = recorder_.TakeKept();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->time, 900 * kMs);
  EXPECT_EQ(kept->size, 192u * 48);
  plat::ReleaseMovieFrame(kept);
}

}  // namespace
