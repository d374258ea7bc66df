// Start-up and close of the layer.
#include "platform/gui/gui_lifecycle.h"

#include "platform/gui/gui_element.h"
#include "platform/gui/gui_native.h"
#include "platform/gui/gui_script_state.h"

namespace {
// Holds the flags for registered element kinds and opens or closes the layer, leaving the native
// display unopened in scripted mode.
bool g_controls = false;
bool g_canvas = false;
}  // namespace

bool gui_controls_registered() { return g_controls; }
bool gui_canvas_registered() { return g_canvas; }

int gui_open() {
  if (gui_script_active()) return GUI_OK;
  return gui_native_open() ? GUI_OK : GUI_ERROR;
}

void gui_controls_open() { g_controls = true; }
void gl_canvas_open() { g_canvas = true; }
void gui_controls_close() { g_controls = false; }

void gui_close() {
  // Native windows are destroyed while their elements are still listed; the callbacks and flags
  // are reset after that.
  gui_native_close();
  gui_all_elements().clear();
  gui_clear_callbacks();
  g_canvas = false;
  g_controls = false;
  g_callback_closed_loop = false;
  gui_drop_held_commands();
}
