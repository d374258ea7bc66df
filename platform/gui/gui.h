// The GUI layer: an element tree with string attributes, callbacks bound to names, the main
// loop with its idle function, the message, list and file dialogs, indexed images and the
// OpenGL canvas. Nothing above this layer sees the toolkit underneath.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// An element of the tree (dialog, box, control, menu, image, canvas). Owned by the layer:
// created by the constructors below, released by gui_close.
struct GuiElement;

// Callback results.
constexpr int GUI_CONTINUE = -2;  // go on
constexpr int GUI_CLOSE = -3;     // end the main loop and hide the dialog of the element
// Result of gui_list_dialog and gui_file_dialog when the user cancels.
constexpr int GUI_CANCEL = -1;
// gui_open and gui_show_dialog_at.
constexpr int GUI_OK = 0;
constexpr int GUI_ERROR = 1;

// The reserved callback name of the idle function.
constexpr const char* GUI_IDLE_NAME = "iup-idle";

// Size of the path buffer that gui_file_dialog reads and writes, its terminating zero included.
constexpr std::size_t GUI_PATH_SIZE = 1024;

// Callback signatures. Every callback of an element receives that element first; the toolkit
// passes what the event carries and a function registered with fewer arguments gets fewer:
//   button "ACTION", canvas "ACTION" (repaint), "CLOSE_CB":      (element)
//   toggle "ACTION" (new state 1/0), menu item "ACTION" (0):      (element, int)
//   valuator "MOUSEMOVE_CB" (value 0.0..1.0):                     (element, double)
//   canvas "RESIZE_CB" (width, height in pixels):                 (element, int, int)
//   the idle function "iup-idle":                                  ()
typedef int (*GuiCallback)(GuiElement* element);
typedef int (*GuiCallbackInt)(GuiElement* element, int state);
typedef int (*GuiCallbackDouble)(GuiElement* element, double value);
typedef int (*GuiCallbackSize)(GuiElement* element, int width, int height);
typedef int (*GuiIdleCallback)();

// ---- start-up and close -------------------------------------------------------------------
int gui_open();            // GUI_OK, or GUI_ERROR when no display can be opened
void gui_controls_open();  // registers the valuator kind; a second call does nothing
void gl_canvas_open();     // registers the OpenGL canvas kind
void gui_controls_close();
void gui_close();          // destroys every element, window and image

// ---- elements --------------------------------------------------------------------------------
GuiElement* gui_create_dialog(GuiElement* child);
GuiElement* gui_create_frame(GuiElement* child);
GuiElement* gui_create_fill();
GuiElement* gui_create_label(const char* title);
GuiElement* gui_create_button(const char* title, const char* action);
GuiElement* gui_create_toggle(const char* title, const char* action);
GuiElement* gui_create_valuator(const char* kind);  // "HORIZONTAL"; null before gui_controls_open
GuiElement* gui_create_submenu(const char* title, GuiElement* menu);
GuiElement* gui_create_menu_item(const char* title, const char* action);
GuiElement* gui_create_separator();
GuiElement* gl_canvas_create(const char* action);   // null before gl_canvas_open
// A 23 x 23 (or any size) indexed image; the pixels are copied, row 0 at the top.
GuiElement* gui_create_image(int width, int height, const unsigned char* pixels);

// Boxes and menus take their children as a list that ends at the first null:
//   gui_create_hbox(a, b, c, nullptr)
GuiElement* gui_create_vbox_list(GuiElement* const* children, std::size_t count);
GuiElement* gui_create_hbox_list(GuiElement* const* children, std::size_t count);
GuiElement* gui_create_menu_list(GuiElement* const* items, std::size_t count);
template <class... Children> GuiElement* gui_create_vbox(Children... children) {
  GuiElement* list[] = {children..., nullptr};
  return gui_create_vbox_list(list, sizeof...(children));
}
template <class... Children> GuiElement* gui_create_hbox(Children... children) {
  GuiElement* list[] = {children..., nullptr};
  return gui_create_hbox_list(list, sizeof...(children));
}
template <class... Items> GuiElement* gui_create_menu(Items... items) {
  GuiElement* list[] = {items..., nullptr};
  return gui_create_menu_list(list, sizeof...(items));
}

// ---- attributes, globals, handles ----------------------------------------------------------
// Stores the pointer itself (it must outlive its use); a null value removes the attribute;
// a null element is ignored.
void gui_set_attribute(GuiElement* element, const char* name, const char* value);
// Formats as printf does and stores a copy of the text.
void gui_set_attribute_format(GuiElement* element, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "NAME=value, NAME2=value2"; the parsed values are copies. Returns the element.
GuiElement* gui_set_attributes(GuiElement* element, const char* text);
// Own value, else the nearest ancestor's (except "SIZE", "RASTERSIZE", "X", "Y", "VALUE",
// "TITLE", "ALIGNMENT"), else the default (null for unknown names). "VALUE" and "WID" give the
// live value of the native control first. "WID" is the X11 window id of a shown dialog or
// canvas, cast to a pointer. A null element gives null.
const char* gui_get_attribute(GuiElement* element, const char* name);

void gui_set_global(const char* name, const char* value);
const char* gui_get_global(const char* name);

// Names an element (null removes the name); returns the element the name stood for before.
GuiElement* gui_set_handle(const char* name, GuiElement* element);
GuiElement* gui_get_handle(const char* name);

// Binds a function to a name and returns the function bound before (null when none was bound
// or it had another signature). Unbind with nullptr.
GuiCallback gui_register_callback(const char* name, GuiCallback function);
GuiCallbackInt gui_register_callback(const char* name, GuiCallbackInt function);
GuiCallbackDouble gui_register_callback(const char* name, GuiCallbackDouble function);
GuiCallbackSize gui_register_callback(const char* name, GuiCallbackSize function);
GuiIdleCallback gui_register_callback(const char* name, GuiIdleCallback function);
void gui_register_callback(const char* name, std::nullptr_t);

// ---- loop and dialogs ----------------------------------------------------------------------
// Runs until a callback returns GUI_CLOSE, no dialog is visible or an end was requested;
// returns 0.
int gui_main_loop();
// Ends the main loop as soon as it regains control, also while it waits for an event; no
// dialog shown with gui_show_dialog_at is hidden. A message box, list or file dialog that is
// waiting for the user closes as cancelled, a main loop run inside a callback ends and so do
// the loops around it; until the outermost loop has ended, every message box, list or file
// dialog returns at once as cancelled (a message's text goes to standard error). Safe to call
// from a signal handler, so that Ctrl+C can end the program through the same shut-down as the
// window does.
void gui_request_loop_end();
// x = -1 centres horizontally, y = -1 vertically. GUI_OK, or GUI_ERROR when it cannot be shown.
// A dialog's "RASTERSIZE" is its client area below the menu bar; "SHRINK" "YES" lets it be
// smaller than its contents. "SCROLL" "YES": a dialog whose contents do not fit the screen's
// work area is made to fit it and its contents scroll. "DEFAULTESC" names (by handle) the
// button whose "ACTION" the Escape key runs; without it Escape does nothing.
int gui_show_dialog_at(GuiElement* dialog, int x, int y);
// Modal box with one OK button; the idle function does not run while it is open.
void gui_show_message(const char* title, const char* text);
// One choice from items (at most 999 are listed); initial is 1-based. Returns the 0-based index
// chosen, or GUI_CANCEL. The idle function keeps running while it is open.
int gui_list_dialog(int mode, const char* title, int count, const char* const* items,
                    int initial, int width, int lines, int* selection);
// path: GUI_PATH_SIZE bytes holding a directory and a filter, split at the last '/' or '\'
// ("*.*" means every file). On acceptance writes the full path of the chosen file and returns
// 1 when it does not exist (the user agreed to create it), 0 when it exists; GUI_CANCEL leaves
// the buffer unchanged. A path that does not fit the buffer is never cut: the buffer then holds
// the empty text, which names no file. The idle function does not run while it is open.
int gui_file_dialog(char* path);

// ---- OpenGL canvas -------------------------------------------------------------------------
void gl_canvas_make_current(GuiElement* canvas);  // no effect on a canvas without a context
void gl_canvas_swap_buffers(GuiElement* canvas);

// ---- scripted mode (tests) -----------------------------------------------------------------
// In scripted mode no display is used: dialogs are shown and hidden without native windows,
// message boxes are recorded and return at once, list and file dialogs take their answers from
// queues (an empty queue answers GUI_CANCEL). The main loop runs queued events and the idle
// function; it also ends when no event is queued and no idle function is bound.
struct GuiScriptMessage {
  std::string title;
  std::string text;
};
struct GuiScriptListRequest {
  std::string title;
  std::vector<std::string> items;
  int initial;
  int width;
  int lines;
};

void gui_script_begin();  // enter scripted mode; clears queues and records
void gui_script_end();
bool gui_script_active();

void gui_script_push_list_answer(int index);                   // 0-based, or GUI_CANCEL
void gui_script_push_file_answer(int result, const char* path);  // result 1, 0 or GUI_CANCEL
const std::vector<GuiScriptMessage>& gui_script_messages();
const std::vector<GuiScriptListRequest>& gui_script_list_requests();
const std::vector<std::string>& gui_script_file_requests();  // the buffers as the caller passed
void gui_script_clear_records();

// Raises the element's event named by a callback attribute ("ACTION", "MOUSEMOVE_CB",
// "RESIZE_CB", "CLOSE_CB") as the toolkit would: a toggle flips its "VALUE" and passes the new
// state, a menu item passes 0. A GUI_CLOSE result ends the loop and hides the element's dialog
// as in the real loop. Returns the callback's result, or GUI_CONTINUE when no function is bound.
int gui_script_invoke(GuiElement* element, const char* event);
int gui_script_invoke(GuiElement* element, const char* event, double value);
int gui_script_invoke(GuiElement* element, const char* event, int width, int height);
// The window-manager close box of a dialog: "CLOSE_CB", then the dialog is hidden unless the
// callback returned GUI_CLOSE (which hides it too and ends the loop).
int gui_script_close_dialog(GuiElement* dialog);
// Queues an event for the scripted main loop (run when the loop finds it pending).
void gui_script_queue_event(GuiElement* element, const char* event);

// Looking into the tree.
const char* gui_script_class(GuiElement* element);  // "dialog", "vbox", "button", "glcanvas"...
GuiElement* gui_script_parent(GuiElement* element);
std::vector<GuiElement*> gui_script_children(GuiElement* element);
// First element at or under root (depth first, a dialog's menu included once shown) whose own
// attribute name has the text value.
GuiElement* gui_script_find(GuiElement* root, const char* name, const char* value);
bool gui_script_visible(GuiElement* dialog);
const unsigned char* gui_image_pixels(GuiElement* image);  // the image's own copy
