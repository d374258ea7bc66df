// The end request and the pipe that wakes a waiting loop; both safe to raise from a signal
// handler.
#include "platform/gui/gui_end_request.h"

#include "platform/gui/gui.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

// Written from signal handlers; read and cleared only by the loops.
volatile std::sig_atomic_t g_end_requested = 0;
int g_wake_pipe[2] = {-1, -1};

}  // namespace

bool gui_loop_end_requested() { return g_end_requested != 0; }

void gui_end_request_clear() { g_end_requested = 0; }

void gui_request_loop_end() {
  g_end_requested = 1;
  gui_wake_loop();
}

int gui_wake_pipe_open() {
  if (g_wake_pipe[0] >= 0) return g_wake_pipe[0];
  if (pipe(g_wake_pipe) != 0) return -1;
  for (int fd : g_wake_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return g_wake_pipe[0];
}

void gui_wake_loop() {
  if (g_wake_pipe[1] < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake-up; nothing else can fail here that matters.
  if (write(g_wake_pipe[1], &byte, 1) < 0) return;
}
