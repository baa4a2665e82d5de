// The main thread's message queue, shared by both backends.
//
// Posted messages wait in arrival order. A send from another thread queues a request and
// blocks on it; the main thread answers requests first whenever it looks at the queue
// (GetMessage, PeekMessage), so a sender never waits behind posted input. A request record is
// shared between both sides: a sender that gives up (quit, close) leaves, and the main thread
// may still finish the call and write into the record without touching freed memory.
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/core/queue_internal.h"
#include "platform/core/sync_internal.h"
#include "platform/messages.h"
#include "platform/quit.h"
#include "platform/thread.h"

namespace plat {
namespace {

struct SendRequest {
  WindowMessage msg;
  intptr_t result = 0;
  bool taken = false;  // the main thread is running it: the sender waits for the result
  bool done = false;
};

constexpr size_t kProcedureSlots = 8;

struct Queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<WindowMessage> posted;
  std::deque<std::shared_ptr<SendRequest>> sends;
  bool closed = false;
  bool refusingSends = false;  // a game's threads are being stopped: sends answer 0 at once
};

// Under the queue's mutex: answers every queued send with 0.
void AnswerQueuedSends(Queue& q) {
  for (auto& req : q.sends) {
    req->result = 0;
    req->done = true;
  }
  q.sends.clear();
}

Queue& TheQueue() {
  static Queue q;
  return q;
}

std::array<std::atomic<WindowProcedure>, kProcedureSlots> gProcedures{};
std::atomic<uint32_t> gMainThread{0};
std::atomic<const detail::QueueBackend*> gBackend{nullptr};

WindowMessage MakeMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowMessage msg;
  msg.window = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = NowMs();
  return msg;
}

void WakeBackend() {
  if (const detail::QueueBackend* b = gBackend.load(); b && b->wake) b->wake();
}

std::atomic<WindowProcedure> gSendDispatcher{nullptr};

// Main thread: answers every waiting send. Procedures run without the queue's mutex, since
// they post, send inline and wait on other things. Once the game has quit, waiting sends are
// answered 0 without running anything.
void HandleSends() {
  Queue& q = TheQueue();
  for (;;) {
    std::shared_ptr<SendRequest> req;
    {
      std::lock_guard<std::mutex> g(q.m);
      if (q.sends.empty()) return;
      if (QuitSignalled()) {
        AnswerQueuedSends(q);
        break;
      }
      req = q.sends.front();
      q.sends.pop_front();
      req->taken = true;
    }
    const WindowProcedure dispatch = gSendDispatcher.load();
    const intptr_t result = dispatch ? dispatch(req->msg) : DispatchMessage(req->msg);
    {
      std::lock_guard<std::mutex> g(q.m);
      req->result = result;
      req->done = true;
    }
    q.cv.notify_all();
  }
  q.cv.notify_all();
}

void PollBackend() {
  if (const detail::QueueBackend* b = gBackend.load(); b && b->poll) b->poll();
}

}  // namespace

namespace detail {

void SetQueueBackend(const QueueBackend* backend) {
  gBackend.store(backend);
  TheQueue().cv.notify_all();
}

void WakeMessageQueue() {
  Queue& q = TheQueue();
  { std::lock_guard<std::mutex> g(q.m); }  // a waiter between its check and its wait sees the change
  q.cv.notify_all();
  WakeBackend();
}

bool HasPendingSends() {
  if (!IsMainThread()) return false;
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.m);
  return !q.sends.empty();
}

void AnswerPendingSends() {
  if (IsMainThread()) HandleSends();
}

void PostFromBackend(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.m);
  if (!q.closed) q.posted.push_back(MakeMessage(window, message, wParam, lParam));
}

}  // namespace detail

void SetWindowProcedure(uint32_t window, WindowProcedure proc) {
  if (window < kProcedureSlots) gProcedures[window].store(proc);
}

WindowProcedure GetWindowProcedure(uint32_t window) {
  return window < kProcedureSlots ? gProcedures[window].load() : nullptr;
}

int GetMessage(WindowMessage* out) {
  if (!out || !IsMainThread()) return -1;
  Queue& q = TheQueue();
  for (;;) {
    HandleSends();
    PollBackend();
    std::unique_lock<std::mutex> lock(q.m);
    if (q.closed || QuitSignalled()) return 0;
    if (!q.posted.empty()) {
      *out = q.posted.front();
      q.posted.pop_front();
      return 1;
    }
    if (!q.sends.empty()) continue;
    const detail::QueueBackend* backend = gBackend.load();
    if (backend && backend->wait) {
      lock.unlock();
      // Bounded so that a wake lost by the platform costs a moment, not the game.
      backend->wait(100);
    } else {
      q.cv.wait(lock, [&] {
        return q.closed || QuitSignalled() || !q.posted.empty() || !q.sends.empty() ||
               gBackend.load() != nullptr;
      });
    }
  }
}

int PeekMessage(WindowMessage* out, bool remove) {
  if (!out || !IsMainThread()) return 0;
  HandleSends();
  PollBackend();
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.m);
  if (q.posted.empty()) return 0;
  *out = q.posted.front();
  if (remove) q.posted.pop_front();
  return 1;
}

void TranslateMessage(const WindowMessage&) {}

void SetSendDispatcher(WindowProcedure dispatch) { gSendDispatcher.store(dispatch); }

intptr_t DispatchMessage(const WindowMessage& msg) {
  WindowProcedure proc = GetWindowProcedure(msg.window);
  return proc ? proc(msg) : 0;
}

bool PostMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    if (q.closed) return false;
    q.posted.push_back(MakeMessage(window, message, wParam, lParam));
  }
  q.cv.notify_all();
  WakeBackend();
  return true;
}

intptr_t SendMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Queue& q = TheQueue();
  if (IsMainThread()) {
    {
      std::lock_guard<std::mutex> g(q.m);
      if (q.closed || QuitSignalled()) return 0;
    }
    return DispatchMessage(MakeMessage(window, message, wParam, lParam));
  }
  if (!GetWindowProcedure(window)) return 0;
  auto req = std::make_shared<SendRequest>();
  req->msg = MakeMessage(window, message, wParam, lParam);
  std::unique_lock<std::mutex> lock(q.m);
  if (q.closed || q.refusingSends || QuitSignalled()) return 0;
  q.sends.push_back(req);
  lock.unlock();
  q.cv.notify_all();
  WakeBackend();
  // The main thread may be waiting for a lock rather than for messages (lock.h).
  detail::WakeAllLocks();
  lock.lock();
  // Once the main thread has taken the request it may read the sender's data, so the sender
  // waits for the result; until then quitting or closing lets it go.
  q.cv.wait(lock, [&] { return req->done || (!req->taken && (q.closed || q.refusingSends || QuitSignalled())); });
  if (req->done) return req->result;
  // Given up: a request the main thread has not taken yet is withdrawn.
  for (auto it = q.sends.begin(); it != q.sends.end(); ++it) {
    if (*it == req) {
      q.sends.erase(it);
      break;
    }
  }
  return 0;
}

void CloseMessageQueue() {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    q.closed = true;
    q.posted.clear();
    AnswerQueuedSends(q);
  }
  q.cv.notify_all();
  WakeBackend();
}

void RefuseSends(bool refuse) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    q.refusingSends = refuse;
    if (refuse) AnswerQueuedSends(q);
  }
  q.cv.notify_all();
}

void ResetMessageQueueForTests() {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    q.closed = false;
    q.refusingSends = false;
    q.posted.clear();
    q.sends.clear();
  }
  for (auto& p : gProcedures) p.store(nullptr);
  gSendDispatcher.store(nullptr);
}

void SetMainThread() { gMainThread.store(CurrentThreadId()); }

bool IsMainThread() {
  const uint32_t main = gMainThread.load();
  return main != 0 && main == CurrentThreadId();
}

}  // namespace plat
