// The main window's toolbar on the real display: its four picture buttons show their
// pictures, the inactive twins while configure and start/stop are inactive, and the
// "BGCOLOR" pixels in the colour of the button face.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_data.h"
#include "app/main_window.h"
#include "icons/icon_lib.h"
#include "platform/gui/gui.h"
#include "tests/icons/display/screen_capture.h"
#include "tests/patience.h"

namespace {

// The idle callback takes no arguments, so pump hands it the deadline through this variable.
std::chrono::steady_clock::time_point g_pump_until;

// Runs whenever the main loop is idle and ends that loop once the deadline has passed. The short
// sleep keeps the wait from using a whole processor core.
int stop_at_deadline() {
  if (std::chrono::steady_clock::now() >= g_pump_until) return GUI_CLOSE;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return GUI_CONTINUE;
}

// Lets the toolkit draw for a while.
void pump(double seconds) {
  g_pump_until = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(seconds));
  gui_register_callback(GUI_IDLE_NAME, stop_at_deadline);
  gui_main_loop();
  // Without this the callback would stay registered and close any later main loop at once, its
  // deadline being long past.
  gui_register_callback(GUI_IDLE_NAME, nullptr);
}

// Each test opens the toolkit, creates the pictures, shows one dialog and then judges captures of
// its window.
class ToolbarPictures : public ::testing::Test {
 protected:
  AppData* app = nullptr;
  GuiElement* dialog = nullptr;

  void SetUp() override {
    // Needs the X display; without one this fails, it never skips.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run under xvfb-run";
    ASSERT_EQ(gui_open(), GUI_OK) << "cannot open the X display";
    gui_controls_open();
    gl_canvas_open();
    icon_lib_create_all();
  }
  void TearDown() override {
    gui_controls_close();
    gui_close();
    // The toolbar was built with this pointer, so it is freed only after the GUI is closed. It is
    // still null in a test that shows no main toolbar, and free accepts that.
    std::free(app);
  }

  void show(GuiElement* content) {
    dialog = gui_create_dialog(content);
    ASSERT_EQ(gui_show_dialog_at(dialog, 24, 24), GUI_OK);
  }

  void show_main_toolbar() {
    app = static_cast<AppData*>(std::calloc(1, sizeof(AppData)));
    ASSERT_NE(app, nullptr);
    show(app_create_toolbar(app));
  }

  // Waits (kPatience at most) until every wanted picture is on the screen.
  Capture capture_showing(const std::vector<const char*>& wanted) {
    // Drawing takes an unknown time, so the window is captured again and again with the toolkit
    // running in between. When time runs out the last capture is returned as it is, and the
    // caller's checks then name the picture that is missing.
    Capture shot;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (std::chrono::steady_clock::now() < until) {
      shot = capture_dialog(dialog);
      // An unreadable window counts as not ready yet and is tried again.
      bool all = !shot.pixels.empty();
      for (const char* name : wanted)
        if (all && find_picture(shot, expected_picture(name)).empty()) all = false;
      if (all) break;
      pump(0.2);
    }
    return shot;
  }

  // The picture is there once; its "BGCOLOR" pixels have the colour of the face around it.
  void expect_picture_on_face(const Capture& shot, const char* name) {
    SCOPED_TRACE(name);
    const std::vector<std::optional<Rgb>> picture = expected_picture(name);
    const std::vector<Placement> found = find_picture(shot, picture);
    ASSERT_EQ(found.size(), 1u);
    const Placement at = found[0];
    // These two limits leave a column of face on either side for the samples below. A picture at x
    // = 1 covers columns 1 to 23, and the samples come from columns 0 and 24.
    ASSERT_GE(at.x, 1);
    ASSERT_LE(at.x + 23, shot.width - 1);
    // Row 11 is the middle one of the picture's 23 rows.
    const Rgb face = shot.at(at.x - 1, at.y + 11);
    EXPECT_EQ(shot.at(at.x + 23, at.y + 11), face) << "the face differs left and right";
    int background_pixels = 0;
    for (int i = 0; i < 23 * 23; ++i) {
      // find_picture has already matched the coloured pixels, so only the background ones are left
      // to compare.
      if (picture[i]) continue;
      ++background_pixels;
      EXPECT_EQ(shot.at(at.x + i % 23, at.y + i / 23), face)
          << "row " << i / 23 << ", column " << i % 23;
    }
    // A picture without background pixels would pass the loop without a single comparison.
    EXPECT_GT(background_pixels, 0);
  }

  void expect_absent(const Capture& shot, const char* name) {
    EXPECT_TRUE(find_picture(shot, expected_picture(name)).empty()) << name << " is shown";
  }
};

TEST_F(ToolbarPictures, InactiveTwinsWhileConfigureAndStartStopAreInactive) {
  show_main_toolbar();
  const Capture shot = capture_showing({"icon_lib_open", "icon_lib_connect",
                                        "icon_lib_configure_inactive",
                                        "icon_lib_capture_inactive"});
  ASSERT_FALSE(shot.pixels.empty()) << "the toolbar's window cannot be read";
  for (const char* name : {"icon_lib_open", "icon_lib_connect", "icon_lib_configure_inactive",
                           "icon_lib_capture_inactive"})
    expect_picture_on_face(shot, name);
  // The twins differ in their palettes, so finding one does not rule out the other, which is
  // searched for separately.
  expect_absent(shot, "icon_lib_configure");
  expect_absent(shot, "icon_lib_capture");
}

TEST_F(ToolbarPictures, ActivePicturesOnceConfigureAndStartStopAreActive) {
  show_main_toolbar();
  // The dialog is already shown here, so the change has to reach the screen through a redraw,
  // which capture_showing waits for.
  gui_set_attribute(app->configure_button, "ACTIVE", "YES");
  gui_set_attribute(app->capture_toggle, "ACTIVE", "YES");
  const Capture shot = capture_showing({"icon_lib_open", "icon_lib_connect",
                                        "icon_lib_configure", "icon_lib_capture"});
  ASSERT_FALSE(shot.pixels.empty()) << "the toolbar's window cannot be read";
  for (const char* name :
       {"icon_lib_open", "icon_lib_connect", "icon_lib_configure", "icon_lib_capture"})
    expect_picture_on_face(shot, name);
  expect_absent(shot, "icon_lib_configure_inactive");
  expect_absent(shot, "icon_lib_capture_inactive");
}

// Palettes written with three digits per number ("074 074 074") and with sixteen entries
// draw in exactly their decimal colours.
TEST_F(ToolbarPictures, ThreeDigitPalettesDrawTheirDecimalColours) {
  const std::vector<const char*> names = {"icon_lib_save", "icon_lib_help", "icon_lib_freeze",
                                          "icon_lib_transfer"};
  std::vector<GuiElement*> buttons;
  for (const char* name : names) {
    GuiElement* button = gui_create_button("", nullptr);
    // The button refers to its picture by the registered name, the same name that expected_picture
    // looks up.
    gui_set_attribute(button, "IMAGE", name);
    buttons.push_back(button);
  }
  show(gui_create_hbox(buttons[0], buttons[1], buttons[2], buttons[3], nullptr));
  const Capture shot = capture_showing(names);
  ASSERT_FALSE(shot.pixels.empty()) << "the window cannot be read";
  for (const char* name : names) expect_picture_on_face(shot, name);
}

}  // namespace
