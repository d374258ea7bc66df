// Ctrl+C and termination signals end the program the way "Exit" does, so that recordings
// are finished instead of being cut off.
#pragma once

// Installs the handlers of SIGINT and SIGTERM; they only note the request.
void app_install_signal_handlers();
// True once a termination signal has arrived.
bool app_shutdown_requested();
