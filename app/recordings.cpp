/*
 * Records the colour and processed frames to video files and saves single snapshots. A recording
 * is a pair of AppData fields: the file, null while none is open, and a written flag that turns 1
 * with the first stored frame. The toggle opens the file, the frame hooks append to it, and a
 * manual stop, a failed write or a source change ends it through finish_video, which resets both
 * fields. Snapshots do not touch that pair: their file is opened, written and closed within one
 * call.
 */
#include "app/recordings.h"

#include "app/app_data.h"
#include "app/file_choice.h"

namespace {

// Another recording or a snapshot onto the file an open recording writes is refused, so
// that the recording is never cut; true when it was, with the message shown.
bool refuse_recorded_file(int chosen, const char* filename, const char* message) {
  // A path that was too long is not looked up here; false lets the caller go on, and its file
  // pointer, still null, brings up its general creation error.
  if (chosen == APP_FILE_TOO_LONG || !img_file_in_use(filename)) return false;
  gui_show_message("Error", message);
  return true;
}

// Closes the recording; a close that fails is reported as a failed frame is, once.
void finish_video(ImageFile** video, int* written, bool failure_shown) {
  const int error = img_file_close(*video);
  // After a failed write the caller has already shown this text, so failure_shown keeps a close
  // that fails as well from showing it twice.
  if (error != IMG_ERR_NONE && !failure_shown) gui_show_message("Error", "Error writing video frame.");
  gui_show_message("Message", "Video file closed.");
  *video = nullptr;
  *written = 0;
}

}  // namespace

int app_leftvideo_cb(GuiElement* item) {
  AppData* app = app_data_of(item);
  // Passes the fields' addresses, because the toggle both sets and clears them.
  return app_toggle_video(&app->left_video, &app->left_video_written);
}

int app_rightvideo_cb(GuiElement* item) {
  AppData* app = app_data_of(item);
  return app_toggle_video(&app->right_video, &app->right_video_written);
}

int app_leftimage_cb(GuiElement* item) {
  AppData* app = app_data_of(item);
  // With no frame buffers both arguments are null, and app_save_image answers that with its own
  // message.
  app_save_image(app->gray_image, app->rgb_buffer);
  return GUI_CONTINUE;
}

int app_rightimage_cb(GuiElement* item) {
  AppData* app = app_data_of(item);
  app_save_image(app->gray_image, nullptr);
  return GUI_CONTINUE;
}

int app_toggle_video(ImageFile** video, int* written) {
  if (*video != nullptr) {
    app_close_video(video, written);
    return GUI_CONTINUE;
  }
  char filename[GUI_PATH_SIZE];
  int chosen = app_choose_file(filename);
  if (chosen == GUI_CANCEL) return GUI_CONTINUE;
  const char* formats[3] = {"TIFF", "GIF", "AVI"};
  // The result is an index into formats, so 2 creates an "AVI"; -1 means the dialog was cancelled,
  // and nothing has been created by then.
  int format = gui_list_dialog(1, "Format Selection", 3, formats, 1, 20, 10, nullptr);
  if (format == -1) return GUI_CONTINUE;
  // Has to come before the create call, which would otherwise open a file that the other recording
  // is still writing.
  if (refuse_recorded_file(chosen, filename, "Error creating video file: a recording writes to this file."))
    return GUI_CONTINUE;
  int error = 0;
  // A path that was too long leaves *video null, so the next line reports it just like a failed
  // create. The written flag needs no reset, as finish_video zeroes it at each close.
  if (chosen != APP_FILE_TOO_LONG) *video = img_file_create(filename, formats[format], &error);
  if (*video == nullptr) gui_show_message("Error", "Error creating video file.");
  return GUI_CONTINUE;
}

void app_write_video_frame(ImageFile** video, int* written, int width, int height, int color_mode,
                           const void* pixels) {
  int error = img_file_write_info(*video, width, height, color_mode, IMG_BYTE);
  // The pixels go out only once the header for this frame was accepted; they must match the width,
  // height and colour mode given there.
  if (error == IMG_ERR_NONE) error = img_file_write_data(*video, pixels);
  if (error != IMG_ERR_NONE) {
    gui_show_message("Error", "Error writing video frame.");
    // This sets *video to null, so the frame hooks skip the following frames instead of repeating
    // the error for each one.
    finish_video(video, written, true);
  } else {
    *written = 1;
  }
}

void app_close_video(ImageFile** video, int* written) { finish_video(video, written, false); }

void app_save_image(Image* gray, const unsigned char* rgb) {
  // Needed for a colour snapshot too, since rgb carries no size of its own and takes it from gray.
  if (gray == nullptr) {
    gui_show_message("Error", "Image not initialized.");
    return;
  }
  char filename[GUI_PATH_SIZE];
  int chosen = app_choose_file(filename);
  if (chosen == GUI_CANCEL) return;
  const char* format_list[50];
  int format_count = 0;
  img_format_list(format_list, &format_count);
  int format = gui_list_dialog(1, "Format Selection", format_count, format_list, 1, 20, 10, nullptr);
  if (format == -1) return;
  if (refuse_recorded_file(chosen, filename, "Error creating image file: a recording writes to this file.")) return;
  int error = 0;
  ImageFile* file = nullptr;
  // Written beside the name and put in its place only when whole: a failed snapshot
  // leaves the file that was there.
  if (chosen != APP_FILE_TOO_LONG) file = img_file_replace(filename, format_list[format], &error);
  if (file == nullptr) {
    gui_show_message("Error", "Error creating image file.");
    return;
  }
  if (rgb != nullptr) {
    error = img_file_write_info(file, gray->width, gray->height, IMG_PACKED, IMG_BYTE);
    if (error == IMG_ERR_NONE) error = img_file_write_data(file, rgb);
  } else {
    error = img_file_save_image(file, gray);
  }
  // The file is closed even when writing failed, and a failure of either step, or of both, gives
  // one message.
  const int closed = img_file_close(file);
  if (error != IMG_ERR_NONE || closed != IMG_ERR_NONE) gui_show_message("Error", "Error writing image file.");
}

void app_record_left_frame(AppData* app) {
  // Tested before the buffers are touched: with a recording open, gray_image and rgb_buffer must
  // exist.
  if (app->left_video == nullptr) return;
  app_write_video_frame(&app->left_video, &app->left_video_written, app->gray_image->width,
                        app->gray_image->height, IMG_PACKED, app->rgb_buffer);
}

void app_record_right_frame(AppData* app) {
  if (app->right_video == nullptr) return;
  app_write_video_frame(&app->right_video, &app->right_video_written, app->gray_image->width,
                        app->gray_image->height, IMG_GRAY, app->gray_image->planes[0]);
}

void app_close_written_recordings(AppData* app) {
  // A recording opened before any frame arrived has its flag at 0 and survives app_alloc_buffers,
  // so it can start with the new source's frame size.
  if (app->right_video != nullptr && app->right_video_written != 0)
    app_close_video(&app->right_video, &app->right_video_written);
  if (app->left_video != nullptr && app->left_video_written != 0)
    app_close_video(&app->left_video, &app->left_video_written);
}
