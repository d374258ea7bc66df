#include "app/sources.h"

#include <cstdlib>

#include "app/app_data.h"
#include "app/file_choice.h"
#include "app/frame_loop.h"
#include "app/overlay_calibration.h"
#include "app/recordings.h"
#include "platform/capture/capture.h"
#include "platform/imaging/image_file.h"

namespace {

bool app_device_connected(const AppData* app) {
  return app->capture != nullptr && cap_connect(app->capture, -1) != -1;
}

void app_set_active(GuiElement* element, bool active) {
  gui_set_attribute(element, "ACTIVE", active ? "YES" : "NO");
}

void app_close_input_video(AppData* app) {
  if (app->videoin == nullptr) return;
  img_file_close(app->videoin);
  app->videoin = nullptr;
}

// The entry the user picks from a list dialog (of the first 50 names); 0 without asking
// when there is at most one, -1 when the dialog is cancelled.
template <class NameOf>
int app_pick_entry(const char* title, int count, int columns, NameOf name_of) {
  if (count <= 1) return 0;
  const char* names[50];
  if (count > 50) count = 50;
  for (int i = 0; i < count; i++) names[i] = name_of(i);
  return gui_list_dialog(1, title, count, names, 1, columns, 10, nullptr);
}

}  // namespace

void app_update_controls(AppData* app) {
  bool connected = app_device_connected(app);
  if (!connected && app->videoin == nullptr) {
    app_set_active(app->configure_button, false);
    app_set_active(app->capture_toggle, false);
    app_set_active(app->configure_item, false);
    app_set_active(app->capture_item, false);
    gui_register_callback(GUI_IDLE_NAME, nullptr);
    gui_set_attribute(app->capture_toggle, "VALUE", "OFF");
    return;
  }
  app_set_active(app->capture_toggle, true);
  app_set_active(app->capture_item, true);
  app_set_active(app->configure_button, connected);
  app_set_active(app->configure_item, connected);
  bool running = (app->capture != nullptr && cap_live(app->capture, -1) != 0) ||
                 (app->videoin != nullptr && app->frame_index != -1);
  if (running)
    gui_register_callback(GUI_IDLE_NAME, app_idle_cb);
  else
    gui_register_callback(GUI_IDLE_NAME, nullptr);
  gui_set_attribute(app->capture_toggle, "VALUE", running ? "ON" : "OFF");
}

void app_alloc_buffers(AppData* app) {
  app_overlay_forget_focal();  // another source or frame size may be another lens
  int width = 0;
  int height = 0;
  if (app->videoin != nullptr)
    img_file_read_info(app->videoin, 0, &width, &height, nullptr, nullptr);
  else if (app->capture != nullptr)
    cap_frame_size(app->capture, &width, &height);
  if (width == 0 || height == 0) {
    gui_show_message("Error!", "Invalid image size.");
    return;
  }
  std::free(app->rgb_buffer);
  // Zeroed: a first frame whose pixels cannot be read then shows black, not stale memory.
  app->rgb_buffer = static_cast<unsigned char*>(std::calloc(std::size_t(width) * height, 3));
  if (app->gray_image != nullptr) img_destroy(app->gray_image);
  if (app->work_image != nullptr) img_destroy(app->work_image);
  app->gray_image = img_create(width, height, IMG_GRAY, IMG_BYTE);
  app->work_image = app->gray_image != nullptr ? img_create_like(app->gray_image) : nullptr;
  if (app->rgb_buffer == nullptr || app->gray_image == nullptr || app->work_image == nullptr) {
    // Without all three the frame loop has nothing to work in: leave none.
    std::free(app->rgb_buffer);
    app->rgb_buffer = nullptr;
    if (app->gray_image != nullptr) img_destroy(app->gray_image);
    if (app->work_image != nullptr) img_destroy(app->work_image);
    app->gray_image = nullptr;
    app->work_image = nullptr;
  }
  app_close_written_recordings(app);
}

int app_capture_cb(GuiElement* element) {
  AppData* app = app_data_of(element);
  bool stopped = false;
  if (app->videoin != nullptr) {
    if (app->frame_index == -1) {
      app->frame_index = 0;  // a stopped video always plays again from its first frame
    } else {
      app->frame_index = -1;
      stopped = true;
    }
  } else if (app_device_connected(app)) {
    int wanted = cap_live(app->capture, -1) == 0 ? 1 : 0;
    if (cap_live(app->capture, wanted) == 0) gui_show_message("Error!", "Could not change live state!");
    stopped = wanted == 0;
  }
  if (stopped) app_close_written_recordings(app);
  app_update_controls(app);
  return GUI_CONTINUE;
}

void app_capture_device_stopped(AppData* app) {
  app_update_controls(app);  // first: the message box must not run the frame loop again
  app_close_written_recordings(app);
  gui_show_message("Error!", "The capture device stopped: it was unplugged or failed.");
}

int app_connect_cb(GuiElement* element) {
  AppData* app = app_data_of(element);
  const int index = app_pick_entry("Capture Device Selection", cap_device_count(), 40, cap_device_description);
  if (index == -1) return GUI_CONTINUE;
  if (app->capture == nullptr || cap_connect(app->capture, index) == 0) {
    gui_show_message("Error!", "Could not connect to the capture device.");
    app_update_controls(app);
    return GUI_CONTINUE;
  }
  app_close_input_video(app);
  app_alloc_buffers(app);
  return app_capture_cb(element);
}

int app_configure_cb(GuiElement* element) {
  AppData* app = app_data_of(element);
  const int index = app_pick_entry("Configuration Dialog Selection", cap_dialog_count(app->capture), 20,
                                   [app](int i) { return cap_dialog_name(app->capture, i); });
  if (index == -1) return GUI_CONTINUE;
  int was_live = cap_live(app->capture, -1);
  if (was_live != 0) cap_live(app->capture, 0);
  // The frame loop has nothing to take from the stopped device while its dialog is open.
  app_update_controls(app);
  void* parent = const_cast<char*>(gui_get_attribute(gui_get_handle("app_dialog"), "WID"));
  if (cap_show_dialog(app->capture, index, parent) == 0) {
    gui_show_message("Error!", "Could not set configuration.");
    app_update_controls(app);
    return GUI_CONTINUE;
  }
  app_alloc_buffers(app);
  // A device unplugged while its dialog was open cannot start again: say so, as for any start
  // that fails, rather than leave a frozen picture.
  if (was_live != 0 && cap_live(app->capture, 1) == 0) gui_show_message("Error!", "Could not change live state!");
  app_update_controls(app);
  return GUI_CONTINUE;
}

int app_open_cb(GuiElement* element) {
  AppData* app = app_data_of(element);
  char videoin_filename[GUI_PATH_SIZE];
  app_close_input_video(app);
  int chosen = app_choose_file(videoin_filename);
  if (chosen == GUI_CANCEL) {
    app_update_controls(app);
    return GUI_CONTINUE;
  }
  int error = 0;
  if (chosen != APP_FILE_TOO_LONG) app->videoin = img_file_open(videoin_filename, &error);
  if (app->videoin == nullptr) {
    gui_show_message("Error", "Error reading video file.");
    app_update_controls(app);
    return GUI_CONTINUE;
  }
  img_file_get_info(app->videoin, nullptr, nullptr, &app->frame_count);
  app->frame_index = -1;
  if (app->capture != nullptr) cap_disconnect(app->capture);
  app_alloc_buffers(app);
  return app_capture_cb(element);
}

void app_release(AppData* app) {
  if (app->right_video != nullptr) img_file_close(app->right_video);
  if (app->left_video != nullptr) img_file_close(app->left_video);
  if (app->videoin != nullptr) img_file_close(app->videoin);
  if (app->capture != nullptr) cap_destroy(app->capture);
  if (app->gray_image != nullptr) img_destroy(app->gray_image);
  if (app->work_image != nullptr) img_destroy(app->work_image);
  std::free(app->rgb_buffer);
  // Nothing may reach the freed record through the attributes that carried it.
  gui_set_attribute(gui_get_handle("app_dialog"), "APP_DATA", nullptr);
  gui_set_global("APP_DATA", nullptr);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  std::free(app);
}

int app_exit_cb(GuiElement* element) {
  app_release(app_data_of(element));
  return GUI_CLOSE;
}
