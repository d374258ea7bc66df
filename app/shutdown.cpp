#include "app/shutdown.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_shutdown_requested = 0;

void app_note_signal(int) { g_shutdown_requested = 1; }

}  // namespace

void app_install_signal_handlers() {
  struct sigaction action = {};
  action.sa_handler = app_note_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for events returns, so the loop sees the request at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool app_shutdown_requested() { return g_shutdown_requested != 0; }
