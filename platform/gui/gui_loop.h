// Inside the GUI layer: the one wait that every loop of the layer runs (the main loop, the
// list dialog, the file dialog), so that each ends in the same way.
#pragma once

#include <functional>

// Handles events until done() holds; with run_idle, calls the idle function (when one is
// bound) whenever no event is pending. Gives true once done() holds, false when it stopped
// first: an end was requested, a callback returned GUI_CLOSE, or (scripted) nothing is left
// that could ever make done() hold.
bool gui_wait_until(const std::function<bool()>& done, bool run_idle);

// Main loops running now (0 outside every loop).
int gui_loop_depth();
