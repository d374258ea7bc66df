// The frame sources (an input video played in a loop, or a capture device), the frame
// buffers sized for them, the four source controls and the end of the program.
#pragma once

#include "platform/gui/gui.h"

struct AppData;

// Sets the source controls and installs or removes the frame loop from the sources' state.
void app_update_controls(AppData* app);
// Sizes the frame buffers for the current source.
void app_alloc_buffers(AppData* app);

// The frame loop found the live device stopped by itself (unplugged or failed): ends the
// live state, finishes the recordings that have frames and tells the user.
void app_capture_device_stopped(AppData* app);

int app_capture_cb(GuiElement* element);
int app_connect_cb(GuiElement* element);
int app_configure_cb(GuiElement* element);
int app_open_cb(GuiElement* element);
// Closes and frees everything; -3 ends the main loop.
int app_exit_cb(GuiElement* element);
// What app_exit_cb does to the record; also run by main when the loop ended some other way.
void app_release(AppData* app);
