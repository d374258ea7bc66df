// The modal message box, the list dialog and the file dialog over FLTK.
#include "platform/gui/gui_native_dialogs.h"

#include "platform/gui/gui_end_request.h"
#include "platform/gui/gui_file_path.h"
#include "platform/gui/gui_fltk_widgets.h"
#include "platform/gui/gui_loop.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/filename.H>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class FltkBox { Message, Alert, Question };

// FLTK's message boxes and questions run FLTK's own loop, not the layer's wait: canvases still
// repaint, the idle function waits. An end request closes them (with every modal window) and
// counts as cancel. Gives the button chosen (a question: 1 "Yes", 0 "No"), or GUI_CANCEL.
int fltk_box(FltkBox kind, const char* title, const char* text) {
  if (gui_loop_end_requested()) return GUI_CANCEL;
  fl_message_title(title);
  int answer = 0;
  switch (kind) {
    case FltkBox::Message:
      fl_message("%s", text);
      break;
    case FltkBox::Alert:
      fl_alert("%s", text);
      break;
    case FltkBox::Question:
      answer = fl_choice("%s", fl_no, fl_yes, nullptr, text);
      break;
  }
  return gui_loop_end_requested() ? GUI_CANCEL : answer;
}

struct ListChoice {
  Fl_Window* window = nullptr;
  Fl_Hold_Browser* list = nullptr;
  int answer = GUI_CANCEL;
  bool done = false;
};

void list_accept(Fl_Widget*, void* data) {
  auto* c = static_cast<ListChoice*>(data);
  c->answer = c->list->value() > 0 ? c->list->value() - 1 : GUI_CANCEL;
  c->done = true;
}

void list_cancel(Fl_Widget*, void* data) {
  auto* c = static_cast<ListChoice*>(data);
  c->answer = GUI_CANCEL;
  c->done = true;
}

}  // namespace

void gui_native_message(const char* title, const char* text) {
  fltk_box(FltkBox::Message, title, text);
}

int gui_native_list(const char* title, int count, const char* const* items, int initial,
                    int width, int lines) {
  // The list is width x 5 by lines x 9 + 4 in quarter-character and eighth-character units.
  const int cw = gui_char_width();
  const int ch = gui_char_height();
  const int list_w = std::max(60, width * 5 * cw / 4);
  const int list_h = std::max(40, (lines * 9 + 4) * ch / 8);
  const int pad = 10, button_w = 90, button_h = 28;
  const int win_w = list_w + 2 * pad;
  const int win_h = list_h + 3 * pad + button_h;

  ListChoice c;
  Fl_Window window(win_w, win_h);
  window.copy_label(title);
  c.window = &window;
  c.list = new Fl_Hold_Browser(pad, pad, list_w, list_h);
  for (int i = 0; i < count; ++i) c.list->add(items[i] ? items[i] : "");
  c.list->value(initial);
  c.list->when(FL_WHEN_NEVER);
  auto* ok = new Fl_Return_Button(win_w - 2 * (button_w + pad), win_h - pad - button_h, button_w,
                                  button_h, "OK");
  ok->callback(list_accept, &c);
  auto* cancel = new Fl_Button(win_w - button_w - pad, win_h - pad - button_h, button_w, button_h,
                               "Cancel");
  cancel->callback(list_cancel, &c);
  window.end();
  // The window's close and Escape cancel.
  window.callback(list_cancel, &c);
  window.set_modal();
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  window.position(sx + (sw - win_w) / 2, sy + (sh - win_h) / 2);
  window.show();
  c.list->take_focus();

  // The modal loop keeps the idle function going, so the frame loop runs behind the list.
  const bool answered = gui_wait_until([&] { return c.done || !window.shown(); }, true) && c.done;
  window.hide();
  return answered ? c.answer : GUI_CANCEL;
}

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

// Keeps the process's current directory whatever the chooser does with its own.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~KeepCurrentDirectory() {
    if (fd_ >= 0) {
      if (fchdir(fd_) != 0) perror("fchdir");
      close(fd_);
    }
  }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

 private:
  int fd_;
};

Fl_File_Input* find_name_field(Fl_Widget* w) {
  if (auto* field = dynamic_cast<Fl_File_Input*>(w)) return field;
  if (Fl_Group* g = w->as_group())
    for (int i = 0; i < g->children(); ++i)
      if (Fl_File_Input* field = find_name_field(g->child(i))) return field;
  return nullptr;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"))
    if (*home) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "";
}

// FLTK's path buffers hold FL_PATH_MAX bytes with the terminating zero, the chooser may add a
// '/' to a folder's name, and the system's own limit may be lower still: the longest name the
// chooser is given. The name field holds one byte more, so that a longer name typed or pasted
// (which FLTK cuts at the field's size) fills it and is refused, never taken cut.
constexpr int kLongestName = std::min(PATH_MAX, FL_PATH_MAX) - 3;
constexpr int kNameFieldSize = kLongestName + 1;

bool too_long(const char* name) { return std::strlen(name) > static_cast<size_t>(kLongestName); }

// GUI_CANCEL when an end request closed the box.
int refuse_long_name() {
  const std::string text = "The name is too long: a path has at most " +
                           std::to_string(kLongestName) + " bytes here.";
  return fltk_box(FltkBox::Alert, "Open", text.c_str());
}

// The field holds the folder and the cursor after it.
void fill_name_field(Fl_File_Input* field, const std::string& folder) {
  const std::string start = folder.back() == '/' ? folder : folder + "/";
  field->value(start.c_str());
  field->position(field->size(), field->size());
}

// The name field of one open chooser and the chooser's own reaction to it (completion,
// browsing), which runs after ours.
struct NameField {
  std::string home;
  Fl_File_Chooser* chooser = nullptr;
  Fl_Callback* chooser_callback = nullptr;
  void* chooser_data = nullptr;
};

// A full path typed or pasted after the folder shown stands for itself, before the chooser
// completes or browses it.
void name_field_changed(Fl_Widget* w, void* data) {
  auto* field = static_cast<Fl_File_Input*>(w);
  auto* n = static_cast<NameField*>(data);
  const std::string text = field->value() ? field->value() : "";
  const bool finished = Fl::event() == FL_KEYBOARD &&
                        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
  // The chooser never sees a name too long for its buffers; Enter on one says why nothing
  // happens.
  if (too_long(text.c_str())) {
    if (finished) refuse_long_name();
    return;
  }
  const std::string name = gui_typed_name(text, n->home, finished);
  if (too_long(name.c_str())) {
    if (finished) refuse_long_name();
    return;
  }
  if (name != text) {
    // The part after the cursor is never touched: the cursor stays in front of it.
    const int after = std::max(0, field->size() - field->position());
    const int at = std::max(0, static_cast<int>(name.size()) - after);
    field->value(name.c_str());
    field->position(at, at);
  }
  // The chooser would take a lone '~' for the home folder at once and select it all, so that
  // the '/' after it replaced it: the '~' waits for the next key.
  if (name == "~") return;
  if (n->chooser_callback) n->chooser_callback(w, n->chooser_data);
  // Having gone into a folder the chooser may empty the field; it starts with that folder
  // again, so that what follows is taken in it.
  if (!name.empty() && field->size() == 0) {
    const char* now = n->chooser->directory();
    fill_name_field(field, now && *now ? now : "/");
  }
}

// FLTK's chooser shows the folder selected in its name field, and a name typed over that
// selection is taken as relative to the process and garbled as it is typed. The field starts
// with the folder and the cursor after it, so that a typed name lands in the folder shown.
void start_name_field(Fl_File_Chooser* chooser, const char* title, const std::string& folder,
                      NameField* n) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->label() || std::strcmp(w->label(), title) != 0) continue;
    if (Fl_File_Input* field = find_name_field(w)) {
      n->chooser = chooser;
      n->home = home_folder();
      n->chooser_callback = field->callback();
      n->chooser_data = field->user_data();
      field->callback(name_field_changed, n);
      field->maximum_size(kNameFieldSize);
      fill_name_field(field, folder);
      return;
    }
  }
}

std::string current_directory() {
  char buffer[PATH_MAX + 1];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

}  // namespace

int gui_native_file(const std::string& directory, const std::string& filter, std::string* path) {
  KeepCurrentDirectory keep;
  std::string start = directory;
  for (;;) {
    // FLTK's chooser takes a typed name relative to the process's directory: stand in the
    // shown folder while it is open (the directory is given back on return).
    if (chdir(start.c_str()) != 0) start = ".";
    const std::string folder = current_directory();
    NameField name_field;  // outlives the chooser that calls into it
    Fl_File_Chooser chooser(folder.c_str(), filter.c_str(), Fl_File_Chooser::CREATE, "Open");
    chooser.preview(0);
    chooser.show();
    start_name_field(&chooser, "Open", folder, &name_field);
    // The idle function does not run while the chooser is open.
    if (!gui_wait_until([&] { return !chooser.shown(); }, false)) return GUI_CANCEL;
    const char* value = chooser.value();
    if (!value || !*value) return GUI_CANCEL;
    if (too_long(value)) {
      if (refuse_long_name() == GUI_CANCEL) return GUI_CANCEL;
      continue;
    }
    char absolute[PATH_MAX + 1];
    fl_filename_absolute(absolute, sizeof absolute, value);
    std::string chosen = absolute;
    start = folder_of(chosen);
    if (is_directory(chosen)) continue;
    if (!is_directory(folder_of(chosen))) {
      if (fltk_box(FltkBox::Alert, "Open", (chosen + "\nThe folder does not exist.").c_str()) ==
          GUI_CANCEL)
        return GUI_CANCEL;
      continue;
    }
    if (exists(chosen)) {
      *path = chosen;
      return 0;
    }
    const int answer = fltk_box(FltkBox::Question, "Open",
                                (chosen + "\nThis file does not exist.\nCreate the file?").c_str());
    if (answer == GUI_CANCEL) return GUI_CANCEL;
    if (answer == 1) {
      *path = chosen;
      return 1;
    }
  }
}
