// Inside the GUI layer: the request to end every loop (gui_request_loop_end), raised by a
// termination signal or by a window's close box while one of its callbacks is still running.
// It stands until the outermost main loop has ended.
#pragma once

// Whether an end was requested and the outermost main loop has not yet ended since: every
// dialog then closes, or returns at once, as cancelled.
bool gui_loop_end_requested();
// The outermost main loop has ended: the next loop starts afresh.
void gui_end_request_clear();

// The read end of a pipe that every request (and gui_wake_loop) writes to, so that a loop
// waiting for events wakes up; made at the first call, -1 when no pipe can be made.
int gui_wake_pipe_open();
// Wakes a loop that waits for events; async-signal-safe.
void gui_wake_loop();
