// Ctrl+C and termination signals end the program the way "Exit" does, so that recordings
// are finished instead of being cut off.
#pragma once

// Installs the handlers of SIGINT and SIGTERM: each asks the main loop to end, after which
// main releases everything as "Exit" would, closing open recordings.
void app_install_signal_handlers();
