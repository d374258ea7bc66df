#include "app/frame_loop.h"

#include <chrono>

#include "app/app_data.h"
#include "app/recordings.h"
#include "app/sources.h"
#include "app/views.h"
#include "core/frame.h"
#include "platform/capture/capture.h"
#include "platform/gui/gui.h"
#include "platform/imaging/image_file.h"

int g_fps_frames = 1;
int g_fps_last_clock = 0;

namespace {

const auto g_process_start = std::chrono::steady_clock::now();

// Reads frame frame_index of the input video into rgb_buffer; false when its header cannot be
// read or its size is not the buffers' (the same frame is tried again at the next call).
bool app_take_video_frame(AppData* app) {
  int width = 0;
  int height = 0;
  int file_color_mode = 0;
  img_file_read_info(app->videoin, app->frame_index, &width, &height, &file_color_mode, nullptr);
  if (width != app->gray_image->width || height != app->gray_image->height) return false;
  const bool pixels_read = img_file_read_data(app->videoin, app->rgb_buffer, 1, IMG_PACKED) == IMG_ERR_NONE;
  app->frame_index++;
  int space = file_color_mode & 0xFF;
  // Pixels that could not be read leave the previous frame, already expanded to RGB, in the
  // buffer: expanding it again would smear it.
  if (pixels_read && (space == IMG_MAP || space == IMG_GRAY || space == IMG_BINARY)) {
    std::uint32_t palette[256];
    int palette_count = 0;
    img_file_get_palette(app->videoin, palette, &palette_count);
    app_expand_palette(app->rgb_buffer, width * height, 3, palette, palette_count);
  }
  if (app->frame_index == app->frame_count) app->frame_index = 0;
  return true;
}

// The live camera's source changed its frame size: the buffers follow as for a new source
// (recordings of the old size closed). False when they cannot be had; then there are none.
bool app_follow_camera_size(AppData* app) {
  app_alloc_buffers(app);
  return app->gray_image != nullptr;
}

}  // namespace

int app_clock_ms() {
  auto elapsed = std::chrono::steady_clock::now() - g_process_start;
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int app_idle_cb() {
  AppData* app = app_data_global();
  if (app->gray_image == nullptr) return GUI_CONTINUE;

  bool taken = false;
  bool new_frame = false;  // only a new frame is recorded: a stalled camera adds no copies
  if (app->videoin != nullptr) {
    if (!app_take_video_frame(app)) return GUI_CONTINUE;
    taken = new_frame = true;
  } else if (app->capture != nullptr && cap_live(app->capture, -1) != 0) {
    // cap_frame writes a whole device frame: take none unless the buffers have its size.
    int width = 0;
    int height = 0;
    cap_frame_size(app->capture, &width, &height);
    if ((width != app->gray_image->width || height != app->gray_image->height) && !app_follow_camera_size(app))
      return GUI_CONTINUE;
    // After a time-out the previous frame stays in the buffer and is processed again.
    new_frame = cap_frame(app->capture, app->rgb_buffer, IMG_PACKED, 1000) == 1;
    taken = true;
  } else if (app->capture != nullptr && cap_connect(app->capture, -1) != -1) {
    // The loop runs only while the device is live and the program stops it only with the
    // loop removed: the device itself ended the stream.
    app_capture_device_stopped(app);
    return GUI_CONTINUE;
  }

  if (new_frame) app_record_left_frame(app);
  if (!taken) return GUI_CONTINUE;

  app_rgb_to_gray(app->rgb_buffer, app->gray_image);
  process_frame(app->rgb_buffer, app->gray_image, app->work_image, &app->flags, app->value1,
                app->value2);
  if (new_frame) app_record_right_frame(app);
  app_left_repaint_cb(app->left_canvas);
  app_right_repaint_cb(app->right_canvas);
  app_status_tick(app, app_clock_ms());
  return GUI_CONTINUE;
}

void app_status_tick(AppData* app, int now_ms) {
  if (now_ms - g_fps_last_clock > 1000) {
    double fps = double(g_fps_frames * 1000) / double(now_ms - g_fps_last_clock);
    gui_set_attribute_format(app->status_label, "TITLE",
                             "fps: %3.2f  flags:%1d%1d%1d value1: %.2lf  value2: %.2lf", fps,
                             app->flags.process, app->flags.track, app->flags.use_kalman,
                             app->value1, app->value2);
    g_fps_frames = 1;
    g_fps_last_clock = now_ms;
  }
  g_fps_frames++;
}

void app_rgb_to_gray(const unsigned char* rgb, Image* gray) {
  unsigned char* out = gray->planes[0];
  int count = gray->width * gray->height;
  for (int i = 0; i < count; i++) {
    const unsigned char* p = rgb + 3 * i;
    double level = double(p[0]) * 0.2999 + double(p[1]) * 0.587 + double(p[2]) * 0.114;
    out[i] = static_cast<unsigned char>(level);  // at most 255.2295: truncates into a byte
  }
}

void app_expand_palette(unsigned char* data, int count, int step, const std::uint32_t* palette,
                        int palette_count) {
  // Indices beyond the palette show as black.
  unsigned char r[256] = {};
  unsigned char g[256] = {};
  unsigned char b[256] = {};
  for (int i = 0; i < palette_count && i < 256; i++) img_color_decode(&r[i], &g[i], &b[i], palette[i]);
  // Backwards, so the triples written for pixel i never cover an index still to be read.
  for (int i = count - 1; i >= 0; i--) {
    unsigned char k = data[i];
    unsigned char* dst = data + std::ptrdiff_t(step) * i;
    dst[0] = r[k];
    dst[1] = g[k];
    dst[2] = b[k];
  }
}
