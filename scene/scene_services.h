// What the foundation needs of the scene system: the render pause, the express-skip frames,
// the click-wait icon switches, the render thread's handle and the input offer to button
// objects.
//
// Threads and locks: SetRenderPaused must be called without SceneLock; SetExpressSkipImages,
// SetWaitIconMode and RestartWaitIcon are called with SceneLock held. The words are atomics,
// written by one thread at a time and read by every thread as hints.
//
// What the scene does not build yet is answered by scene_standins.cpp neutrally.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/locks.h"

struct Sprite;
struct MoviePlayer;

// The scene keeps at most this many express-skip frames.
constexpr int kExpressSkipFrameLimit = 64;

extern std::atomic<uint32_t> ObjectSystemRunning;  // 1 while the scene system runs
extern std::atomic<uint32_t> RenderPaused;         // 1 while a pause is in force
// 1 while a script holds the picture still (the LockVideo built-in): the render loop and the
// full redraw draw nothing.
extern std::atomic<uint32_t> VideoLocked;
// The render thread (its end event is waitable); none while there is none.
extern std::atomic<ThreadHandle> RenderThreadHandle;

// Resume with 1, pause with 0; 1. The caller must not hold SceneLock. A resume activates the
// objects made since the last one (they appear now), redraws the whole screen unless an opaque
// sprite covers the dirty area, and restamps every clock so that no animation counts the
// pause. A pause that leaves nothing visible clears the screen at once. Nothing while the
// object system does not run or the game quits.
int SetRenderPaused(int resume);
// 1 when the object system runs and its render thread may draw (the last call of
// SetRenderPaused resumed).
int IsRenderRunning();
// Draws the whole shown scene at once, leaving out Hideable objects when skipHideable is set;
// nothing is presented. 1. SceneLock.
int RedrawAllObjects(int skipHideable);

// Takes the sprites of the null-terminated list (up to kExpressSkipFrameLimit, the list itself
// stays the caller's) or the movie; both null removes the installed frames. 1 when frames
// were installed, 0 after removing them. SceneLock.
int SetExpressSkipImages(Sprite** frames, MoviePlayer* movie);
int SetWaitIconMode(int set);   // 0 off, 1 page, 2 line, 3 or 255 auto; 1. SceneLock.
int RestartWaitIcon(int set);   // 255: the auto icon, hidden; 1. SceneLock.

// Offers an input code to the button objects of the displayed scenes: 1 when offered, 0 when
// the object system does not run or rendering is paused. Main thread.
int DispatchInputToObjects(uint32_t inputCode);
// Offers a click to the typing text windows: 1 when one took it (it shows its text up to the
// next click wait at once), else 0. Main thread (the window input handlers).
int ClickTextWindows();

// The render thread's priority: below normal when low is non-zero, else normal. 1, or 0 when
// there is no render thread.
int SetRenderThreadPriority(int low);

// The icon set the game scene's wait-icon animation shows: 0 none, 1 page, 2 line, 3 auto.
// SceneLock.
int GameSceneWaitIconSet();
// Restarts the game scene's wait-icon animation on a new frame list (null-terminated): alpha
// 255, first frame, the frames placed at the animation's icon position, the first frame's area
// marked for redraw. 1. SceneLock.
int RestartWaitIconAnimation(Sprite** frames);

// Restamps the clocks of the shown scene's objects so that no animation jumps after a pause,
// plays the suspended sounds again and, unless keepMovies is set, resumes the suspended
// movies. Takes SceneLock itself (a holder may call it too). 1.
int ResumeObjectTimers(int keepMovies);

// --- Buttons and name objects ---------------------------------------------------------
// Until buttons exist, the stand-in finds no button (tests steer it through the stand-in log).
// CreateNameObject is made in object_creation.cpp.

struct ScriptFrame;

// The owner of the hover and the pointer shape (a button object or a slider); only compared
// and cleared, never followed. Any thread.
extern std::atomic<const void*> HoverButton;

// Polls the button at path in the namespace with the frame's recorded input code and pointer
// position and the confirm button's held state: 1 when it was clicked at this poll, else 0.
// Script and routine threads, without SceneLock.
int PollButton(int32_t namespaceId, ScriptFrame* frame, const char* path, uint32_t held);
// Clears the hover-initialised flag of every object of the displayed namespaces; 1. No lock.
int ClearButtonHoverFlags();

// Creates the name object at path (already scoped) in the namespace, keeping statement as its
// creation statement: 1 when the object exists afterwards, else 0.
int CreateNameObject(int32_t namespaceId, const char* scope, const char* statement, const char* path);
