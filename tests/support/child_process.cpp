/*
 * Forks, runs the piece in the child and sends its result and memory growth back as two longs
 * through a pipe. The parent polls for the child's exit until the deadline, and reads the pipe
 * only once the child has ended.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

ChildRun RunInChild(const std::function<bool()>& piece, int timeoutSeconds) {
  ChildRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  // Output still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return run;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    const long before = PeakKb();
    const bool passed = piece();
    const long growth = PeakKb() - before;
    const long report[2] = {passed ? 1 : 0, growth};
    const ssize_t written = write(pipeEnds[1], report, sizeof report);
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  // With the parent's own write end open, the read below would block if the child died without
  // reporting.
  close(pipeEnds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    return run;
  }
  long report[2] = {0, 0};
  const bool got = read(pipeEnds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(pipeEnds[0]);
  // A crash or a short report leaves finished false.
  run.finished = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.passed = run.finished && report[0] == 1;
  run.peakGrowthKb = report[1];
  return run;
}
