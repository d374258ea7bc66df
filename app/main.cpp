#include <csignal>

#include "app/app_data.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/sources.h"
#include "core/frame.h"
#include "icons/icon_lib.h"
#include "platform/gui/gui.h"
#include "platform/imaging/image_file.h"

int main() {
  app_install_signal_handlers();
  // A file size limit then fails the write that passes it, which the recordings and
  // snapshots report, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  gui_open();
  gui_controls_open();
  gl_canvas_open();
  icon_lib_create_all();
  img_register_avi_format();
  app_create_dialog();
  gui_main_loop();
  // The loop may also end with no dialog left visible; "Exit" has not run then.
  AppData* app = app_data_global();
  if (app != nullptr) app_release(app);
  gui_controls_close();
  gui_close();
  free_tracking_state();
  free_candidates();
  return 0;
}
