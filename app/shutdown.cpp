/*
 * Turns SIGINT and SIGTERM into a request to leave the main loop; the handler does nothing else.
 */
#include "app/shutdown.h"

#include <csignal>

#include "platform/gui/gui.h"

namespace {

void app_note_signal(int) { gui_request_loop_end(); }

}  // namespace

void app_install_signal_handlers() {
  struct sigaction action = {};
  action.sa_handler = app_note_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
