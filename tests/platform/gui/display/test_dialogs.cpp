// Message box, list dialog, file dialog, menu and close box for real.
#include "tests/platform/gui/display/display_fixture.h"

#include "platform/gui/gui_fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen {
  int idle_calls = 0;
  std::vector<GuiElement*> elements;
  int list_x = -1, list_y = -1, list_w = 0, list_h = 0;
};
Seen g_seen;

int count_idle() {
  ++g_seen.idle_calls;
  // While the list dialog is open it is FLTK's first window: note where it stands.
  Fl_Window* top = Fl::first_window();
  if (top && top->label() && std::strcmp(top->label(), "Capture Device Selection") == 0) {
    g_seen.list_x = top->x();
    g_seen.list_y = top->y();
    g_seen.list_w = top->w();
    g_seen.list_h = top->h();
  }
  return GUI_CONTINUE;
}

int on_element(GuiElement* e) {
  g_seen.elements.push_back(e);
  return GUI_CONTINUE;
}

int on_close(GuiElement* e) {
  g_seen.elements.push_back(e);
  return GUI_CLOSE;
}

class Dialogs : public DisplayGui {
 protected:
  void SetUp() override {
    DisplayGui::SetUp();
    g_seen = Seen{};
  }
};

TEST_F(Dialogs, MessageBoxIsModalAndTheIdleFunctionWaits) {
  gui_register_callback(GUI_IDLE_NAME, count_idle);
  in_background(keys_to("Error!", "Return"));
  gui_show_message("Error!", "No Capture Device available!");
  EXPECT_EQ(g_seen.idle_calls, 0);
}

TEST_F(Dialogs, ListDialogKeepsTheIdleFunctionAndReturnsTheChoice) {
  GuiElement* button = gui_create_button("Behind", "behind_cb");
  gui_register_callback("behind_cb", on_element);
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(button, nullptr));
  show(dialog, 10, 10);
  gui_register_callback(GUI_IDLE_NAME, count_idle);
  const char* items[] = {"0 - first camera", "1 - second camera", "2 - third camera"};

  // A click on the main window while the list is open reaches nothing; Down then Enter picks
  // the item after the initial one.
  in_background("xdotool search --sync --onlyvisible --name '^Capture Device Selection$' >/dev/null && "
                "xdotool mousemove " +
                std::to_string(screen_x(button) + 5) + " " + std::to_string(screen_y(button) + 5) +
                " click 1 && " + keys_to("Capture Device Selection", "Down Return"));
  int chosen = gui_list_dialog(1, "Capture Device Selection", 3, items, 1, 40, 10, nullptr);
  EXPECT_EQ(chosen, 1);
  EXPECT_GT(g_seen.idle_calls, 0);
  EXPECT_TRUE(g_seen.elements.empty());
  // Centred on the screen.
  int sx, sy, sw, sh;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  EXPECT_NEAR(g_seen.list_x + g_seen.list_w / 2, sx + sw / 2, 2);
  EXPECT_NEAR(g_seen.list_y + g_seen.list_h / 2, sy + sh / 2, 2);
}

TEST_F(Dialogs, ListDialogAcceptedUntouchedGivesTheInitialItemAndEscapeCancels) {
  const char* items[] = {"Format...", "Source..."};
  in_background(keys_to("Capture Device Selection", "Return"));
  EXPECT_EQ(gui_list_dialog(1, "Capture Device Selection", 2, items, 2, 20, 10, nullptr), 1);
  in_background(keys_to("Capture Device Selection", "Escape"));
  EXPECT_EQ(gui_list_dialog(1, "Capture Device Selection", 2, items, 1, 20, 10, nullptr), GUI_CANCEL);
}

class FileDialog : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    char pattern[] = "/tmp/talmora_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    FILE* f = std::fopen((dir_ + "/clip.avi").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    gui_register_callback(GUI_IDLE_NAME, count_idle);
  }
  void TearDown() override {
    std::remove((dir_ + "/clip.avi").c_str());
    rmdir(dir_.c_str());
    Dialogs::TearDown();
  }
  std::string current_directory() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }
  std::string dir_, cwd_;
};

TEST_F(FileDialog, AnExistingFileGivesZeroAndItsFullPath) {
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s\\*.*", dir_.c_str());  // a backslash separates too
  in_background(keys_to("Open", "c l i p period a v i Return"));  // typed after the folder
  EXPECT_EQ(gui_file_dialog(path), 0);
  EXPECT_EQ(std::string(path), dir_ + "/clip.avi");
  EXPECT_EQ(current_directory(), cwd_);
  EXPECT_EQ(g_seen.idle_calls, 0);
}

TEST_F(FileDialog, ANewFileIsAcceptedAfterTheQuestionAndGivesOne) {
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  // The question is a window titled "Open" too: it is answered once the chooser has gone.
  in_background(keys_to_then_gone("Open", "n e w period t i f Return") + " && " + keys_to("Open", "Return"));
  EXPECT_EQ(gui_file_dialog(path), 1);
  EXPECT_EQ(std::string(path), dir_ + "/new.tif");
  EXPECT_EQ(current_directory(), cwd_);
}

// What the user types (or pastes) after the folder the field starts with, and the file that
// must come back. "@" in either stands for the other folder, "%" for the one shown.
struct TypedName {
  const char* name;
  const char* typed;
  bool paste;
  const char* expected;
  bool over_field = false;  // typed over the whole field, selected first
};

void PrintTo(const TypedName& t, std::ostream* out) { *out << t.name; }

class FileDialogTypedName : public FileDialog, public ::testing::WithParamInterface<TypedName> {
 protected:
  void SetUp() override {
    FileDialog::SetUp();
    char pattern[] = "/tmp/talmora_other_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    other_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    for (const std::string& file : {other_ + "/clip.avi", dir_ + "/sub/clip.avi"}) {
      FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    const char* home = std::getenv("HOME");
    home_ = home ? home : "";
    had_home_ = home != nullptr;
    setenv("HOME", other_.c_str(), 1);
  }
  void TearDown() override {
    if (had_home_) {
      setenv("HOME", home_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    // The chooser keeps its preferences in the home folder it was given.
    std::system(("rm -rf '" + other_ + "'").c_str());
    std::remove((dir_ + "/sub/clip.avi").c_str());
    rmdir((dir_ + "/sub").c_str());
    FileDialog::TearDown();
  }
  std::string filled(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
      if (*c == '@') {
        out += other_;
      } else if (*c == '%') {
        out += dir_;
      } else {
        out += *c;
      }
    }
    return out;
  }
  std::string other_, home_;
  bool had_home_ = false;
};

TEST_P(FileDialogTypedName, NamesTheFileItSaysAndNothingElse) {
  const TypedName& t = GetParam();
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  const std::string typed = filled(t.typed);
  if (t.paste) {
    // The clipboard of this very process: Ctrl+V in the name field pastes it at the cursor.
    Fl::copy(typed.c_str(), static_cast<int>(typed.size()), 1);
    in_background(keys_to("Open", "ctrl+v Return"));
  } else {
    const std::string select = t.over_field ? "key ctrl+a " : "";
    in_background("xdotool search --sync --onlyvisible --name '^Open$' windowfocus --sync " + select +
                  "type --delay 80 '" + typed + "' && xdotool key Return");
  }
  const int result = gui_file_dialog(path);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::string(path), filled(t.expected));
  EXPECT_EQ(current_directory(), cwd_);
}

INSTANTIATE_TEST_SUITE_P(
    FullAndRelative, FileDialogTypedName,
    ::testing::Values(TypedName{"FullPathTyped", "@/clip.avi", false, "@/clip.avi"},
                      TypedName{"FullPathPasted", "@/clip.avi", true, "@/clip.avi"},
                      TypedName{"HomeFolderTyped", "~/clip.avi", false, "@/clip.avi"},
                      TypedName{"HomeFolderPasted", "~/clip.avi", true, "@/clip.avi"},
                      TypedName{"RelativeNameTyped", "sub/clip.avi", false, "%/sub/clip.avi"},
                      // The chooser takes a name that is not a full path as relative to the
                      // process's directory: the folder shown must be that directory meanwhile.
                      TypedName{"BareNameTypedOverTheField", "clip.avi", false, "%/clip.avi", true}),
    [](const ::testing::TestParamInfo<TypedName>& info) { return std::string(info.param.name); });

TEST_F(FileDialog, CancelLeavesTheBuffer) {
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  const std::string before = path;
  in_background(keys_to("Open", "Escape"));
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  EXPECT_EQ(std::string(path), before);
}

// A name longer than the chooser can hold, typed or pasted, is refused with a message and never
// handed back cut; the dialog stays open and usable.
class FileDialogLongName : public FileDialog, public ::testing::WithParamInterface<bool> {};

TEST_P(FileDialogLongName, IsRefusedWithAMessageAndNeverCut) {
  const bool paste = GetParam();
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  const std::string before = path;
  const std::string name(4000, 'n');
  const std::string alerted = dir_ + "/alerted";
  if (paste) Fl::copy(name.c_str(), static_cast<int>(name.size()), 1);
  const std::string enter = paste ? "xdotool key ctrl+v" : "xdotool type --delay 1 " + name;
  // The message is a second window titled "Open": once it is seen, it is answered, and once it
  // is gone the chooser is cancelled.
  const std::string other_open = "xdotool search --onlyvisible --name '^Open$' 2>/dev/null | "
                                 "grep -vx \"$chooser\" | head -1";
  in_background("chooser=$(xdotool search --sync --onlyvisible --name '^Open$' | head -1); "
                "xdotool windowfocus --sync $chooser; " + enter + "; xdotool key Return; "
                "for i in $(seq 300); do box=$(" + other_open + "); "
                "if [ -n \"$box\" ]; then touch '" + alerted + "'; xdotool windowfocus --sync $box "
                "key Return; break; fi; sleep 0.1; done; "
                "for i in $(seq 300); do [ -z \"$(" + other_open + ")\" ] && break; sleep 0.1; done; "
                "xdotool windowfocus --sync $chooser key Escape");
  const int result = gui_file_dialog(path);
  struct stat st;
  EXPECT_EQ(stat(alerted.c_str(), &st), 0) << "no message said why the name was refused";
  std::remove(alerted.c_str());
  EXPECT_EQ(result, GUI_CANCEL);
  EXPECT_EQ(std::string(path), before);
  EXPECT_EQ(current_directory(), cwd_);
}

std::string typed_or_pasted(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Pasted" : "Typed";
}

INSTANTIATE_TEST_SUITE_P(TypedAndPasted, FileDialogLongName, ::testing::Values(false, true),
                         typed_or_pasted);

// The chooser's name field, as the layer fills it: found in the window titled "Open" by its
// class, given the layer's callback and its size limit, and holding the folder shown.
struct NameFieldSeen {
  bool found = false;
  std::string value;
  int maximum_size = 0;
};
NameFieldSeen g_field;

Fl_File_Input* name_field_in(Fl_Widget* w) {
  if (auto* field = dynamic_cast<Fl_File_Input*>(w)) return field;
  if (Fl_Group* g = w->as_group())
    for (int i = 0; i < g->children(); ++i)
      if (Fl_File_Input* field = name_field_in(g->child(i))) return field;
  return nullptr;
}

void look_at_name_field(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->shown() || !w->label() || std::strcmp(w->label(), "Open") != 0) continue;
    if (Fl_File_Input* field = name_field_in(w)) {
      g_field.found = true;
      g_field.value = field->value() ? field->value() : "";
      g_field.maximum_size = field->maximum_size();
    }
    DisplayGui::in_background(DisplayGui::keys_to("Open", "Escape"));  // cancels the chooser
    return;
  }
  Fl::repeat_timeout(0.05, look_at_name_field);
}

// What the layer relies on in FLTK's chooser (its title, its name field's class): a newer FLTK
// that changes either fails here.
TEST_F(FileDialog, TheChoosersNameFieldIsFoundAndStartsWithTheFolder) {
  g_field = NameFieldSeen{};
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  Fl::add_timeout(0.05, look_at_name_field);
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  Fl::remove_timeout(look_at_name_field);
  ASSERT_TRUE(g_field.found) << "no name field in the window titled Open";
  EXPECT_EQ(g_field.value, dir_ + "/");
  EXPECT_GT(g_field.maximum_size, 0);
  EXPECT_LE(g_field.maximum_size, FL_PATH_MAX - 2) << "longer than FLTK's path buffers";
}

// A window of the program's own (a device's settings) runs a main loop inside a callback of
// another window, and that window's controls stay live meanwhile: a press on one of them runs
// only after the callback that waits has returned, never under it.
struct HeldPress {
  GuiElement* inner = nullptr;
  bool opener_running = false;
  bool other_ran = false;
  bool other_ran_inside_opener = false;
};
HeldPress g_press;

int open_inner_cb(GuiElement*) {
  g_press.opener_running = true;
  gui_show_dialog_at(g_press.inner, 400, 400);
  gui_main_loop();
  g_press.opener_running = false;
  return GUI_CONTINUE;
}

int other_press_cb(GuiElement*) {
  g_press.other_ran = true;
  g_press.other_ran_inside_opener = g_press.opener_running;
  return GUI_CONTINUE;
}

int inner_done_cb(GuiElement*) { return GUI_CLOSE; }

TEST_F(Dialogs, APressOnAWindowWhoseCallbackWaitsRunsAfterItReturned) {
  g_press = HeldPress{};
  gui_register_callback("open_inner_cb", open_inner_cb);
  gui_register_callback("other_press_cb", other_press_cb);
  gui_register_callback("inner_done_cb", inner_done_cb);
  GuiElement* opener = gui_create_button("open", "open_inner_cb");
  GuiElement* other = gui_create_button("other", "other_press_cb");
  GuiElement* dialog = gui_create_dialog(gui_create_hbox(opener, other, nullptr));
  g_press.inner = gui_create_dialog(gui_create_button("done", "inner_done_cb"));
  gui_set_attribute(g_press.inner, "TITLE", "Inner");
  show(dialog, 10, 10);
  const std::string at_other = std::to_string(screen_x(other) + other->w / 2) + " " +
                               std::to_string(screen_y(other) + other->h / 2);
  // Once the inner window is up: the other button pressed, then the inner one's.
  in_background("inner=$(xdotool search --sync --onlyvisible --name '^Inner$' | head -1); "
                "xdotool mousemove " + at_other + " click 1; "
                "xdotool mousemove --window $inner 5 5 click 1");
  xdotool("mousemove " + std::to_string(screen_x(opener) + opener->w / 2) + " " +
          std::to_string(screen_y(opener) + opener->h / 2) + " click 1");
  ASSERT_TRUE(run_until([] { return g_press.other_ran; })) << "the press never ran";
  EXPECT_FALSE(g_press.opener_running) << "the inner window's loop did not end";
  EXPECT_FALSE(g_press.other_ran_inside_opener) << "the press ran under the waiting callback";
}

// The keys go once the menu is open: the pointer grabbed and the pull-down on the screen.
void keys_when_menu_open(void*) {
  if (Fl::grab() && DisplayGui::popup_shown()) {
    DisplayGui::in_background("xdotool key --delay 100 Down Return");
  } else {
    Fl::repeat_timeout(0.05, keys_when_menu_open);
  }
}

TEST_F(Dialogs, MenuItemsReachTheirCallbacksAndInactiveOnesAreSkipped) {
  GuiElement* one = gui_create_menu_item("One", "one_cb");
  GuiElement* two = gui_create_menu_item("Two", "two_cb");
  gui_set_attribute(one, "ACTIVE", "NO");
  gui_register_callback("one_cb", on_element);
  gui_register_callback("two_cb", on_element);
  gui_set_handle("test_menu",
                 gui_create_menu(gui_create_submenu("File", gui_create_menu(one, gui_create_separator(), two, nullptr)),
                                 nullptr));
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(gui_create_label("body"), nullptr));
  gui_set_attribute(dialog, "MENU", "test_menu");
  gui_set_attribute(dialog, "RASTERSIZE", "200x100");
  show(dialog, 30, 30);
  Fl_Window* window = dialog->native_dialog->window;
  // An open menu runs FLTK's own loop until it closes, with the pointer grabbed: once the grab
  // is seen the keys come from another process.
  Fl::add_timeout(0.05, keys_when_menu_open);
  xdotool("mousemove " + std::to_string(window->x() + 15) + " " + std::to_string(window->y() + 8) +
          " click 1");
  ASSERT_TRUE(run_until([] { return !g_seen.elements.empty(); }));
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{two}));
}

TEST_F(Dialogs, TheCloseBoxRunsCloseCbAndEndsTheLoop) {
  GuiElement* dialog = gui_create_dialog(gui_create_label("close me"));
  gui_set_attribute(dialog, "CLOSE_CB", "exit_cb");
  gui_register_callback("exit_cb", on_close);
  show(dialog, 50, 50);
  // What a window manager sends when its close box is pressed.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = fl_xid(dialog->native_dialog->window);
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  ASSERT_TRUE(run_until([] { return !g_seen.elements.empty(); }));
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{dialog}));
  EXPECT_FALSE(gui_script_visible(dialog));
}

}  // namespace
