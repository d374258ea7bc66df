// What a shell command writes to its standard output, for tests that ask outside tools.
#pragma once

#include <signal.h>
#include <errno.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// The command runs under timeout(1) for at most `seconds` and is ended with all it started
// when that passes, or when the test process dies first: no helper outlives its test.
inline std::string command_output(const std::string& command, double seconds = 120) {
  std::string out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  const std::string limit = std::to_string(seconds);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // timeout passes it on to the command's process group
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    execlp("timeout", "timeout", "-k", "5", limit.c_str(), "sh", "-c", command.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return out;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return out;
}
