// The render thread and its frame: the update pass that runs every object's per-frame
// callbacks and deletes the Disused ones, the draw pass that redraws the dirty area from the
// topmost opaque cover up, and the click-wait icon animation the frame advances and draws.
//
// Threads and locks: RenderThreadProc is the render thread. Outside skip mode it holds SceneLock
// for the update and the draw of one frame and releases it before it presents' pacing and its
// idle waits (FinishFrame), so a script thread that takes SceneLock in a loop gets it between
// frames. In skip mode the update and the draw each take SceneLock themselves. The wait-icon
// records are read and written under SceneLock.
#pragma once

#include <cstdint>

struct Sprite;
struct MoviePlayer;

// The click-wait icon animation of one scene: [0] the game scene, [1] the system screen.
struct WaitIconAnimation {
  int32_t iconX = 0;  // where the icon is drawn (set by the text display)
  int32_t iconY = 0;
  int32_t alpha = 0;  // 255 shown, 0 hidden
  int32_t set = 0;    // 0 off, 1 page icon, 2 line icon, 3 auto icon
  uint32_t frameCounter = 0;  // 16.16: the high half is the current frame index
  uint32_t frameStep = 0;     // 16.16, added at every advance
  int32_t lastFrameIndex = -1;  // -1 after a restart
  int32_t frameCount = 0;       // sprites in frames
  Sprite** frames = nullptr;    // the set's null-terminated list (the wait icons own it)
};
extern WaitIconAnimation WaitIconAnimations[2];
// The frame step the scene system's start gives both records: one eighth of a frame.
constexpr uint32_t kWaitIconFrameStep = 8192;
// The record of the scene that is shown (the system screen's in its state). SceneLock.
WaitIconAnimation* ShownWaitIconAnimation();

// 1 when a frame was drawn: nothing while the message window is erased or the text icons are
// disabled, without a list, or without a sprite at the current frame index (the index is
// bounded by the frame count). SceneLock.
int DrawWaitIconFrame(WaitIconAnimation* record);
// Marks the current frame's area dirty when it changed since the last advance and steps the
// counter, wrapping to 0 past the last frame. 1 when the frame had changed. Nothing (0) while
// the message window is erased, express-skip frames are shown, or without a list. SceneLock.
int AdvanceWaitIconFrame(WaitIconAnimation* record);

// The render thread's procedure: waits for the first resume, then renders frames until the
// scene system stops, the engine leaves the running states or the game quits. 0.
uint32_t RenderThreadProc(void* argument);

// One update pass over the shown scene. takeLock (skip mode): the pass takes SceneLock itself
// and, once it is held, gives up (0) when rendering was paused or stopped meanwhile; otherwise
// the caller holds it. 1 when the pass ran.
int UpdateObjectsFrame(int takeLock);

// What a draw pass leaves to wait for once SceneLock is released.
enum class FrameEnd {
  Idle,     // nothing was drawn: wait one frame interval (skip mode: a thirty-second of it)
  Paced,    // a frame was presented outside skip mode: pace it
  Nothing,  // presented in skip mode, or the game quits: go on at once
};
// One draw pass; skip is the update's flag (the pass takes SceneLock itself then). Draws from
// the draw start up into the DirtyRect, giving back the rows each partial cover took before it
// is drawn, draws the wait icon outside skip mode and presents without pacing.
FrameEnd DrawObjectsFrame(int skip);
// The waits a frame ends with; the caller must not hold SceneLock. Every wait ends on a quit or
// a change of engine state. Idle frames set LastFrameTime.
void FinishFrame(FrameEnd end, int skip);
// One whole frame the way the render thread runs it: update and draw, then FinishFrame.
void RenderObjectsFrame();

// The frames shown instead of the scene while skip mode runs with express skip: up to
// kExpressSkipFrameLimit sprites, counted (the array has no terminator), or the sprite of the
// express-skip movie as the only frame. ExpressSkipCounter's high half selects the frame; it is
// only ever reset, so the first frame is the one shown. SceneLock.
extern Sprite* ExpressSkipFrames[];
extern int ExpressSkipFrameCount;
extern MoviePlayer* ExpressSkipMovie;
extern uint32_t ExpressSkipCounter;
// 1 while express-skip frames (or an express-skip movie) are installed.
int ExpressSkipShown();
// Draws the current express-skip frame opaque over the DirtyRect (a new movie picture marks the
// whole screen first) and, in the running state and the system screen, presents it unpaced.
// 1 when a frame was drawn, 0 when none is installed. SceneLock.
int DrawExpressSkipFrame();
// Tests: releases the express-skip frames without drawing and resets both wait-icon records.
void ResetRenderFrameForTests();
