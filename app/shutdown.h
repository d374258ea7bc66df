// Ctrl+C and termination signals end the program the way "Exit" does, so that recordings
// are finished instead of being cut off.
#pragma once

// Installs the handlers of SIGINT and SIGTERM. While the frame loop runs they only note the
// request, which the frame loop answers like "Exit"; while it does not run no recording has
// frames and the main loop would not see the note, so the signal ends the process as usual.
void app_install_signal_handlers();
// True once a termination signal has arrived while the frame loop ran.
bool app_shutdown_requested();
// Told by the control update whenever it installs or removes the frame loop.
void app_note_frame_loop(bool installed);
