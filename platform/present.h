// Showing the engine's picture in the main window. The presenter owns the window's renderer
// on the main thread; a present from any other thread is handed to the main thread as a sent
// message, so the main thread serves it wherever it serves sends (its message waits, and its
// waits for locks), and a drawer that holds a lock the main thread waits for is still shown.
//
// The picture is width x height 32-bit pixels (blue, green, red, unused byte in memory order).
// Only the rectangle handed to a present changes in the window; the rest keeps what earlier
// presents showed. In full screen the picture is scaled into the letter-boxed rectangle of the
// window (GetPictureRect) and the border stays black.
//
// The SDL backend draws with an SDL renderer; the headless backend keeps the shown picture in
// memory for tests and the end-to-end runner.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace plat {

enum class PresentFilter { Nearest, Linear };

// Main thread. Opens the presenter on a window for a width x height picture, shown black.
// False without the window, when a renderer cannot be made, or when one is open already.
// Installs the hand-over's procedure: open it again after ResetMessageQueueForTests.
bool OpenPresenter(uint32_t window, int width, int height);
// Main thread. Releases the renderer; harmless when none is open.
void ClosePresenter();
// Any thread.
bool PresenterOpen();
// Main thread. How the picture is sampled when it is scaled (full screen). Nearest at open.
void SetPresentFilter(PresentFilter filter);

// Any thread. Copies the rows top up to bottom (exclusive) and the columns left up to right
// (exclusive) of the picture at pixels (rows pitch pixels apart, at least width x height of
// them) into the window and shows it; the rectangle is clamped to the picture. On the main
// thread it runs at once; from another thread it blocks until the main thread has shown it,
// or the game quits or the queue stops taking sends. True when the area was shown; false
// when nothing was (not open, an empty rectangle, quit, queue closed or refusing sends).
bool PresentPicture(const uint32_t* pixels, int pitch, const Rect& area);

// Headless backend, any thread: what the window shows. The picture (width x height pixels;
// empty while no presenter is open), the number of presents shown since the open, and the
// clamped rectangle of the last one.
std::vector<uint32_t> ShownPicture(int* width, int* height);
uint32_t ShownPresentCount();
Rect LastShownArea();

}  // namespace plat
