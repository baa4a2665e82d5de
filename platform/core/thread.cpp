#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/event.h"

namespace plat {

namespace {
std::atomic<uint32_t> gNextThreadId{1};
thread_local uint32_t tThreadId = 0;
}  // namespace

uint32_t CurrentThreadId() {
  if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1);
  return tThreadId;
}

// Shared by the handle and the running thread, so a detached thread can finish safely after
// its handle was closed.
struct ThreadState {
  enum Gate : int { Waiting, Resumed, Cancelled };
  ThreadProc proc = nullptr;
  void* argument = nullptr;
  Event* gate = nullptr;
  // Shared with every waiter that asked for it, so that a wait may outlive the handle.
  std::shared_ptr<Event> ended;
  std::atomic<int> gateState{Waiting};
  std::atomic<uint32_t> id{0};
  std::atomic<uint32_t> exitCode{259};
  std::atomic<bool> done{false};
  ~ThreadState() { DestroyEvent(gate); }
};

struct Thread {
  std::shared_ptr<ThreadState> state;
  std::thread thread;
};

Thread* StartThread(ThreadProc proc, void* argument, bool suspended) {
  auto state = std::make_shared<ThreadState>();
  state->proc = proc;
  state->argument = argument;
  state->gate = CreateEvent(!suspended);
  state->ended = std::shared_ptr<Event>(CreateEvent(false), DestroyEvent);
  if (!suspended) state->gateState.store(ThreadState::Resumed);
  auto* t = new Thread;
  t->state = state;
  try {
    t->thread = std::thread([state] {
      state->id.store(CurrentThreadId());
      WaitForEvent(state->gate, kInfinite, /*endOnQuit=*/false);
      const bool run = state->gateState.load() != ThreadState::Cancelled;
      const uint32_t code = run ? state->proc(state->argument) : 0;
      state->exitCode.store(code);
      state->done.store(true);
      SetEvent(state->ended.get());
    });
  } catch (...) {
    delete t;
    return nullptr;
  }
  return t;
}

namespace {
// Opens the gate once, as resumed or as cancelled; false when it was open already.
bool OpenGate(Thread* thread, int how) {
  if (!thread) return false;
  int waiting = ThreadState::Waiting;
  if (!thread->state->gateState.compare_exchange_strong(waiting, how)) return false;
  SetEvent(thread->state->gate);
  return true;
}
}  // namespace

bool ResumeThread(Thread* thread) { return OpenGate(thread, ThreadState::Resumed); }

bool CancelThread(Thread* thread) { return OpenGate(thread, ThreadState::Cancelled); }

std::shared_ptr<Event> ThreadEndEvent(Thread* thread) { return thread ? thread->state->ended : nullptr; }

bool ThreadEnded(const Thread* thread) { return thread && thread->state->done.load(); }

uint32_t ThreadExitCode(const Thread* thread) { return thread ? thread->state->exitCode.load() : 0; }

uint32_t ThreadId(const Thread* thread) {
  if (!thread) return 0;
  // The id is known once the thread has begun; a handle asked at once waits briefly.
  uint32_t id;
  while ((id = thread->state->id.load()) == 0) std::this_thread::yield();
  return id;
}

void CloseThread(Thread* thread) {
  if (!thread) return;
  if (thread->thread.joinable()) {
    if (thread->state->done.load()) {
      thread->thread.join();
    } else {
      thread->thread.detach();
    }
  }
  delete thread;
}

bool SetCurrentThreadLowPriority(bool low) {
  // A Linux thread has a nice value of its own; 5 is a step below the others.
  const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, tid, low ? 5 : 0) == 0;
}

void SetCurrentThreadName(const char* name) {
  char shortName[16] = {};
  for (int i = 0; i < 15 && name && name[i]; ++i) shortName[i] = name[i];
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace plat
