#pragma once
// The toolbar pictures: twenty-two 23 x 23 indexed images registered with the GUI layer
// under names that begin with "icon_lib_". Controls name them in "IMAGE" and "IMINACTIVE".

#include "platform/gui/gui.h"

// Creates and registers every picture; called once at start-up, before any control exists.
void icon_lib_create_all();

// Sets the (name, value) pairs that follow the image, up to a null name, on the image in
// that order; then registers the image under handle_name unless it is null. Every value
// must be a string constant: the GUI layer keeps the pointers. Returns image.
GuiElement* icon_lib_set_attributes(const char* handle_name, GuiElement* image, ...);

void icon_lib_create_new();
void icon_lib_create_open();
void icon_lib_create_save();
void icon_lib_create_connect();
void icon_lib_create_capture();
void icon_lib_create_capture1();
void icon_lib_create_configure();
void icon_lib_create_transfer();
void icon_lib_create_freeze();
void icon_lib_create_print();
void icon_lib_create_preview();
void icon_lib_create_undo();
void icon_lib_create_redo();
void icon_lib_create_cut();
void icon_lib_create_copy();
void icon_lib_create_paste();
void icon_lib_create_zoom_in();
void icon_lib_create_zoom_out();
void icon_lib_create_search();
void icon_lib_create_help();
