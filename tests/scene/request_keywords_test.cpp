// Request keywords: how a word is recognised, the fall-through between the handlers, and what
// the words do to sprites, text windows, routines, sounds and movies.
#include <string>

#include "foundation/cpu_image.h"
#include "graphics/graphics_services.h"
#include "graphics/presenter.h"
#include "graphics/sprite_geometry.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "scene/components.h"
#include "scene/object_callbacks.h"
#include "scene/object_streams.h"
#include "scene/request_keywords.h"
#include "script/interpreter.h"
#include "script/script_context.h"
#include "tests/scene/scene_fixture.h"

namespace {

using KeywordTest = SceneFixture;

// "Lock" followed by spaces up to the given length.
std::string PaddedLock(size_t length) { return "Lock" + std::string(length - 4, ' '); }

// The longest text taken is 63 characters, and the limit counts the whole text, not the word:
// "Lock" with 59 spaces is accepted, while one more space gets it refused, although the word
// itself ends after four characters in both.
TEST_F(KeywordTest, AWordEndsAtNulTabOrSpaceAndIsCaseSensitive) {
  struct Case {
    std::string text;
    int result;
  };
  for (const Case& c : {Case{"Lock", 1}, Case{"Lock now", 1}, Case{"Lock\tx", 1}, Case{"Locked", 0},
                        Case{"lock", 0}, Case{"Loc", 0}, Case{"", 0}, Case{" Lock", 0},
                        Case{PaddedLock(63), 1}, Case{PaddedLock(64), 0}, Case{PaddedLock(300), 0}}) {
    // A new object for each case keeps a lock set by an earlier text from hiding a miss. The flag
    // is compared with the result, so a refused text must also leave it at 0.
    SceneObject o{};
    EXPECT_EQ(HandleBaseRequest(&o, c.text.c_str()), c.result) << '"' << c.text << '"' << c.text.size();
    EXPECT_EQ(o.lock, uint32_t(c.result)) << '"' << c.text << '"';
  }
  SceneObject o{};
  EXPECT_EQ(HandleBaseRequest(&o, nullptr), 0);
}

TEST_F(KeywordTest, TheBaseWordsSetAndClearTheirFlags) {
  SceneObject o{};
  for (const char* word : {"Disused", "Lock", "Clickable", "Hideable"}) EXPECT_EQ(HandleBaseRequest(&o, word), 1);
  // Each flag must be 1 for the sum to reach 4, and the object stands outside the tree, so setting
  // disused here deletes nothing.
  EXPECT_EQ(o.disused + o.lock + o.clickable + o.hideable, 4u);
  EXPECT_EQ(HandleBaseRequest(&o, "UnLock"), 1);
  EXPECT_EQ(HandleBaseRequest(&o, "UnClickable"), 1);
  EXPECT_EQ(o.lock + o.clickable, 0u);
  EXPECT_EQ(HandleBaseRequest(&o, "Erase"), 0);  // an image word is no base word
}

// The media and scrollbar handlers pass a word they don't know to the image words and then to the
// base words. The text and process handlers pass it to the base words only, so blend words fail
// there.
TEST_F(KeywordTest, SpecialHandlersFallThroughToTheGeneralOnes) {
  Sprite sprite;
  // One sprite serves all three objects, so its blend mode carries over from block to block:
  // BlendAdd after the media words, then BlendSub after the scrollbar's, which the text handler
  // must leave alone.
  SelectBlendRoutines(&sprite, BlendNormal);
  SceneObject sound{};
  sound.sprite = &sprite;
  EXPECT_EQ(HandleMediaRequest(&sound, "Lock"), 1);
  EXPECT_EQ(sound.lock, 1u);
  EXPECT_EQ(HandleMediaRequest(&sound, "AddRender"), 1);
  EXPECT_EQ(sprite.blendMode, BlendAdd);
  EXPECT_EQ(HandleMediaRequest(&sound, "Nonsense"), 0);

  SceneObject scrollbar{};
  scrollbar.sprite = &sprite;
  EXPECT_EQ(HandleScrollbarRequest(&scrollbar, "SubRender"), 1);
  EXPECT_EQ(sprite.blendMode, BlendSub);
  EXPECT_EQ(HandleScrollbarRequest(&scrollbar, "Hideable"), 1);
  EXPECT_EQ(HandleScrollbarRequest(&scrollbar, "Increment"), 0);  // no slider operations yet

  SceneObject text{};
  // The text object gets a sprite so that the refusal of AddRender comes from its handler and not
  // from a missing sprite.
  text.sprite = &sprite;
  EXPECT_EQ(HandleTextRequest(&text, "AddRender"), 0);
  EXPECT_EQ(sprite.blendMode, BlendSub);
  EXPECT_EQ(HandleTextRequest(&text, "Lock"), 1);
  // The lock set through the text handler is cleared through the process handler on the same
  // object, which shows that both end at the same base words.
  EXPECT_EQ(HandleProcessRequest(&text, "UnLock"), 1);
  EXPECT_EQ(text.lock, 0u);
  EXPECT_EQ(HandleProcessRequest(&text, "AddRender"), 0);
}

// Smoothing is a flag beside the blend mode. NormalRender keeps it, but AddRender replaces the
// whole value: Smoothing gives BlendNormal | BlendSmoothFlag, and AddRender after it leaves plain
// BlendAdd. UnSmoothing succeeds even when there is no flag to remove.
TEST_F(KeywordTest, RenderWordsAndSmoothing) {
  struct Case {
    const char* name;
    std::vector<const char*> words;
    uint32_t mode;
    int lastResult;
  };
  for (const Case& c : {
           Case{"add", {"AddRender"}, BlendAdd, 1},
           Case{"mul", {"MulRender"}, BlendMultiply, 1},
           Case{"overlay", {"OverlayRender"}, BlendOverlay, 1},
           Case{"smooth", {"Smoothing"}, BlendNormal | BlendSmoothFlag, 1},
           Case{"smooth with a comment", {"Smoothing  soft edges"}, BlendNormal | BlendSmoothFlag, 1},
           Case{"no such word", {"SmoothingX"}, BlendNormal, 0},
           Case{"smooth twice", {"Smoothing", "Smoothing"}, BlendNormal | BlendSmoothFlag, 1},
           Case{"normal keeps smoothing", {"Smoothing", "NormalRender"}, BlendNormal | BlendSmoothFlag, 1},
           Case{"add drops smoothing", {"Smoothing", "AddRender"}, BlendAdd, 1},
           Case{"unsmooth", {"Smoothing", "UnSmoothing"}, BlendNormal, 1},
           Case{"unsmooth after add", {"AddRender", "UnSmoothing"}, BlendAdd, 1},
       }) {
    Sprite sprite;
    SelectBlendRoutines(&sprite, BlendNormal);
    SceneObject o{};
    o.sprite = &sprite;
    int result = -1;
    // Only the last word's result is kept, so the expected result in a case belongs to the final
    // word and the expected mode to the whole sequence.
    for (const char* word : c.words) result = HandleImageRequest(&o, word);
    EXPECT_EQ(sprite.blendMode, c.mode) << c.name;
    EXPECT_EQ(result, c.lastResult) << c.name;
  }
}

TEST_F(KeywordTest, SmoothingRefusesAnImageWithFlags5AndObjectsWithoutSprite) {
  CpuImage* image = CreateImage(4, 4, 0, 255);
  image->flags = 5;
  Sprite sprite;
  sprite.image = image;
  SelectBlendRoutines(&sprite, BlendNormal);
  // Shown at 10..14 x 20..24, so that marking it dirty shows in the dirty rectangle.
  SpriteGeometry geometry;
  // The corners run round the square from the top left: (10,20), (14,20), (14,24), (10,24).
  geometry.vertexCount = 4;
  const int16_t xs[4] = {10, 14, 14, 10}, ys[4] = {20, 20, 24, 24};
  for (int i = 0; i < 4; ++i) geometry.screenX[i] = xs[i], geometry.screenY[i] = ys[i];
  sprite.geometry = &geometry;
  SceneObject o{};
  o.sprite = &sprite;
  o.drawCallback = DrawObjectStandard;
  // An empty dirty rectangle reads -1 as its left edge, so the -1 after the refused word means
  // that nothing was marked for redrawing.
  ClearDirtyRect();
  EXPECT_EQ(HandleImageRequest(&o, "Smoothing"), 0);
  EXPECT_EQ(sprite.blendMode, BlendNormal);
  EXPECT_EQ(ReadDirtyRect().left, -1);
  // Nothing but the image's flags changes between the two attempts, so the refusal above rests on
  // the value 5 alone.
  image->flags = ImageHasAlpha;
  EXPECT_EQ(HandleImageRequest(&o, "Smoothing"), 1);
  EXPECT_EQ(ReadDirtyRect().left, 10);
  EXPECT_EQ(ReadDirtyRect().top, 20);
  ClearDirtyRect();
  // Locals end in reverse order, so the geometry goes before the sprite; the sprite must not still
  // point at it.
  sprite.geometry = nullptr;
  image->destroy(&image);

  SceneObject bare{};
  for (const char* word : {"Smoothing", "UnSmoothing", "NormalRender", "AddRender", "SubRender", "MulRender",
                           "OverlayRender"}) {
    EXPECT_EQ(HandleImageRequest(&bare, word), 0) << word;
  }
  // Erase needs no sprite, so the same bare object that refuses every blend word accepts it.
  EXPECT_EQ(HandleImageRequest(&bare, "Erase"), 1);
}

// The result tells whether the word was accepted, not whether the state moved: Open on a parked
// routine gives 1 and changes nothing, while Start on a running one gives 0. Start also depends on
// where it begins: a paused routine goes to FrameResume, a parked or stopped one to FrameStart.
TEST_F(KeywordTest, ProcessWordsMoveTheRoutineStateAndPulseItsEvent) {
  struct Case {
    uint32_t from;
    const char* word;
    uint32_t to;
    int result;
  };
  const Case cases[] = {
      {FrameParked, "Open", FrameParked, 1},    {FrameRunning, "Open", FrameOpen, 1},
      {FramePaused, "Start", FrameResume, 1},   {FrameRunning, "Start", FrameRunning, 0},
      {FrameWaitingForCallee, "Start", FrameWaitingForCallee, 0},
      {FrameParked, "Start", FrameStart, 1},    {FrameStopped, "Start", FrameStart, 1},
      {FrameRunning, "Stop", FrameStopped, 1},  {FrameParked, "Stop", FrameStopped, 1},
      {FrameRunning, "Pause", FramePaused, 1},  {FrameParked, "Pause", FrameParked, 1},
      {FramePaused, "Resume", FrameResume, 1},  {FrameRunning, "Resume", FrameRunning, 1},
  };
  // With the fake clock a sleep shows up as an exact step of NowMs, which lets the loop below tell
  // a pulse from no pulse.
  plat::UseFakeClock(true, 1000);
  for (const Case& c : cases) {
    ScriptFrame frame;
    frame.event = plat::CreateEvent(false);
    ProcessComponent process;
    process.frame = &frame;
    SceneObject o{};
    o.process = &process;
    frame.state = c.from;
    const uint32_t before = plat::NowMs();
    EXPECT_EQ(HandleProcessRequest(&o, c.word), c.result) << c.from << " " << c.word;
    EXPECT_EQ(frame.state.load(), c.to) << c.from << " " << c.word;
    // A pulse sets the event, sleeps a millisecond and resets it again.
    EXPECT_EQ(plat::NowMs() - before, c.to != c.from ? 1u : 0u) << c.from << " " << c.word;
    EXPECT_FALSE(plat::IsEventSet(frame.event));
    plat::DestroyEvent(frame.event);
  }
  // Without a process component there is no routine to start, so even a known word is refused.
  SceneObject none{};
  EXPECT_EQ(HandleProcessRequest(&none, "Start"), 0);
}

TEST_F(KeywordTest, EraseThenEnterGivesATextWindowItsDisplayBack) {
  plat::UseFakeClock(true, 5000);
  // The three starting callbacks stand for a running, an ended and an empty display. Erase treats
  // them differently, but Enter brings each back to ProcessTextWindow.
  for (ObjectCallback process : {ProcessTextWindow, EndedCallback, NoOpCallback}) {
    SceneObject* t = Make("t");
    TextLayout* layout = NewTextLayout();
    layout->owner = t;
    t->text = layout;
    // Enter refills the draw slot through this selection; with SelectDrawCallback the slot gets
    // DrawObjectStandard back.
    t->drawSelection = SelectDrawCallback;
    t->drawCallback = DrawObjectStandard;
    t->processCallback = process;
    t->keywordHandler = HandleTextRequest;

    EXPECT_EQ(HandleTextRequest(t, "Erase"), 1);
    EXPECT_EQ(t->drawCallback, FinishedCallback);
    // An ended or empty display stays as it is; a running one is finished.
    EXPECT_EQ(t->processCallback, process == ProcessTextWindow ? FinishedCallback : process);

    // Time passes between the two words, so a stepTime stamped by Erase would fail the check
    // below: Enter has to set it.
    plat::AdvanceFakeClock(250);
    EXPECT_EQ(HandleTextRequest(t, "Enter"), 1);
    EXPECT_EQ(t->drawCallback, DrawObjectStandard);
    EXPECT_EQ(t->processCallback, ProcessTextWindow);
    EXPECT_EQ(layout->stepTime, plat::NowMs());
    // The next round makes its own "t", so this one has to leave the namespace first.
    EXPECT_EQ(DeleteObjects(kNamespace, "t"), 1);
  }
}

TEST_F(KeywordTest, EraseAndEnterOnObjectsWithoutText) {
  SceneObject o{};
  o.processCallback = FinishedCallback;
  o.drawCallback = DrawObjectStandard;
  // Without a text layout, a process slot that is already at FinishedCallback moves on to
  // NoOpCallback, while the draw slot goes to FinishedCallback.
  EXPECT_EQ(EraseObject(&o), 1);
  EXPECT_EQ(o.processCallback, NoOpCallback);
  EXPECT_EQ(o.drawCallback, FinishedCallback);
  // A sound object has no draw selection: Enter leaves its draw slot.
  o.drawSelection = nullptr;
  EXPECT_EQ(HandleMediaRequest(&o, "Enter"), 1);
  EXPECT_EQ(o.drawCallback, FinishedCallback);
  o.drawSelection = SelectDrawCallback;
  EXPECT_EQ(HandleImageRequest(&o, "Enter"), 1);
  EXPECT_EQ(o.drawCallback, DrawObjectStandard);
}

TEST_F(KeywordTest, NoIconNoLogAndPushTextNeedALayout) {
  SceneObject o{};
  for (const char* word : {"NoIcon", "NoLog", "PushText"}) EXPECT_EQ(HandleTextRequest(&o, word), 0) << word;
  TextLayout* layout = NewTextLayout();
  o.text = layout;
  for (const char* word : {"NoIcon", "NoLog", "PushText"}) EXPECT_EQ(HandleTextRequest(&o, word), 1) << word;
  EXPECT_EQ(layout->showIcon, 0u);
  EXPECT_EQ(layout->recordBacklog, 0u);
  EXPECT_EQ(layout->pushText, 1u);
  // The object is a local that no tree deletion reaches, so the test frees the layout itself.
  FreeTextLayout(&layout);
}

TEST_F(KeywordTest, SoundWordsActOnTheChannel) {
  struct Case {
    uint8_t from;
    const char* word;
    uint8_t to;
    int result;
  };
  // Pause works only on a playing channel, and Resume on a paused or suspended one. Resuming a
  // playing channel gives 0, unlike Resume on a running routine, which gives 1.
  for (const Case& c : {Case{ChannelPlaying, "Pause", ChannelPaused, 1}, Case{ChannelIdle, "Pause", ChannelIdle, 0},
                        Case{ChannelPaused, "Resume", ChannelPlaying, 1},
                        Case{ChannelSuspended, "Resume", ChannelPlaying, 1},
                        Case{ChannelPlaying, "Resume", ChannelPlaying, 0}}) {
    SoundChannel channel;
    channel.state = c.from;
    SceneObject o{};
    o.sound = &channel;
    EXPECT_EQ(HandleMediaRequest(&o, c.word), c.result) << c.word << int(c.from);
    EXPECT_EQ(channel.state.load(), c.to) << c.word << int(c.from);
  }
  SoundChannel channel;
  SceneObject o{};
  o.sound = &channel;
  EXPECT_EQ(HandleMediaRequest(&o, "CompulsorySuspend"), 1);
  EXPECT_EQ(channel.compulsorySuspend.load(), 1u);
  EXPECT_EQ(HandleMediaRequest(&o, "EntrustSuspend"), 1);
  EXPECT_EQ(channel.compulsorySuspend.load(), 0u);
  // With neither a channel nor a movie, Play has nothing to act on and is refused.
  SceneObject neither{};
  EXPECT_EQ(HandleMediaRequest(&neither, "Play"), 0);
}

// The player's operations are plain function pointers and can't capture a local, so the result
// they give is set through this global.
int gMovieResult = 1;
int MovieOperation(MoviePlayer*) { return gMovieResult; }

TEST_F(KeywordTest, MovieWordsRunThePlayersOperations) {
  MoviePlayer player;
  player.Play = player.Pause = player.Stop = player.Resume = MovieOperation;
  SceneObject o{};
  o.movie = &player;
  o.frameCallback = NoOpCallback;
  // The frame callback depends on the player's answer: a Play that returns 0 leaves it as it was,
  // and only a successful one installs MovieFrameTick.
  gMovieResult = 0;
  EXPECT_EQ(HandleMediaRequest(&o, "Play"), 0);
  EXPECT_EQ(o.frameCallback, NoOpCallback);
  gMovieResult = 1;
  EXPECT_EQ(HandleMediaRequest(&o, "Play"), 1);
  EXPECT_EQ(o.frameCallback, MovieFrameTick);
  for (const char* word : {"Pause", "Stop", "Resume"}) EXPECT_EQ(HandleMediaRequest(&o, word), 1) << word;
  // The suspend words belong to sound channels, so an object with only a movie refuses them.
  EXPECT_EQ(HandleMediaRequest(&o, "CompulsorySuspend"), 0);
  // An empty operation slot makes the word fail instead of being called.
  player.Stop = nullptr;
  EXPECT_EQ(HandleMediaRequest(&o, "Stop"), 0);
}

TEST_F(KeywordTest, PassiveStopsAnEffectAndRedrawsTheScene) {
  SceneObject* a = Make("a");
  SceneObject* fx = Make("fx");
  EffectState effect;
  fx->effectState = &effect;
  // The whole screen is redrawn: the dirty rectangle covers it.
  ObjectSystemRunning = 1;
  ClearDirtyRect();
  // Stopping the effect reaches beyond its own object: update drops to 0, and the unrelated object
  // "a" is marked active for the redraw.
  EXPECT_EQ(HandleBaseRequest(fx, "Passive"), 1);
  EXPECT_EQ(effect.update, 0u);
  EXPECT_EQ(a->active, 1u);
  EXPECT_EQ(ReadDirtyRect().left, 0);
  EXPECT_EQ(ReadDirtyRect().right, 800);
  // The effect is a local, but "fx" stays in the tree until TearDown clears it, so the pointer has
  // to be taken off first.
  fx->effectState = nullptr;

  ClearDirtyRect();
  // Without an effect Passive still returns 1 but requests no redraw, even with the object system
  // marked as running.
  SceneObject plain{};
  EXPECT_EQ(HandleBaseRequest(&plain, "Passive"), 1);
  EXPECT_EQ(ReadDirtyRect().left, -1);
  ObjectSystemRunning = 0;
}

}  // namespace
