// Scripted mode: dialogs answered from queues, messages recorded, events raised by name.
#include "platform/gui/gui_script_state.h"

#include "platform/gui/gui_element.h"
#include "platform/gui/gui_native.h"

#include <cstring>

// Drives the layer without a user, from one shared state made on first use. Beginning a script
// replaces that whole state, so answers and events have to be queued after it. Direct invocations
// and queued events meet in one helper that fills in the arguments and dispatches, except that a
// queued close of a dialog becomes a close request. Records stay readable until they are cleared
// or the state is replaced.
GuiScriptState& gui_script_state() {
  static GuiScriptState state;
  return state;
}

void gui_script_begin() {
  gui_script_state() = GuiScriptState{};
  gui_script_state().active = true;
}

void gui_script_end() { gui_script_state() = GuiScriptState{}; }

bool gui_script_active() { return gui_script_state().active; }

void gui_script_push_list_answer(int index) { gui_script_state().list_answers.push_back(index); }

void gui_script_push_file_answer(int result, const char* path) {
  gui_script_state().file_answers.push_back(GuiScriptFileAnswer{result, path ? path : ""});
}

const std::vector<GuiScriptMessage>& gui_script_messages() { return gui_script_state().messages; }

const std::vector<GuiScriptListRequest>& gui_script_list_requests() {
  return gui_script_state().list_requests;
}

const std::vector<std::string>& gui_script_file_requests() {
  return gui_script_state().file_requests;
}

// Only the records go; queued answers and events stay, so a script can check one stage and carry
// on.
void gui_script_clear_records() {
  GuiScriptState& s = gui_script_state();
  s.messages.clear();
  s.list_requests.clear();
  s.file_requests.clear();
}

namespace {

// The arguments a control's event carries, as the native side passes them.
int raise(GuiElement* e, const char* event, GuiEventArgs args) {
  if (!e || !event) return GUI_CONTINUE;
  if (std::strcmp(event, "ACTION") == 0) {
    if (e->cls == GuiClass::Toggle) {
      // The toggle is flipped before the dispatch, so its callback already reads the new state:
      // from "OFF" it becomes "ON" and the argument is 1.
      bool on = !gui_value_is(gui_get_attribute(e, "VALUE"), "ON");
      gui_set_attribute(e, "VALUE", on ? "ON" : "OFF");
      args.ints = 1;
      args.i1 = on ? 1 : 0;
    } else if (e->cls == GuiClass::MenuItem) {
      args.ints = 1;
      args.i1 = 0;
    }
  }
  return gui_dispatch(e, event, args);
}

}  // namespace

int gui_script_invoke(GuiElement* e, const char* event) { return raise(e, event, GuiEventArgs{}); }

int gui_script_invoke(GuiElement* e, const char* event, double value) {
  GuiEventArgs args;
  args.has_double = true;
  args.d = value;
  return raise(e, event, args);
}

int gui_script_invoke(GuiElement* e, const char* event, int width, int height) {
  GuiEventArgs args;
  args.ints = 2;
  args.i1 = width;
  args.i2 = height;
  return raise(e, event, args);
}

int gui_script_close_dialog(GuiElement* dialog) {
  if (!dialog || dialog->cls != GuiClass::Dialog) return GUI_CONTINUE;
  return gui_close_request(dialog);
}

void gui_script_queue_event(GuiElement* e, const char* event) {
  // The queue keeps the element's pointer, so the element must still exist when the event runs.
  if (e && event) gui_script_state().events.push_back(GuiScriptEvent{e, event});
}

bool gui_script_run_queued_event() {
  GuiScriptState& s = gui_script_state();
  if (s.events.empty()) return false;
  // The event is copied and removed before it runs, because its callback may queue more events or
  // replace the state.
  GuiScriptEvent ev = s.events.front();
  s.events.pop_front();
  if (ev.event == "CLOSE_CB" && ev.element->cls == GuiClass::Dialog) {
    gui_close_request(ev.element);
  } else {
    raise(ev.element, ev.event.c_str(), GuiEventArgs{});
  }
  return true;
}

const char* gui_script_class(GuiElement* e) { return e ? gui_class_name(e->cls) : nullptr; }

GuiElement* gui_script_parent(GuiElement* e) { return e ? e->parent : nullptr; }

std::vector<GuiElement*> gui_script_children(GuiElement* e) {
  // The list is a copy, so a caller can change the tree while walking it.
  return e ? e->children : std::vector<GuiElement*>{};
}

GuiElement* gui_script_find(GuiElement* root, const char* name, const char* value) {
  if (!root || !name || !value) return nullptr;
  // Depth first: the element itself, then its children in order, then its menu. The first exact,
  // case-sensitive match wins.
  const char* own = gui_own_attribute(root, name);
  if (own && std::strcmp(own, value) == 0) return root;
  for (GuiElement* c : root->children)
    if (GuiElement* found = gui_script_find(c, name, value)) return found;
  if (root->menu) return gui_script_find(root->menu, name, value);
  return nullptr;
}

bool gui_script_visible(GuiElement* dialog) { return dialog && dialog->visible; }

const unsigned char* gui_image_pixels(GuiElement* image) {
  // The pointer leads into the element's own storage and holds only while those pixels are neither
  // resized nor destroyed.
  return image && image->cls == GuiClass::Image ? image->pixels.data() : nullptr;
}
