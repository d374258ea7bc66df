// The application's one record: the sources, the frame buffers, the recordings, the
// controls that change with the sources, and the switches and slider values.
#pragma once

#include "core/process_flags.h"
#include "platform/capture/capture.h"
#include "platform/gui/gui.h"
#include "platform/imaging/image.h"
#include "platform/imaging/image_file.h"

// Allocated zero-filled at start-up and freed at exit; every element of the main window
// reaches it through the inherited attribute "APP_DATA", the idle function through the
// global of the same name.
struct AppData {
  ImageFile* videoin;       // input video, or null
  Capture* capture;         // capture object, or null when there is no device
  int frame_count;          // images in the input video
  int frame_index;          // next frame of the input video; -1 when stopped
  Image* gray_image;        // grey frame; holds the processed frame after processing
  Image* work_image;        // same layout, scratch for the core
  unsigned char* rgb_buffer;  // current colour frame, packed RGB, bottom row first
  ImageFile* right_video;   // recording of the processed frames
  ImageFile* left_video;    // recording of the colour frames
  int right_video_written;  // 1 once right_video has a frame
  int left_video_written;
  GuiElement* left_canvas;
  GuiElement* right_canvas;
  GuiElement* status_label;
  GuiElement* configure_button;
  GuiElement* configure_item;
  GuiElement* capture_toggle;
  GuiElement* capture_item;
  ProcessFlags flags;
  double value1;  // last value of the first slider, 0.0 to 1.0
  double value2;
};

// The record as the attribute "APP_DATA" carries it: its address stored as the value.
inline const char* app_data_value(AppData* app) { return reinterpret_cast<const char*>(app); }
inline AppData* app_data_of(GuiElement* element) {
  return reinterpret_cast<AppData*>(const_cast<char*>(gui_get_attribute(element, "APP_DATA")));
}
inline AppData* app_data_global() {
  return reinterpret_cast<AppData*>(const_cast<char*>(gui_get_global("APP_DATA")));
}
