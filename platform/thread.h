// Threads with a start gate. There is no killing: a thread that will not stop is detached and
// left to end on its own.
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

struct Thread;
struct Event;

using ThreadProc = uint32_t (*)(void* argument);

// Any thread. Starts proc(argument) on a new thread; with suspended it waits at its start gate
// until ResumeThread. Returns null when the thread cannot be made.
Thread* StartThread(ThreadProc proc, void* argument, bool suspended);
// Opens the start gate. Returns true when the thread was waiting at it (and not cancelled).
bool ResumeThread(Thread* thread);
// Ends a thread that still waits at its start gate without running its procedure (exit code
// 0). Returns true when it was waiting; false when it had been resumed already.
bool CancelThread(Thread* thread);
// The event that is set when the thread has ended (waitable with event.h). The caller's share
// keeps the event alive for as long as it holds it, also after the handle is closed; null for
// a null handle.
std::shared_ptr<Event> ThreadEndEvent(Thread* thread);
bool ThreadEnded(const Thread* thread);
// The procedure's result once ended, else 259 (still active).
uint32_t ThreadExitCode(const Thread* thread);
uint32_t ThreadId(const Thread* thread);
// Small serial number of the calling thread (never 0).
uint32_t CurrentThreadId();
// Frees the handle. A thread still running is detached: it goes on and frees its own state
// when it ends. Null is allowed.
void CloseThread(Thread* thread);

// Runs the calling thread below normal priority (low) or at normal priority. Best effort: a
// process without the right to raise a priority again stays low; false when refused.
bool SetCurrentThreadLowPriority(bool low);

// Names the calling thread for debuggers (best effort).
void SetCurrentThreadName(const char* name);

}  // namespace plat
