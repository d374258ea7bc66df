/*
 * Builds the main window from a toolbar, two canvases, a status line and a menu, and holds the
 * handlers of the switches and sliders. The record is allocated first, because the toolbar and
 * menu builders store in it the controls that are changed later. Elements carry callback names,
 * and gui_register_callback ties each name to a function, so a toolbar button and a menu item with
 * the same name share one handler. The switch and slider handlers only write to the record; the
 * idle function passes those values to process_frame with the next frame it takes.
 */
#include "app/main_window.h"

#include <cstdlib>

#include "app/app_data.h"
#include "app/recordings.h"
#include "app/sources.h"
#include "app/views.h"

namespace {

// Keeps a switch at exactly 0 or 1: 0 becomes 1, and any other value becomes 0. The status line
// prints each switch as a single digit.
void app_flip(int* flag) { *flag = *flag == 0 ? 1 : 0; }

// The views differ only in the name of their repaint callback; resizing goes to one handler for
// both. The names are given here as text, and app_create_dialog registers the functions behind
// them afterwards.
GuiElement* app_create_view(const char* repaint_cb) {
  GuiElement* canvas = gl_canvas_create(repaint_cb);
  gui_set_attribute(canvas, "BORDER", "NO");
  gui_set_attribute(canvas, "BUFFER", "DOUBLE");
  gui_set_attribute(canvas, "RESIZE_CB", "app_resize_cb");
  return canvas;
}

// A picture button of the toolbar; one given an inactive picture starts inactive.
GuiElement* app_tool_picture(GuiElement* button, const char* tip, const char* image,
                             const char* inactive_image = nullptr) {
  gui_set_attribute(button, "TIP", tip);
  gui_set_attribute(button, "IMAGE", image);
  if (inactive_image) {
    gui_set_attribute(button, "IMINACTIVE", inactive_image);
    gui_set_attribute(button, "ACTIVE", "NO");
  }
  return button;
}

}  // namespace

// Needs the record already allocated, since it stores the configure button and the capture toggle
// there. The toolbar is returned unattached, for the caller to place in the layout.
GuiElement* app_create_toolbar(AppData* app) {
  GuiElement* open_button = app_tool_picture(gui_create_button("", "app_open_cb"),
                                             "Opens an input video file.", "icon_lib_open");
  gui_register_callback("app_open_cb", app_open_cb);

  GuiElement* connect_button = app_tool_picture(gui_create_button("", "app_connect_cb"),
                                                "Connects to a capture device.", "icon_lib_connect");
  gui_register_callback("app_connect_cb", app_connect_cb);

  // Configuring and capturing need a device, so both start inactive.
  app->configure_button = app_tool_picture(gui_create_button("", "app_configure_cb"),
                                           "Connects to a capture device.", "icon_lib_configure",
                                           "icon_lib_configure_inactive");
  gui_register_callback("app_configure_cb", app_configure_cb);

  // The menu item kept in capture_item names the same callback, so app_capture_cb can be reached
  // from two elements, and both have to follow the state of the source.
  app->capture_toggle = app_tool_picture(gui_create_toggle("", "app_capture_cb"),
                                         "Connects to a capture device.", "icon_lib_capture",
                                         "icon_lib_capture_inactive");
  gui_register_callback("app_capture_cb", app_capture_cb);

  // Neither slider is given a starting position here; value1 and value2 stay at the record's
  // initial 0.0 until the first move is reported.
  GuiElement* slider1 = gui_create_valuator("HORIZONTAL");
  gui_set_attribute(slider1, "MOUSEMOVE_CB", "user_val1_cb");
  GuiElement* slider2 = gui_create_valuator("HORIZONTAL");
  gui_set_attribute(slider2, "MOUSEMOVE_CB", "user_val2_cb");
  gui_register_callback("user_val1_cb", user_val1_cb);
  gui_register_callback("user_val2_cb", user_val2_cb);

  // Plain buttons show no on or off state; the status line does, in the order user1, user2, user3.
  // With only user1 and user3 switched on it reads "flags:101".
  GuiElement* user1 = gui_create_button("user1", "user1_cb");
  GuiElement* user2 = gui_create_button("user2", "user2_cb");
  GuiElement* user3 = gui_create_button("user3", "user3_cb");
  GuiElement* toolbar =
      gui_create_hbox(open_button, connect_button, app->configure_button, app->capture_toggle,
                      gui_create_fill(), user1, user2, user3, slider1, slider2, nullptr);
  gui_set_attribute(toolbar, "ALIGNMENT", "ACENTER");
  gui_set_attribute(toolbar, "MARGIN", "2x2");

  gui_register_callback("user1_cb", user1_cb);
  gui_register_callback("user2_cb", user2_cb);
  gui_register_callback("user3_cb", user3_cb);
  return toolbar;
}

// Registers only the names that the toolbar does not use. The open, connect, configure, capture
// and user items rely on app_create_toolbar for their registration, so both builders have to run.
void app_create_menu(AppData* app) {
  GuiElement* file_menu = gui_create_menu(
      gui_create_menu_item("Save Left Video...", "app_leftvideo_cb"),
      gui_create_menu_item("Save Right Video...", "app_rightvideo_cb"), gui_create_separator(),
      gui_create_menu_item("Save Left Image...", "app_leftimage_cb"),
      gui_create_menu_item("Save Right Image...", "app_rightimage_cb"), gui_create_separator(),
      gui_create_menu_item("Exit", "app_exit_cb"), nullptr);
  app->configure_item = gui_create_menu_item("Configure Device...", "app_configure_cb");
  app->capture_item = gui_create_menu_item("Start/Stop", "app_capture_cb");
  GuiElement* capture_menu = gui_create_menu(
      gui_create_menu_item("Open Input Video File...", "app_open_cb"), gui_create_separator(),
      gui_create_menu_item("Connect Input Device...", "app_connect_cb"), app->configure_item,
      gui_create_separator(), app->capture_item, nullptr);
  GuiElement* process_menu = gui_create_menu(gui_create_menu_item("user1", "user1_cb"),
                                             gui_create_menu_item("user2", "user2_cb"),
                                             gui_create_menu_item("user3", "user3_cb"), nullptr);
  GuiElement* help_menu = gui_create_menu(gui_create_menu_item("About...", "app_about_cb"), nullptr);
  GuiElement* menu = gui_create_menu(gui_create_submenu("File", file_menu),
                                     gui_create_submenu("Capture", capture_menu),
                                     gui_create_submenu("Process", process_menu),
                                     gui_create_submenu("Help", help_menu), nullptr);

  // Inactive from the start even when a capture object exists, matching the two toolbar controls.
  gui_set_attribute(app->configure_item, "ACTIVE", "NO");
  gui_set_attribute(app->capture_item, "ACTIVE", "NO");
  // The dialog finds its menu by this name: the MENU attribute set in app_create_dialog must hold
  // the same text.
  gui_set_handle("app_menu", menu);

  gui_register_callback("app_exit_cb", app_exit_cb);
  gui_register_callback("app_about_cb", app_about_cb);
  gui_register_callback("app_leftvideo_cb", app_leftvideo_cb);
  gui_register_callback("app_rightvideo_cb", app_rightvideo_cb);
  gui_register_callback("app_leftimage_cb", app_leftimage_cb);
  gui_register_callback("app_rightimage_cb", app_rightimage_cb);
}

int app_create_dialog() {
  // The zero fill is the starting state: a null gray_image makes app_idle_cb return at once, and
  // the switches are off. No constructor runs, so a new field has to be valid as zero bytes.
  AppData* app = static_cast<AppData*>(std::calloc(1, sizeof(AppData)));
  if (app == nullptr) return 1;  // no record, no window: the main loop ends at once

  // A null capture object is not fatal: the window is still built, and app_idle_cb tests the
  // pointer before using it.
  app->capture = cap_create();
  if (app->capture == nullptr) gui_show_message("Error!", "No Capture Device available!");

  GuiElement* toolbar = app_create_toolbar(app);
  app->left_canvas = app_create_view("app_left_repaint_cb");
  app->right_canvas = app_create_view("app_right_repaint_cb");
  gui_register_callback("app_resize_cb", app_resize_cb);
  gui_register_callback("app_left_repaint_cb", app_left_repaint_cb);
  gui_register_callback("app_right_repaint_cb", app_right_repaint_cb);

  app->status_label = gui_create_label("status");
  // The label starts with one short word; expanding gives it the width of the row for the longer
  // text app_status_tick writes.
  gui_set_attribute(app->status_label, "EXPAND", "HORIZONTAL");
  gui_set_attribute(app->status_label, "FONT", "COURIER_NORMAL_10");

  GuiElement* status_box =
      gui_create_hbox(gui_create_frame(gui_create_hbox(app->status_label, nullptr)), nullptr);
  gui_set_attributes(status_box, "MARGIN=5x5");
  GuiElement* canvas_box = gui_create_hbox(app->left_canvas, app->right_canvas, nullptr);
  gui_set_attributes(canvas_box, "GAP=5");
  GuiElement* layout = gui_create_vbox(toolbar, canvas_box, status_box, nullptr);

  app_create_menu(app);

  GuiElement* dialog = gui_create_dialog(layout);
  gui_set_attribute(dialog, "MENU", "app_menu");
  // Closing the window runs the same handler as the "Exit" item, registered in app_create_menu.
  gui_set_attribute(dialog, "CLOSE_CB", "app_exit_cb");
  gui_set_attribute(dialog, "TITLE", "Talmora");
  gui_set_attribute(dialog, "RASTERSIZE", "648x313");
  gui_set_attribute(dialog, "SHRINK", "YES");
  gui_set_handle("app_dialog", dialog);

  // Both routes to the record are set before the window is shown, so a callback raised while
  // showing it already finds the record.
  gui_set_attribute(dialog, "APP_DATA", app_data_value(app));
  gui_set_global("APP_DATA", app_data_value(app));
  return gui_show_dialog_at(dialog, -1, -1);
}

int user1_cb(GuiElement* element) {
  app_flip(&app_data_of(element)->flags.process);
  return GUI_CONTINUE;
}

int user2_cb(GuiElement* element) {
  app_flip(&app_data_of(element)->flags.track);
  return GUI_CONTINUE;
}

int user3_cb(GuiElement* element) {
  app_flip(&app_data_of(element)->flags.use_kalman);
  return GUI_CONTINUE;
}

// Stores the position as reported, without scaling or limits; it reaches process_frame unchanged.
int user_val1_cb(GuiElement* slider, double value) {
  app_data_of(slider)->value1 = value;
  return GUI_CONTINUE;
}

int user_val2_cb(GuiElement* slider, double value) {
  app_data_of(slider)->value2 = value;
  return GUI_CONTINUE;
}

int app_about_cb(GuiElement*) { return GUI_CONTINUE; }
