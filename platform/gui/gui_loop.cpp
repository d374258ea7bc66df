// The main loop and the one wait under it.
#include "platform/gui/gui_loop.h"

#include "platform/gui/gui_element.h"
#include "platform/gui/gui_end_request.h"
#include "platform/gui/gui_native.h"
#include "platform/gui/gui_script_state.h"

namespace {

// Main loops running now: a modal dialog of its own runs one inside a callback.
int g_loop_depth = 0;

// One scripted step: a queued event, else the idle function. False when neither is there.
bool script_step() {
  if (gui_script_run_queued_event()) return true;
  bool bound = false;
  gui_call_idle(&bound);
  return bound;
}

// Ends the loop as it returns, so a later loop starts afresh. A request to end stands until
// the outermost loop has ended too: the loop around a modal dialog's must end as well.
int finish_loop() {
  g_callback_closed_loop = false;
  if (--g_loop_depth == 0) {
    gui_end_request_clear();
    gui_drop_held_commands();
  }
  return 0;
}

}  // namespace

bool gui_wait_until(const std::function<bool()>& done, bool run_idle) {
  for (;;) {
    if (gui_loop_end_requested() || g_callback_closed_loop) return false;
    if (done()) return true;
    gui_run_held_commands();
    if (gui_script_active()) {
      if (!script_step()) return false;
      continue;
    }
    if (!run_idle || gui_binding(GUI_IDLE_NAME).kind != GuiCallbackKind::Idle) {
      gui_native_poll(true);
      continue;
    }
    const bool pending = gui_native_poll(false);
    if (pending || gui_loop_end_requested() || g_callback_closed_loop || done()) continue;
    bool bound = false;
    gui_call_idle(&bound);
  }
}

int gui_loop_depth() { return g_loop_depth; }

int gui_main_loop() {
  ++g_loop_depth;
  gui_wait_until([] { return !gui_any_dialog_visible(); }, true);
  return finish_loop();
}
