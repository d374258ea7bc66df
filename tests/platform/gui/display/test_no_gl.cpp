// A display without OpenGL: the canvas says so on standard error and draws nothing.
#include "tests/platform/gui/display/display_fixture.h"

#include <errno.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int g_repaints = 0;
int count_repaint(GuiElement*) {
  ++g_repaints;
  return GUI_CONTINUE;
}

// Starts a private X server without the GLX extension; returns its pid and display name.
pid_t start_server_without_gl(std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test killed on its time-out takes its server along
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-extension", "GLX", "-nolisten", "tcp",
           "-screen", "0", "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes the number and its newline in separate writes: read up to the newline,
  // or the server's second write fails on a closed pipe and the server exits.
  std::string number;
  char c = 0;
  pollfd ready = {fds[0], POLLIN, 0};
  for (;;) {
    if (poll(&ready, 1, int(kPatience * 1000)) <= 0) break;  // no number in time
    const ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || c != '\n') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  *display = ":" + number;
  return pid;
}

TEST(NoOpenGl, TheCanvasReportsNoPixelFormatAndDrawsNothing) {
  std::string display;
  pid_t server = start_server_without_gl(&display);
  ASSERT_GT(server, 0) << "cannot start Xvfb";

  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    // The layer runs in its own process against the server without OpenGL.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(unsigned(kPatience));  // ends it if it hangs
    close(err[0]);
    dup2(err[1], 2);
    setenv("DISPLAY", display.c_str(), 1);
    if (gui_open() != GUI_OK) _exit(2);
    gl_canvas_open();
    gui_register_callback("repaint_cb", count_repaint);
    GuiElement* canvas = gl_canvas_create("repaint_cb");
    gui_set_attribute(canvas, "BUFFER", "DOUBLE");
    GuiElement* dialog = gui_create_dialog(canvas);
    gui_set_attribute(dialog, "RASTERSIZE", "100x100");
    if (gui_show_dialog_at(dialog, 0, 0) != GUI_OK) _exit(3);
    gl_canvas_make_current(canvas);  // no effect, no crash
    gl_canvas_swap_buffers(canvas);
    gui_close();
    _exit(g_repaints == 0 ? 0 : 4);
  }
  close(err[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_EQ(text, "No appropriate pixel format\n");
}

}  // namespace
