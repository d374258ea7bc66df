// A request to end the loop, made from a signal handler, reaches a loop that waits for events
// and every dialog that waits for the user.
#include "tests/platform/gui/display/display_fixture.h"

#include "platform/gui/gui_fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

void end_loop_on_signal(int) { gui_request_loop_end(); }

bool g_idle_ran = false;
int note_idle_and_close() {
  g_idle_ran = true;
  return GUI_CLOSE;
}

// Waits until the thread sleeps in the kernel: the loop blocked in its wait for an event.
// False when it never did within the patience.
bool wait_until_asleep(pid_t thread) {
  const std::string stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    const size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class LoopEndRequest : public DisplayGui {};

TEST_F(LoopEndRequest, ASignalEndsAWaitingLoopAndLeavesTheDialogShown) {
  GuiElement* dialog = gui_create_dialog(gui_create_label("waiting"));
  show(dialog, 40, 40);
  struct sigaction action = {};
  action.sa_handler = end_loop_on_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);

  // No idle function is bound: the loop waits for an event that never comes.
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  const pthread_t loop_thread = pthread_self();
  const pid_t loop_id = pid_t(syscall(SYS_gettid));
  std::thread sender([loop_thread, loop_id] {
    EXPECT_TRUE(wait_until_asleep(loop_id)) << "the loop never waited for an event";
    pthread_kill(loop_thread, SIGUSR1);
  });
  EXPECT_EQ(gui_main_loop(), 0);
  sender.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(gui_script_visible(dialog));

  // The request was taken: a later loop runs until something else ends it.
  g_idle_ran = false;
  gui_register_callback(GUI_IDLE_NAME, note_idle_and_close);
  gui_main_loop();
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  EXPECT_TRUE(g_idle_ran);
}

// Even when the signal lands on another thread than the loop's, the loop wakes.
TEST_F(LoopEndRequest, ARequestFromAnotherThreadWakesTheLoop) {
  GuiElement* dialog = gui_create_dialog(gui_create_label("waiting"));
  show(dialog, 40, 40);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  const pid_t loop_id = pid_t(syscall(SYS_gettid));
  std::thread sender([loop_id] {
    EXPECT_TRUE(wait_until_asleep(loop_id)) << "the loop never waited for an event";
    gui_request_loop_end();
  });
  EXPECT_EQ(gui_main_loop(), 0);
  sender.join();
}


// A termination signal while a dialog waits for the user: the dialog closes as cancelled, and
// every dialog after it in the same callback returns at once, until a main loop has ended.
class EndWhileADialogWaits : public DisplayGui {
 protected:
  void SetUp() override {
    DisplayGui::SetUp();
    struct sigaction action = {};
    action.sa_handler = end_loop_on_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before_), 0);
    char pattern[] = "/tmp/talmora_end_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::remove((dir_ + "/new.tif").c_str());
    rmdir(dir_.c_str());
    sigaction(SIGUSR1, &before_, nullptr);
    DisplayGui::TearDown();
  }
  // Sends the signal from another process once the shell command has seen the dialog.
  static void signal_after(const std::string& seen) {
    in_background(seen + " && kill -USR1 " + std::to_string(getpid()));
  }
  static std::string window_shown(const std::string& title) {
    return "xdotool search --sync --onlyvisible --name '^" + title + "$' >/dev/null";
  }
  // A dialog that is opened after the request must not wait: if one does, this notes it and
  // takes every window away again, so that the test fails instead of hanging.
  static void watchdog(void*) {
    waited_ = true;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::first_window()) w->hide();
    Fl::repeat_timeout(1.0, watchdog);
  }
  template <class Dialog> static int at_once(Dialog dialog) {
    waited_ = false;
    Fl::add_timeout(3.0, watchdog);
    const int result = dialog();
    Fl::remove_timeout(watchdog);
    return result;
  }
  // The request is taken by the next main loop: then dialogs wait for the user again.
  static void end_and_take_the_request() {
    EXPECT_TRUE(gui_loop_end_requested());
    gui_main_loop();
    EXPECT_FALSE(gui_loop_end_requested());
  }
  static bool waited_;
  struct sigaction before_ = {};
  std::string dir_;
};
bool EndWhileADialogWaits::waited_ = false;

TEST_F(EndWhileADialogWaits, TheMessageBoxCloses) {
  signal_after(window_shown("Error!"));
  gui_show_message("Error!", "No Capture Device available!");
  EXPECT_EQ(Fl::first_window(), nullptr) << "the message box is still there";
  at_once([] {
    gui_show_message("Message", "Video file closed.");
    return 0;
  });
  EXPECT_FALSE(waited_) << "a message box waited after the request";
  end_and_take_the_request();
}

TEST_F(EndWhileADialogWaits, TheListDialogIsCancelled) {
  const char* items[] = {"TIFF", "GIF", "AVI"};
  signal_after(window_shown("Format Selection"));
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 2, 20, 10, nullptr), GUI_CANCEL);
  EXPECT_EQ(at_once([&] { return gui_list_dialog(1, "Format Selection", 3, items, 1, 20, 10, nullptr); }),
            GUI_CANCEL);
  EXPECT_FALSE(waited_) << "a list dialog waited after the request";
  end_and_take_the_request();
  // And then the list waits for its answer again.
  in_background(keys_to("Format Selection", "Return"));
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 3, 20, 10, nullptr), 2);
}

TEST_F(EndWhileADialogWaits, TheFileDialogIsCancelledAndItsBufferKept) {
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  const std::string before = path;
  signal_after(window_shown("Open"));
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  EXPECT_EQ(std::string(path), before);
  EXPECT_EQ(at_once([&] { return gui_file_dialog(path); }), GUI_CANCEL);
  EXPECT_FALSE(waited_) << "a file dialog waited after the request";
  EXPECT_EQ(std::string(path), before);
  end_and_take_the_request();
}

// The file dialog's own question ("Create the file?") is a loop of the toolkit's.
TEST_F(EndWhileADialogWaits, TheFileDialogsQuestionIsCancelled) {
  char path[GUI_PATH_SIZE] = {0};
  std::snprintf(path, sizeof path, "%s/*.*", dir_.c_str());
  const std::string before = path;
  // The question is a window titled "Open" too: the signal goes once the chooser has gone and
  // the question is shown.
  in_background(keys_to_then_gone("Open", "n e w period t i f Return") + " && " + window_shown("Open") +
                " && kill -USR1 " + std::to_string(getpid()));
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  EXPECT_EQ(std::string(path), before) << "the file was taken as chosen";
  EXPECT_EQ(Fl::first_window(), nullptr) << "the question is still there";
  end_and_take_the_request();
}

// A modal dialog of the program's own (a device's settings) runs a main loop inside a callback
// of the main loop; the request ends both, and a dialog the callback opens afterwards does not
// wait.
struct Nested {
  GuiElement* settings = nullptr;
  bool inner_returned = false;
  int file_result = 0;
  bool outer_running = false;
};
Nested g_nested;

void open_settings(void*) {
  gui_show_dialog_at(g_nested.settings, -1, -1);
  gui_main_loop();
  g_nested.inner_returned = true;
  g_nested.outer_running = !gui_loop_end_requested();
  char path[GUI_PATH_SIZE] = "/tmp/*.*";
  g_nested.file_result = gui_file_dialog(path);
}

TEST_F(EndWhileADialogWaits, AModalDialogsOwnLoopEndsAndSoDoesTheMainLoop) {
  g_nested = Nested{};
  GuiElement* main_window = gui_create_dialog(gui_create_label("main"));
  g_nested.settings = gui_create_dialog(gui_create_label("brightness"));
  gui_set_attribute(g_nested.settings, "TITLE", "Source");
  show(main_window, 20, 20);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  Fl::add_timeout(0.1, open_settings);
  signal_after(window_shown("Source"));
  waited_ = false;
  Fl::add_timeout(20.0, watchdog);
  EXPECT_EQ(gui_main_loop(), 0);
  Fl::remove_timeout(watchdog);
  EXPECT_FALSE(waited_) << "the loops did not end";
  EXPECT_TRUE(g_nested.inner_returned);
  EXPECT_FALSE(g_nested.outer_running) << "the inner loop took the request for itself";
  EXPECT_EQ(g_nested.file_result, GUI_CANCEL);
  EXPECT_FALSE(gui_loop_end_requested());
}

// A pull-down menu runs the toolkit's own loop while it is open, with the pointer grabbed.
bool g_menu_item_chosen = false;
int note_menu_item(GuiElement*) {
  g_menu_item_chosen = true;
  return GUI_CONTINUE;
}

void signal_when_menu_open(void*) {
  if (Fl::grab()) {
    raise(SIGUSR1);
  } else {
    Fl::repeat_timeout(0.05, signal_when_menu_open);
  }
}

TEST_F(EndWhileADialogWaits, AnOpenMenuClosesChoosingNothing) {
  g_menu_item_chosen = false;
  gui_register_callback("item_cb", note_menu_item);
  gui_set_handle("end_menu", gui_create_menu(gui_create_submenu(
                                 "File", gui_create_menu(gui_create_menu_item("One", "item_cb")))));
  GuiElement* dialog = gui_create_dialog(gui_create_label("body"));
  gui_set_attribute(dialog, "MENU", "end_menu");
  gui_set_attribute(dialog, "RASTERSIZE", "200x100");
  show(dialog, 30, 30);
  Fl_Window* window = dialog->native_dialog->window;
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  Fl::add_timeout(0.05, signal_when_menu_open);
  xdotool("mousemove " + std::to_string(window->x() + 15) + " " + std::to_string(window->y() + 8) +
          " click 1");
  EXPECT_EQ(gui_main_loop(), 0);
  Fl::remove_timeout(signal_when_menu_open);
  EXPECT_EQ(Fl::grab(), nullptr) << "the menu is still open";
  EXPECT_FALSE(g_menu_item_chosen);
  EXPECT_FALSE(gui_loop_end_requested());
}

}  // namespace
