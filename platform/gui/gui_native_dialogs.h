// Inside the GUI layer: the modal message box, list dialog and file dialog over FLTK. Each
// waits through the layer's one wait and closes as cancelled on an end request.
#pragma once

#include <string>

void gui_native_message(const char* title, const char* text);
// The 0-based index chosen, or GUI_CANCEL.
int gui_native_list(const char* title, int count, const char* const* items, int initial,
                    int width, int lines);
// Returns 1, 0 or GUI_CANCEL; on 1 or 0 the chosen full path is in *path.
int gui_native_file(const std::string& directory, const std::string& filter, std::string* path);
