#include "scene/object_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/sprite.h"
#include "media/media_services.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/scene_services.h"
#include "tests/scene/scene_fixture.h"

namespace {

class ObjectStreamsTest : public SceneFixture {
 protected:
  void TearDown() override {
    // Runs before the base teardown so that it meets no pointer to a channel owned here or to a
    // movie that was local to a finished test.
    for (SceneObject* o : holders_) o->sound = nullptr, o->movie = nullptr;
    for (auto& c : channels_) plat::DestroyEvent(c->playEvent);
    SceneFixture::TearDown();
  }
  SoundChannel* Channel(SceneObject* o, SoundKind kind, uint32_t compulsory) {
    // Held by pointer, so a channel handed out earlier stays valid when the vector grows.
    channels_.push_back(std::make_unique<SoundChannel>());
    SoundChannel* c = channels_.back().get();
    c->kind = kind;
    c->compulsorySuspend = compulsory;
    c->state = ChannelPlaying;
    // Starts set, matching ChannelPlaying; a suspended channel is expected to have it reset.
    c->playEvent = plat::CreateEvent(true);
    o->sound = c;
    holders_.push_back(o);
    return c;
  }
  std::vector<std::unique_ptr<SoundChannel>> channels_;
  std::vector<SceneObject*> holders_;
};

int gMovieCalls = 0;
// Leaves the state alone, so the MovieSuspended seen later has to come from the suspend call
// itself.
int MoviePause(MoviePlayer*) { return ++gMovieCalls; }
int MovieResume(MoviePlayer* m) {
  m->state = MoviePlaying;
  return ++gMovieCalls;
}

// Sound effects, voices and CompulsorySuspend channels are suspended and come back at the
// resume; music keeps playing throughout. Movies are suspended, and resumed unless kept.
TEST_F(ObjectStreamsTest, SuspendAndResumeByKind) {
  struct Case {
    const char* name;
    SoundKind kind;
    uint32_t compulsory;
    bool suspended;
  };
  const Case cases[] = {{"se", SoundKind::Se, 0, true},
                        {"voice", SoundKind::Voice, 0, true},
                        {"bgm", SoundKind::Bgm, 0, false},
                        {"bgm_forced", SoundKind::Bgm, 1, true},
                        {"silent", SoundKind::Silent, 0, false}};
  std::vector<SoundChannel*> made;
  for (const Case& c : cases) {
    SceneObject* o = Make(c.name);
    ASSERT_NE(o, nullptr);
    made.push_back(Channel(o, c.kind, c.compulsory));
  }
  SceneObject* film = Make("film");
  MoviePlayer movie;
  movie.state = MoviePlaying;
  movie.Pause = MoviePause;
  movie.Resume = MovieResume;
  film->movie = &movie;
  // The film has no channel, so it is registered by hand for TearDown to clear its movie pointer.
  holders_.push_back(film);

  SuspendObjectStreams();
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(made[i]->state.load(), cases[i].suspended ? ChannelSuspended : ChannelPlaying);
    EXPECT_EQ(plat::IsEventSet(made[i]->playEvent), !cases[i].suspended);
  }
  EXPECT_EQ(movie.state.load(), MovieSuspended);

  ResumeObjectTimers(1);  // keeps the movie suspended
  EXPECT_EQ(movie.state.load(), MovieSuspended);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(made[i]->state.load(), ChannelPlaying);
    EXPECT_TRUE(plat::IsEventSet(made[i]->playEvent));
  }
  ResumeObjectTimers(0);
  EXPECT_EQ(movie.state.load(), MoviePlaying);
  // One pause and one resume: the resume that kept the movie suspended called neither stub.
  EXPECT_EQ(gMovieCalls, 2);
}

// A resume activates new objects once (ready, marked dirty) and restamps every clock, so
// time spent paused does not count.
TEST_F(ObjectStreamsTest, ActivationAndRestamp) {
  plat::UseFakeClock(true, 5000);
  SceneObject* a = Make("a");
  SceneObject* b = Make("b");
  ASSERT_TRUE(a && b);
  // Already ready, so b is not new and its clip must stay out of the dirty rectangle.
  b->ready = 1;
  a->clock = b->clock = 100;
  // Neither has a sprite: each marks its own canvas's screen clip.
  CanvasRecord canvasA, canvasB;
  canvasA.owner = a;
  canvasA.screenClip = ClipRect{10, 20, 30, 40};
  canvasB.owner = b;
  canvasB.screenClip = ClipRect{500, 500, 10, 10};
  a->canvas = &canvasA;
  b->canvas = &canvasB;
  {
    SceneLockScope scene;
    SetAllObjectsActive(1);
  }
  // The canvases are locals and must be detached before they go out of scope.
  a->canvas = b->canvas = nullptr;
  EXPECT_EQ(a->ready, 1u);
  EXPECT_EQ(a->active, 1u);
  EXPECT_EQ(a->fade.active, 1u);
  EXPECT_EQ(b->transition.active, 1u);
  const DirtyRectRecord dirty = ReadDirtyRect();  // only the new object
  EXPECT_EQ(dirty.left, 10);
  EXPECT_EQ(dirty.top, 20);
  // Left 10 plus width 30; had b's clip been merged in, this would be 510.
  EXPECT_EQ(dirty.right, 40);
  EXPECT_EQ(dirty.bottom, 60);
  plat::AdvanceFakeClock(3000);
  ResumeObjectTimers(0);
  // 5000 + 3000, whatever the stale 100 was.
  EXPECT_EQ(a->clock, 8000u);
  EXPECT_EQ(b->clock, 8000u);
  {
    SceneLockScope scene;
    SetAllObjectsActive(0);
  }
  EXPECT_EQ(a->active, 0u);
  EXPECT_EQ(a->move.active, 0u);
  // Deactivation keeps ready, so the object does not count as new again.
  EXPECT_EQ(a->ready, 1u);
}

TEST_F(ObjectStreamsTest, AnyObjectVisible) {
  SceneObject* a = Make("a");
  ASSERT_NE(a, nullptr);
  SceneLockScope scene;
  EXPECT_EQ(AnyObjectVisible(), 0);  // no sprite
  a->sprite = FakeSprite(a);
  a->sprite->alpha = 0;
  EXPECT_EQ(AnyObjectVisible(), 0);
  // Any sprite is not enough, but an alpha of 1 already is.
  a->sprite->alpha = 1;
  EXPECT_EQ(AnyObjectVisible(), 1);
}

}  // namespace
