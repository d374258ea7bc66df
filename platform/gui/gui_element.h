// Inside the GUI layer: the element record, the attribute store with its inheritance rule,
// the callback registry and the dispatch of events by name.
#pragma once

#include "platform/gui/gui.h"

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

// The loop's end request, raised by GUI_CLOSE and cleared when a loop returns.
extern bool g_gui_loop_end;
// Whether gui_request_loop_end was called and the outermost main loop has not yet ended since:
// every dialog then closes, or returns at once, as cancelled.
bool gui_loop_end_requested();
