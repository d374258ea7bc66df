/*
 * Runs the application under a scripted GUI for the tests. A test calls start_app with a capture
 * provider, queues dialog answers and triggers menu actions through choose, and advances
 * processing by calling the idle callback directly with run_frames. What the application reported
 * is then read back from the script's message records. TearDown closes the application before the
 * GUI and the script it depends on.
 */
#include "tests/app/app_fixture.h"

#include <cstring>

#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/sources.h"
#include "platform/imaging/image_file.h"

namespace {

// The format list is only right when "AVI" is registered before any other file operation.
class ImagingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { img_register_avi_format(); }
};
// Registered during static initialisation, so SetUp runs before the first test. GoogleTest takes
// ownership of the object.
const auto* const g_imaging_environment =
    ::testing::AddGlobalTestEnvironment(new ImagingEnvironment);

}  // namespace

void AppTest::start_app(std::unique_ptr<CaptureProvider> provider) {
  gui_script_begin();
  gui_controls_open();
  gl_canvas_open();
  cap_use_provider(std::move(provider));
  // These globals outlive a test, so they are set again for every start.
  g_fps_frames = 1;
  g_fps_last_clock = 0;
  app_create_dialog();
  ASSERT_NE(app(), nullptr);
}

void AppTest::TearDown() {
  // Skipped when no application exists, for example after a start that failed.
  if (app() != nullptr) app_exit_cb(dialog());
  gui_close();
  gui_script_end();
  cap_use_provider(nullptr);
}

GuiElement* AppTest::menu_item(const char* title) {
  GuiElement* item = gui_script_find(gui_get_handle("app_menu"), "TITLE", title);
  // A missing item fails the test but does not stop it, so the caller still receives null.
  EXPECT_NE(item, nullptr) << title;
  return item;
}

std::vector<GuiElement*> AppTest::toolbar() {
  GuiElement* layout = gui_script_children(dialog()).at(0);
  return gui_script_children(gui_script_children(layout).at(0));
}

int AppTest::choose(const char* title) { return gui_script_invoke(menu_item(title), "ACTION"); }

int AppTest::choose(const char* title, const std::string& path, int list_answer) {
  // Answers are queued before the action runs, because the dialogs take them while it is running.
  // GUI_CANCEL queues no list answer.
  gui_script_push_file_answer(0, path.c_str());
  if (list_answer != GUI_CANCEL) gui_script_push_list_answer(list_answer);
  return choose(title);
}

void AppTest::open_video(const std::string& path) {
  EXPECT_EQ(choose("Open Input Video File...", path), GUI_CONTINUE);
}

void AppTest::save_as(const char* item, const std::string& path, const char* format) {
  const char* names[50];
  int count = 0;
  img_format_list(names, &count);
  int index = -1;
  // The answer is a position in the list on offer, and video items offer a shorter one. "GIF" is 1
  // there, but 4 in the full list, after AVI, TIFF, JPEG and PNG.
  bool recording = std::strstr(item, "Video") != nullptr;
  if (recording) {
    const char* offered[] = {"TIFF", "GIF", "AVI"};
    for (int i = 0; i < 3; i++)
      if (std::strcmp(offered[i], format) == 0) index = i;
  } else {
    for (int i = 0; i < count; i++)
      if (std::strcmp(names[i], format) == 0) index = i;
  }
  ASSERT_NE(index, -1) << format;
  choose(item, path, index);
}

void AppTest::run_frames(int n) {
  for (int i = 0; i < n; i++) EXPECT_EQ(app_idle_cb(), GUI_CONTINUE);
}

bool AppTest::frame_loop_installed() {
  // Registering returns the previous callback, so the current one is learned by swapping in null
  // and is then put back.
  GuiIdleCallback bound = gui_register_callback(GUI_IDLE_NAME, GuiIdleCallback(nullptr));
  if (bound != nullptr) gui_register_callback(GUI_IDLE_NAME, bound);
  return bound == app_idle_cb;
}

std::vector<Message> AppTest::messages() {
  std::vector<Message> out;
  for (const GuiScriptMessage& m : gui_script_messages()) out.emplace_back(m.title, m.text);
  return out;
}

std::vector<Message> AppTest::take_messages() {
  // Copied before the records are cleared, so the next call sees only newer messages.
  std::vector<Message> out = messages();
  gui_script_clear_records();
  return out;
}
