// The element constructors.
#include "platform/gui/gui_element.h"
#include "platform/gui/gui_lifecycle.h"

#include <string>

namespace {

// Adopts children in array order until count is reached or a null entry turns up, so {a, null, b}
// with count 3 adopts only a. A child that already has a parent stays where it is, because
// gui_adopt refuses it.
GuiElement* with_children(GuiClass cls, GuiElement* const* children, std::size_t count) {
  GuiElement* e = gui_new_element(cls);
  for (std::size_t i = 0; i < count && children[i]; ++i) gui_adopt(e, children[i]);
  return e;
}

// A null title or action leaves its attribute unset. The strings are stored as pointers, not
// copied, so they must outlive their use by the element.
GuiElement* titled(GuiClass cls, const char* title, const char* action) {
  GuiElement* e = gui_new_element(cls);
  if (title) gui_set_attribute(e, "TITLE", title);
  if (action) gui_set_attribute(e, "ACTION", action);
  return e;
}

}  // namespace

GuiElement* gui_create_vbox_list(GuiElement* const* children, std::size_t count) {
  return with_children(GuiClass::VBox, children, count);
}

GuiElement* gui_create_hbox_list(GuiElement* const* children, std::size_t count) {
  return with_children(GuiClass::HBox, children, count);
}

GuiElement* gui_create_menu_list(GuiElement* const* items, std::size_t count) {
  return with_children(GuiClass::Menu, items, count);
}

// The address of the parameter serves as a one-entry array; a null child ends the loop at once and
// gives an empty dialog.
GuiElement* gui_create_dialog(GuiElement* child) { return with_children(GuiClass::Dialog, &child, 1); }
GuiElement* gui_create_frame(GuiElement* child) { return with_children(GuiClass::Frame, &child, 1); }
GuiElement* gui_create_fill() { return gui_new_element(GuiClass::Fill); }
GuiElement* gui_create_label(const char* title) { return titled(GuiClass::Label, title, nullptr); }
GuiElement* gui_create_separator() { return gui_new_element(GuiClass::Separator); }

GuiElement* gui_create_button(const char* title, const char* action) {
  return titled(GuiClass::Button, title, action);
}

GuiElement* gui_create_toggle(const char* title, const char* action) {
  return titled(GuiClass::Toggle, title, action);
}

GuiElement* gui_create_menu_item(const char* title, const char* action) {
  return titled(GuiClass::MenuItem, title, action);
}

GuiElement* gui_create_submenu(const char* title, GuiElement* menu) {
  GuiElement* e = titled(GuiClass::Submenu, title, nullptr);
  gui_adopt(e, menu);
  return e;
}

GuiElement* gui_create_valuator(const char* kind) {
  // Gives null until the controls are registered, so callers need to check the result.
  if (!gui_controls_registered()) return nullptr;
  GuiElement* e = gui_new_element(GuiClass::Valuator);
  if (kind) gui_set_attribute(e, "TYPE", kind);
  return e;
}

GuiElement* gl_canvas_create(const char* action) {
  if (!gui_canvas_registered()) return nullptr;
  return titled(GuiClass::Canvas, nullptr, action);
}

GuiElement* gui_create_image(int width, int height, const unsigned char* pixels) {
  if (width <= 0 || height <= 0 || !pixels) return nullptr;
  GuiElement* e = gui_new_element(GuiClass::Image);
  e->image_width = width;
  e->image_height = height;
  // One byte per pixel: 4 by 3 copies 12 bytes. The cast comes before the multiplication so that
  // the product is not computed in int.
  e->pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
  // The number texts are temporaries, so the element must own copies; gui_set_attribute would keep
  // a dangling pointer.
  gui_store_copy(e, "WIDTH", std::to_string(width));
  gui_store_copy(e, "HEIGHT", std::to_string(height));
  return e;
}
