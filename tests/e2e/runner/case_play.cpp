#include "tests/e2e/runner/case_play.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/input_events.h"
#include "foundation/locks.h"
#include "foundation/startup.h"
#include "platform/backend.h"
#include "platform/event.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/present.h"
#include "platform/text_convert.h"
#include "platform/window.h"
#include "tests/support/image_fixtures.h"

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a button or key stays down in a click or key press: long enough for the game to
// see it held, short against the input handlers' own pauses.
constexpr auto kHold = std::chrono::milliseconds(50);
// How often the driver looks at the game.
constexpr auto kPoll = std::chrono::milliseconds(5);
// A scene that keeps presenting (an animation) never sits still: after this many settle times
// in one wait the frame is taken anyway.
constexpr uint32_t kAnimatedSettles = 5;

// What the game's input waits look like now: the waits blocked on an input event of the
// current bank, and how many such waits ever began (a change means a new wait).
struct InputWaits {
  int now = 0;
  uint64_t begun = 0;
};

InputWaits SampleInputWaits() {
  InputWaits s;
  const int bank = CurrentInputBank() - 1;
  for (int i = 0; i < kInputBankSize; ++i) {
    const plat::EventWaiters w = plat::GetEventWaiters(InputEventBanks[bank][i].load());
    s.now += w.now;
    s.begun += w.begun;
  }
  return s;
}

class DriverLog {
 public:
  explicit DriverLog(const fs::path& path) : file_(std::fopen(path.c_str(), "w")) {}
  ~DriverLog() {
    if (file_) std::fclose(file_);
  }
  // Every line is flushed at once: a hang or a crash kills the process with the log as far as
  // it got, and the runner quotes its last line.
  void Line(uint32_t ms, const std::string& what) {
    if (!file_) return;
    std::fprintf(file_, "%u %s\n", ms, what.c_str());
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
};

class Driver {
 public:
  Driver(const GameCase& c, const fs::path& frames, DriverLog& log)
      : case_(c), frames_(frames), log_(log), start_(SteadyClock::now()) {}

  std::atomic<bool> ended{false};

  uint32_t Elapsed() const {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start_).count());
  }

  // The player's part, until the game has ended: frames at their moments, events in order
  // (timed ones at their time; the others once the game waits for input), and a frame at
  // each new wait for input.
  //
  // The game counts as waiting once a wait on an input event has been blocked for the settle
  // time with no other input wait begun and nothing presented meanwhile; the next event then
  // comes its delay later. A wait that ends before that takes the delivery with it: the event
  // waits for the next one.
  void Run() {
    std::vector<bool> taken(case_.moments.size(), false);
    size_t next = 0;
    int waits = 0;
    std::optional<uint64_t> begunAtLastWait;
    InputWaits last = SampleInputWaits();
    uint32_t presents = plat::ShownPresentCount();
    uint32_t waitChangedAt = 0, presentChangedAt = 0;
    bool waitHandled = false;
    bool deliveryDue = false;  // an event waits for deliverAt
    uint32_t deliverAt = 0;
    const uint32_t settle = case_.settleMs;

    while (!ended.load()) {
      uint32_t t = Elapsed();
      for (size_t i = 0; i < case_.moments.size(); ++i) {
        if (!taken[i] && t >= case_.moments[i].ms) {
          taken[i] = true;
          Capture(case_.moments[i].name);
        }
      }
      const bool more = next < case_.events.size();
      if (more && case_.events[next].when == InputEvent::When::At && t >= case_.events[next].ms) {
        Deliver(case_.events[next++]);
        waitChangedAt = presentChangedAt = Elapsed();
        waitHandled = false;
        deliveryDue = false;
        continue;
      }

      const InputWaits s = SampleInputWaits();
      const uint32_t p = plat::ShownPresentCount();
      if (s.begun != last.begun || s.now == 0) {
        waitChangedAt = t;
        waitHandled = false;
        deliveryDue = false;
      }
      if (p != presents) presentChangedAt = t;
      last = s;
      presents = p;

      const bool still = t - presentChangedAt >= settle || t - waitChangedAt >= settle * kAnimatedSettles;
      if (s.now > 0 && !waitHandled && t - waitChangedAt >= settle && still) {
        waitHandled = true;
        if (begunAtLastWait != s.begun) {
          begunAtLastWait = s.begun;
          ++waits;
          log_.Line(t, "wait " + std::to_string(waits));
          Capture("wait-" + std::to_string(waits));
        }
        if (more && case_.events[next].when == InputEvent::When::OnWait) {
          deliveryDue = true;
          deliverAt = t + case_.events[next].ms;
        }
      }
      if (deliveryDue && t >= deliverAt) {
        deliveryDue = false;
        Deliver(case_.events[next++]);
        waitChangedAt = presentChangedAt = Elapsed();
        waitHandled = false;
        continue;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }

 private:
  void Capture(const std::string& name) {
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = plat::ShownPicture(&width, &height);
    if (shown.empty() || width <= 0 || height <= 0) {
      log_.Line(Elapsed(), "frame " + name + " nothing shown");
      return;
    }
    PngSpec spec;
    spec.width = static_cast<uint32_t>(width);
    spec.height = static_cast<uint32_t>(height);
    spec.colourType = 2;
    spec.samples.reserve(shown.size() * 3);
    for (uint32_t v : shown) spec.samples.insert(spec.samples.end(), {uint16_t((v >> 16) & 0xFF),
                                                                      uint16_t((v >> 8) & 0xFF), uint16_t(v & 0xFF)});
    const Bytes png = MakePng(spec);
    std::ofstream(frames_ / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    log_.Line(Elapsed(), "frame " + name);
  }

  void PressAndRelease(uint32_t down, uintptr_t downFlags, uint32_t up, intptr_t lParam, intptr_t upLParam) {
    plat::InjectInput(plat::kMainWindow, down, downFlags, lParam);
    std::this_thread::sleep_for(kHold);
    plat::InjectInput(plat::kMainWindow, up, down == plat::kMsgKeyDown ? downFlags : 0, upLParam);
  }

  void Deliver(const InputEvent& e) {
    const intptr_t point = plat::PackPoint(e.x, e.y);
    switch (e.kind) {
      case InputEvent::Kind::Click:
        PressAndRelease(plat::kMsgLButtonDown, plat::kMouseLeft, plat::kMsgLButtonUp, point, point);
        break;
      case InputEvent::Kind::RightClick:
        PressAndRelease(plat::kMsgRButtonDown, plat::kMouseRight, plat::kMsgRButtonUp, point, point);
        break;
      case InputEvent::Kind::Move:
        plat::InjectInput(plat::kMainWindow, plat::kMsgMouseMove, 0, point);
        break;
      case InputEvent::Kind::Key:
        PressAndRelease(plat::kMsgKeyDown, e.key, plat::kMsgKeyUp, 1,
                        1 | plat::kKeyWasDown | plat::kKeyReleased);
        break;
      case InputEvent::Kind::Wheel: {
        // Wheel messages carry the notches in the high word and the pointer in screen pixels.
        const auto delta = static_cast<int16_t>(e.notches * plat::kWheelNotch);
        int x = 0, y = 0;
        plat::GetCursorPos(&x, &y);
        plat::InjectInput(plat::kMainWindow, plat::kMsgMouseWheel,
                          static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16, plat::PackPoint(x, y));
        break;
      }
      case InputEvent::Kind::Close:
        plat::PostMessage(plat::kMainWindow, plat::kMsgClose, 0, 0);
        break;
    }
    log_.Line(Elapsed(), "event " + std::to_string(e.line) + " delivered");
  }

  const GameCase& case_;
  fs::path frames_;
  DriverLog& log_;
  SteadyClock::time_point start_;
};

}  // namespace

PlayOutcome RunSupervised(const std::function<int()>& body, uint32_t limitMs) {
  PlayOutcome outcome;
  std::fflush(nullptr);
  const auto start = SteadyClock::now();
  const pid_t child = ::fork();
  if (child < 0) return outcome;
  if (child == 0) {
    // The game goes with the runner, also when a test's hang guard ends the runner.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::exit(body());
  }
  const auto deadline = start + std::chrono::milliseconds(limitMs);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    outcome.end = PlayOutcome::End::Hung;
  } else if (done == child && WIFEXITED(status)) {
    outcome.end = PlayOutcome::End::Exited;
    outcome.exitCode = WEXITSTATUS(status);
  } else if (done == child && WIFSIGNALED(status)) {
    outcome.end = PlayOutcome::End::Crashed;
    outcome.signal = WTERMSIG(status);
  }
  outcome.elapsedMs = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
  return outcome;
}

int PlayGame(const GameCase& c, const PlayFolders& folders) {
  // The game's own folders in place of the user's, so that a case never sees another's
  // instance lock or save folder.
  ::setenv("TVS_PLATFORM", "headless", 1);
  ::setenv("XDG_RUNTIME_DIR", folders.runtime.c_str(), 1);
  ::setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
  ::setenv("HOME", folders.home.c_str(), 1);
  fs::current_path(folders.game);
  plat::ForceBackend(plat::BackendKind::Headless);
  plat::SetMainThread();

  DriverLog log(folders.log);
  Driver driver(c, folders.frames, log);
  std::thread player([&driver] { driver.Run(); });
  const int exitCode = WinMain();
  driver.ended.store(true);
  player.join();
  for (const plat::ShownBox& box : plat::ShownBoxes()) {
    log.Line(driver.Elapsed(), "box " + plat::SjisToUtf8(box.caption) + ": " + plat::SjisToUtf8(box.text));
  }
  log.Line(driver.Elapsed(), "exit " + std::to_string(exitCode));
  // As the game program does: a thread that would not stop was left running, so the process
  // ends without running static destructors under it.
  if (CountAbandonedThreads() > 0) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
