// Recordings of the colour or the processed frames, and snapshots of the current frame.
#pragma once

#include "platform/gui/gui.h"
#include "platform/imaging/image_file.h"

struct AppData;

// "File" menu callbacks.
int app_leftvideo_cb(GuiElement* item);
int app_rightvideo_cb(GuiElement* item);
int app_leftimage_cb(GuiElement* item);
int app_rightimage_cb(GuiElement* item);

// Stops the recording when it is open, else asks for a file and a format and opens it.
int app_toggle_video(ImageFile** video, int* written);
// Appends one frame; on failure reports it and closes the recording.
void app_write_video_frame(ImageFile** video, int* written, int width, int height, int color_mode,
                           const void* pixels);
// Closes the recording and tells the user so.
void app_close_video(ImageFile** video, int* written);
// One snapshot: the colour frame when rgb is given, else the grey image.
void app_save_image(Image* gray, const unsigned char* rgb);

// Frame-loop hooks: append the current colour frame / processed frame to the open recording.
void app_record_left_frame(AppData* app);
void app_record_right_frame(AppData* app);
// Closes each recording that has frames, the right one first; empty ones stay open.
void app_close_written_recordings(AppData* app);
