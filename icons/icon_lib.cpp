/*
 * Runs the creators of the toolbar pictures one after another and supplies a variadic helper that
 * sets attributes on an image and can register it under a handle name.
 */
#include "icons/icon_lib.h"

#include <cstdarg>

void icon_lib_create_all() {
    icon_lib_create_new();
    icon_lib_create_open();
    icon_lib_create_save();
    icon_lib_create_connect();
    icon_lib_create_capture();
    icon_lib_create_capture1();
    icon_lib_create_configure();
    icon_lib_create_transfer();
    icon_lib_create_freeze();
    icon_lib_create_print();
    icon_lib_create_preview();
    icon_lib_create_undo();
    icon_lib_create_redo();
    icon_lib_create_cut();
    icon_lib_create_copy();
    icon_lib_create_paste();
    icon_lib_create_zoom_in();
    icon_lib_create_zoom_out();
    icon_lib_create_search();
    icon_lib_create_help();
}

GuiElement* icon_lib_set_attributes(const char* handle_name, GuiElement* image, ...) {
    va_list pairs;
    // Nothing converts the arguments after image, so the list must end in nullptr or a null char
    // pointer, not a plain 0.
    va_start(pairs, image);
    // Nothing after the terminating null name is read.
    for (const char* name = va_arg(pairs, const char*); name != nullptr;
         name = va_arg(pairs, const char*)) {
        // Names and values must pair up: after a name without a value, the terminator would be
        // taken as its value and the loop would read past the arguments.
        const char* value = va_arg(pairs, const char*);
        gui_set_attribute(image, name, value);
    }
    va_end(pairs);
    if (handle_name != nullptr) gui_set_handle(handle_name, image);
    return image;
}
