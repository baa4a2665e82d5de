/*
 * Runs a program without a shell and gives back its stdout and exit code: a pipe is made, a child
 * forked, the pipe read to its end, then the child waited for.
 */
#include "tests/support/run_tool.h"

#include <sys/wait.h>
#include <unistd.h>


ToolRun RunTvstool(const std::vector<std::string>& args, const std::string& program) {
  ToolRun run;
  if (program.empty()) return run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[65536];
  // Reading to the end before waitpid matters: a child that fills the pipe blocks until someone
  // reads from it.
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}
