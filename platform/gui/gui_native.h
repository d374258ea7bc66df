// Inside the GUI layer: what the element tree asks of the native (FLTK) side. Every function
// does nothing for an element that has no native widget yet.
#pragma once

#include "platform/gui/gui_element.h"

#include <string>

bool gui_native_open();   // opens the display; false when there is none
bool gui_native_is_open();
void gui_native_close();  // destroys every native window

// An attribute of an element changed: the control follows at once where it can.
void gui_native_attribute_changed(GuiElement* element, const char* name);
// The live "VALUE" of a control as text; false when the control has none.
bool gui_native_live_value(GuiElement* element, const char* name, std::string* value);
// "WID": the X11 window id of a shown dialog or canvas as a pointer, else null.
const char* gui_native_wid(GuiElement* element);

// First show makes the widgets; places and shows the window.
int gui_native_show(GuiElement* dialog, int x, int y);
void gui_native_hide(GuiElement* dialog);

// The loop's one step: handles what is pending; waits for an event when wait is set.
// Returns whether events are still pending afterwards.
bool gui_native_poll(bool wait);

void gui_native_make_current(GuiElement* canvas);
void gui_native_swap_buffers(GuiElement* canvas);
