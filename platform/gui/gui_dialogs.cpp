// Showing dialogs, and the modal message, list and file dialogs: scripted answers or the
// native ones.
#include "platform/gui/gui_element.h"
#include "platform/gui/gui_end_request.h"
#include "platform/gui/gui_file_path.h"
#include "platform/gui/gui_loop.h"
#include "platform/gui/gui_native.h"
#include "platform/gui/gui_native_dialogs.h"
#include "platform/gui/gui_script_state.h"

#include <algorithm>
#include <cstdio>

namespace {

// The text of a message box that is not shown still reaches the user.
void print_message(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

}  // namespace

int gui_show_dialog_at(GuiElement* dialog, int x, int y) {
  if (!dialog || dialog->cls != GuiClass::Dialog) return GUI_ERROR;
  if (!dialog->shown_before) {
    // The menu is looked up once, at the first show; from then on it inherits from here.
    GuiElement* menu = gui_get_handle(gui_own_attribute(dialog, "MENU"));
    if (menu && menu->cls == GuiClass::Menu && !menu->parent) {
      dialog->menu = menu;
      menu->owner_dialog = dialog;
    }
  }
  if (!gui_script_active()) {
    if (!gui_native_is_open()) return GUI_ERROR;
    if (gui_native_show(dialog, x, y) != GUI_OK) return GUI_ERROR;
  }
  dialog->shown_before = true;
  dialog->visible = true;
  dialog->shown_outside_loops = gui_loop_depth() == 0;
  return GUI_OK;
}

void gui_show_message(const char* title, const char* text) {
  // Once the program is asked to end, no dialog waits for the user.
  if (gui_loop_end_requested()) {
    print_message(title, text);
    return;
  }
  if (gui_script_active()) {
    gui_script_state().messages.push_back(GuiScriptMessage{title ? title : "", text ? text : ""});
    return;
  }
  if (gui_native_is_open()) {
    gui_native_message(title ? title : "", text ? text : "");
  } else {
    print_message(title, text);  // no display to show it on
  }
}

int gui_list_dialog(int /*mode*/, const char* title, int count, const char* const* items,
                    int initial, int width, int lines, int* /*selection*/) {
  if (gui_loop_end_requested()) return GUI_CANCEL;
  const int listed = std::max(0, std::min(count, 999));
  if (initial < 1 || initial > listed) initial = 1;
  if (gui_script_active()) {
    GuiScriptState& s = gui_script_state();
    GuiScriptListRequest request{title ? title : "", {}, initial, width, lines};
    for (int i = 0; i < listed; ++i) request.items.push_back(items && items[i] ? items[i] : "");
    s.list_requests.push_back(request);
    if (s.list_answers.empty()) return GUI_CANCEL;
    int answer = s.list_answers.front();
    s.list_answers.pop_front();
    return (answer >= 0 && answer < listed) ? answer : GUI_CANCEL;
  }
  if (!gui_native_is_open() || listed == 0 || !items) return GUI_CANCEL;
  return gui_native_list(title ? title : "", listed, items, initial, width, lines);
}

int gui_file_dialog(char* path) {
  if (!path || gui_loop_end_requested()) return GUI_CANCEL;
  // Read no further than the caller's buffer, terminated or not.
  std::string start(path, std::find(path, path + GUI_PATH_SIZE - 1, '\0'));
  std::string chosen;
  int result = GUI_CANCEL;
  if (gui_script_active()) {
    GuiScriptState& s = gui_script_state();
    s.file_requests.push_back(start);
    if (!s.file_answers.empty()) {
      GuiScriptFileAnswer answer = s.file_answers.front();
      s.file_answers.pop_front();
      if (answer.result == 0 || answer.result == 1) {
        result = answer.result;
        chosen = answer.path;
      }
    }
  } else if (gui_native_is_open()) {
    GuiFileStart split = gui_split_file_start(start.c_str());
    result = gui_native_file(split.directory, split.filter, &chosen);
  }
  if (result == GUI_CANCEL) return GUI_CANCEL;
  gui_write_path(path, GUI_PATH_SIZE, chosen);
  return result;
}
