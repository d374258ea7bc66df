// The real program's Source dialog with the fake V4L2 camera (preloaded into the program
// only): a camera with many settings on a 1,024-line screen, settings the camera refuses, and
// a camera pulled out while the dialog is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometry(Window w) {
  std::istringstream out(shell("xdotool getwindowgeometry --shell " + std::to_string(w)));
  Geometry g;
  for (std::string line; std::getline(out, line);) {
    const auto value = [&](const char* name) { return std::atoi(line.c_str() + std::string(name).size()); };
    if (line.rfind("X=", 0) == 0) g.x = value("X=");
    if (line.rfind("Y=", 0) == 0) g.y = value("Y=");
    if (line.rfind("WIDTH=", 0) == 0) g.width = value("WIDTH=");
    if (line.rfind("HEIGHT=", 0) == 0) g.height = value("HEIGHT=");
  }
  return g;
}

int screen_height() {
  std::istringstream out(shell("xdotool getdisplaygeometry"));
  int width = 0, height = 0;
  out >> width >> height;
  return height;
}

// The OK button sits in the lower right corner, inside the dialog's margin of 8 pixels and, when
// the dialog scrolls, left of its scroll bar.
void click_ok(Window dialog, bool scrolls) {
  const Geometry g = geometry(dialog);
  const int right = g.width - 8 - (scrolls ? 16 : 0);
  shell("xdotool mousemove --window " + std::to_string(dialog) + " " + std::to_string(right - 12) + " " +
        std::to_string(g.height - 12) + " click 1");
}

// Drags the first setting's slider (just below its label) to the right, a step at a time.
void drag_first_slider(Window dialog) {
  const std::string w = std::to_string(dialog);
  shell("xdotool mousemove --sync --window " + w + " 40 44");
  shell("xdotool mousedown 1");
  for (int x = 60; x <= 200; x += 20) shell("xdotool mousemove --window " + w + " " + std::to_string(x) + " 44");
  shell("xdotool mouseup 1");
}

Window open_source_dialog(AppSession& app) {
  app.menu("Capture", 3);  // "Configure Device..."
  if (!app.answer_list("Configuration Dialog Selection", 1)) return 0;  // "Source..."
  return app.wait_window("Source");
}

bool views_show_the_picture(AppSession& app) {
  const std::vector<Window> views = app.views();
  return views.size() == 2 &&
         picture_errors(app.view_pixels(views[0], kWidth, kHeight).data(), kWidth, kHeight) == 0;
}

// "Connect Input Device...": one camera, no list; it goes live.
void connect_camera(AppSession& app) {
  app.menu("Capture", 2);
  ASSERT_TRUE(wait_until([&] { return views_show_the_picture(app); })) << "the camera never showed its picture";
}

// In the Source dialog: the first setting moved, then OK, which closes it.
void move_a_setting_and_ok(AppSession& app) {
  const Window source = open_source_dialog(app);
  ASSERT_NE(source, 0u) << "no Source dialog";
  drag_first_slider(source);
  click_ok(source, false);
  ASSERT_TRUE(app.wait_gone(source)) << "OK did not close the Source dialog";
}

TEST(CameraDialogs, ManySettingsScrollOnTheScreenAndOkAndEscapeCloseTheDialog) {
  TestDir test_dir;
  use_fake_camera("many");
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  ASSERT_NO_FATAL_FAILURE(connect_camera(app));

  Window source = open_source_dialog(app);
  ASSERT_NE(source, 0u) << "no Source dialog";
  const Geometry g = geometry(source);
  EXPECT_GE(g.y, 0);
  EXPECT_LE(g.y + g.height, screen_height()) << "the dialog is taller than the screen";
  // The wheel over the settings scrolls to the bottom, where OK is; X delivers the wheel's
  // clicks before the button's, so OK is in place when the click comes.
  shell("xdotool mousemove --window " + std::to_string(source) + " 60 " + std::to_string(g.height / 2) +
        " click --repeat 400 --delay 1 5");
  click_ok(source, true);
  EXPECT_TRUE(app.wait_gone(source)) << "OK did not close the Source dialog";

  source = open_source_dialog(app);
  ASSERT_NE(source, 0u) << "no Source dialog the second time";
  app.press_keys(source, "Escape");
  EXPECT_TRUE(app.wait_gone(source)) << "Escape did not close the Source dialog";
  expect_exit_by_close_box(app);
}

TEST(CameraDialogs, ARefusedSettingIsReportedAfterTheDialog) {
  TestDir test_dir;
  use_fake_camera("uvc", "sctrl_eio");
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  ASSERT_NO_FATAL_FAILURE(connect_camera(app));
  ASSERT_NO_FATAL_FAILURE(move_a_setting_and_ok(app));
  // "Could not set configuration."
  EXPECT_TRUE(app.answer_box("Error!")) << "no message after the refused setting";
  expect_exit_by_close_box(app);
}

TEST(CameraDialogs, ACameraPulledOutDuringTheDialogIsReportedAfterOk) {
  TestDir test_dir;
  use_fake_camera("uvc", "unplug_on_set");  // the camera goes as the setting is made
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  ASSERT_NO_FATAL_FAILURE(connect_camera(app));
  ASSERT_NO_FATAL_FAILURE(move_a_setting_and_ok(app));
  EXPECT_TRUE(app.answer_box("Error!")) << "no message after OK";
  // The toggle is off: Start/Stop tries to start the camera, which is gone, and says so.
  app.menu("Capture", 4);
  EXPECT_TRUE(app.answer_box("Error!")) << "Start/Stop did not try to start the camera";
  expect_exit_by_close_box(app);
}

}  // namespace
