// The main thread's message queue: the engine's window messages (input, close, paint, focus
// and the engine's own user messages) with posting from any thread and sending that blocks
// until the main thread has handled the message.
//
// Window messages are delivered to a window's procedure, set by the engine. A sent message is
// handled inside the main thread's GetMessage/PeekMessage (like a posted one, but the sender
// waits for the procedure's result); a send from the main thread runs the procedure inline. A
// send that is still waiting when the game quits or the queue closes returns 0.
#pragma once

#include <cstdint>

namespace plat {

// Window ids: the main game window, the full-screen backdrop, the control bar.
enum WindowId : uint32_t { kNoWindow = 0, kMainWindow = 1, kBackdropWindow = 2, kControlBarWindow = 3 };

struct WindowMessage {
  uint32_t window = kNoWindow;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;  // NowMs() when queued
};

// A window procedure: returns the message's result (the value a sender receives).
using WindowProcedure = intptr_t (*)(const WindowMessage& msg);

// Main thread. Installs the procedure that handles a window's messages (null: none).
void SetWindowProcedure(uint32_t window, WindowProcedure proc);
WindowProcedure GetWindowProcedure(uint32_t window);

// Main thread. Blocks until a posted message is available (handling sent messages and
// platform events meanwhile). Returns 1 with a message, 0 when the queue was closed (quit),
// -1 on failure.
int GetMessage(WindowMessage* out);
// Main thread, never blocks: 1 with a message (removed when remove is true), else 0.
int PeekMessage(WindowMessage* out, bool remove);
// Main thread: turns key-down messages into character messages where the platform gives one
// (no-op where it does not).
void TranslateMessage(const WindowMessage& msg);
// Main thread: calls the target window's procedure; 0 when it has none.
intptr_t DispatchMessage(const WindowMessage& msg);

// Any thread, never blocks. False when the queue is closed.
bool PostMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Any thread. Blocks until the main thread has handled it; 0 when the game quits, the queue
// closes or there is no procedure.
intptr_t SendMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Main thread: answers every pending send with 0 and refuses further posts and sends.
void CloseMessageQueue();
// Tests: reopens the queue and forgets every message and procedure.
void ResetMessageQueueForTests();
// Marks the calling thread as the main thread (start-up; tests).
void SetMainThread();
bool IsMainThread();

}  // namespace plat
