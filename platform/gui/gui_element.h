// Inside the GUI layer: the element record, the attribute store with its inheritance rule,
// the callback registry and the dispatch of events by name.
#pragma once

#include "platform/gui/gui.h"
#include "platform/gui/gui_end_request.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Fl_Widget;

enum class GuiClass {
  Dialog, VBox, HBox, Frame, Fill, Label, Button, Toggle, Valuator,
  Menu, Submenu, MenuItem, Separator, Image, Canvas
};

struct GuiNativeDialog;  // the native window, menu bar and menu of a shown dialog

struct GuiElement {
  GuiClass cls;
  GuiElement* parent = nullptr;
  std::vector<GuiElement*> children;
  std::map<std::string, const char*> attributes;  // value pointers as the caller gave them
  std::map<std::string, std::string> owned;       // texts the layer copied (format, parsing)
  std::string live;                                // holds the last live value handed out

  // Dialog: shown now; its menu (looked up at the first show) inherits from it.
  bool visible = false;
  bool shown_before = false;
  GuiElement* menu = nullptr;
  // Menu: the dialog whose "MENU" names it, set when that dialog is first shown.
  GuiElement* owner_dialog = nullptr;
  // Dialog: callbacks of its elements that have not yet returned (one waits in a dialog).
  int callbacks_running = 0;
  // Dialog: last shown outside every main loop (the program's own window, not one a callback
  // opened): its close box while a callback waits ends the program's loops.
  bool shown_outside_loops = false;

  // Image: its own copy of the index pixels.
  int image_width = 0;
  int image_height = 0;
  std::vector<unsigned char> pixels;

  // Layout: natural size and the place given, in pixels relative to the dialog's client area.
  int natural_w = 0, natural_h = 0;
  bool expand_h = false, expand_v = false;
  int x = 0, y = 0, w = 0, h = 0;

  // Native side, made at the dialog's first show.
  Fl_Widget* widget = nullptr;
  GuiNativeDialog* native_dialog = nullptr;  // dialog only
  int menu_index = -1;                        // menu item / submenu: slot in the dialog's menu
  GuiElement* menu_dialog = nullptr;          // menu item / submenu: the dialog that shows it
};

// Every element ever made, released by gui_close.
std::vector<std::unique_ptr<GuiElement>>& gui_all_elements();
GuiElement* gui_new_element(GuiClass cls);
void gui_adopt(GuiElement* parent, GuiElement* child);
const char* gui_class_name(GuiClass cls);

// The own value only, no inheritance, no default.
const char* gui_own_attribute(const GuiElement* element, const char* name);
// Stores a copy owned by the element.
void gui_store_copy(GuiElement* element, const std::string& name, const std::string& value);
bool gui_value_is(const char* value, const char* word);  // case-insensitive, null is false

// The dialog an element lies in (a menu's through the dialog that shows it), or null.
GuiElement* gui_dialog_of(GuiElement* element);

// Callbacks.
enum class GuiCallbackKind { None, Element, ElementInt, ElementDouble, ElementSize, Idle };
struct GuiBinding {
  GuiCallbackKind kind = GuiCallbackKind::None;
  void (*function)() = nullptr;
};
GuiBinding gui_binding(const char* name);
void gui_clear_callbacks();

// What an event carries besides the element.
struct GuiEventArgs {
  int ints = 0;  // how many of i1, i2 are given
  int i1 = 0, i2 = 0;
  bool has_double = false;
  double d = 0.0;
};
bool gui_has_callback(GuiElement* element, const char* event);
// Calls the function named by the element's own attribute event. A GUI_CLOSE result hides the
// element's dialog and ends the main loop. Returns GUI_CONTINUE when nothing is bound.
int gui_dispatch(GuiElement* element, const char* event, const GuiEventArgs& args);
int gui_call_idle(bool* bound);  // GUI_CLOSE also ends the main loop

// The window-manager close box.
int gui_close_request(GuiElement* dialog);
void gui_hide_dialog(GuiElement* dialog);
bool gui_any_dialog_visible();

// Set when a callback returns GUI_CLOSE; the loop it ends clears it as it returns.
extern bool g_callback_closed_loop;

// What the user does to a window (a button, toggle or menu item pressed, the close box) while a
// callback of that window, or the idle function, has not yet returned (it waits in a dialog,
// whose loop handles the events queued meanwhile) is held back: a command must not change the
// program's state under the callback that is still using it. A held press runs from the next
// loop step after the callback returned. A held close box of a window shown outside every main
// loop asks every loop to end, as a termination signal does; that of a window a callback opened
// is held as a press is. Otherwise the event is delivered at once.
void gui_deliver_command(GuiElement* element, const char* event, const GuiEventArgs& args);
void gui_deliver_close(GuiElement* dialog);
void gui_run_held_commands();   // those whose window is free again
void gui_drop_held_commands();  // the outermost loop ended, or the layer closes
