#include "app/shutdown.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_shutdown_requested = 0;
volatile std::sig_atomic_t g_frame_loop_installed = 0;

void app_note_signal(int signal_number) {
  if (g_frame_loop_installed) {
    g_shutdown_requested = 1;
    return;
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void app_install_signal_handlers() {
  struct sigaction action = {};
  action.sa_handler = app_note_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool app_shutdown_requested() { return g_shutdown_requested != 0; }

void app_note_frame_loop(bool installed) { g_frame_loop_installed = installed ? 1 : 0; }
