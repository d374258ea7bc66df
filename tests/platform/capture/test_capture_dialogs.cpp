/*
 * Runs the capture dialogs against a synthetic camera, with the user's part played by a GUI
 * script. The fixture sets up the GUI and a connected capture for each test, and show() opens a
 * dialog by its name. List dialogs take an answer queued before they are shown, while the settings
 * dialog is worked from the idle callback. The tests then check the lists requested, the frame
 * size or the values that reached the feed.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/capture/capture.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "tests/platform/capture/synthetic_provider.h"

namespace {

struct CaptureDeleter {
  void operator()(Capture* c) const { cap_destroy(c); }
};

class CaptureDialogShow : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_script_begin();
    gui_open();
    gui_controls_open();
    SyntheticCamera camera;
    camera.width = 640;
    camera.height = 480;
    camera.formats = {{"YUYV", 1, 640, 480}, {"YUYV", 1, 160, 120}, {"MJPG", 2, 1280, 720}};
    camera.controls = {{7, "Brightness", 0, 200, 10, 100}};
    camera.inputs = {"Composite", "S-Video"};
    camera.tuner = true;
    cap_use_provider(std::make_unique<SyntheticProvider>(std::vector<SyntheticCamera>{camera}, feed_));
    capture_.reset(cap_create());
    ASSERT_NE(capture_, nullptr);
    ASSERT_EQ(cap_connect(capture_.get(), 0), 1);
  }
  // Undoes SetUp in reverse: the capture goes while the GUI is still open, and the script ends
  // last.
  void TearDown() override {
    capture_.reset();
    gui_close();
    gui_script_end();
  }
  // Searches by name because a dialog's index depends on what the device has. A missing dialog
  // gives 0, which also fails the callers' check for a nonzero result.
  int show(const char* name) {
    for (int i = 0; i < cap_dialog_count(capture_.get()); i++)
      if (std::string(cap_dialog_name(capture_.get(), i)) == name) return cap_show_dialog(capture_.get(), i, nullptr);
    ADD_FAILURE() << "no dialog " << name;
    return 0;
  }
  std::shared_ptr<SyntheticFeed> feed_ = std::make_shared<SyntheticFeed>();
  std::unique_ptr<Capture, CaptureDeleter> capture_;
};

TEST_F(CaptureDialogShow, FormatChoiceChangesTheFrameSize) {
  int w = 0, h = 0;
  cap_frame_size(capture_.get(), &w, &h);
  ASSERT_EQ(w, 640);  // 320 x 240 is not offered: the device keeps its own size

  // Answers count from 0, so 1 picks the second entry, 160 x 120; the request's initial entry
  // counts from 1, so 1 there means 640 x 480.
  gui_script_push_list_answer(1);
  EXPECT_NE(show("Format..."), 0);
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  const GuiScriptListRequest& request = gui_script_list_requests()[0];
  EXPECT_EQ(request.title, "Format Selection");
  EXPECT_EQ(request.items, (std::vector<std::string>{"640 x 480 YUYV", "160 x 120 YUYV", "1280 x 720 MJPG"}));
  EXPECT_EQ(request.initial, 1);  // the present format is preselected
  cap_frame_size(capture_.get(), &w, &h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);

  gui_script_push_list_answer(GUI_CANCEL);  // shown, but nothing changes
  EXPECT_NE(show("Format..."), 0);
  cap_frame_size(capture_.get(), &w, &h);
  EXPECT_EQ(w, 160);
}

TEST_F(CaptureDialogShow, CrossbarChoosesTheInput) {
  gui_script_push_list_answer(1);
  EXPECT_NE(show("Crossbar..."), 0);
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  EXPECT_EQ(gui_script_list_requests()[0].items, (std::vector<std::string>{"Composite", "S-Video"}));
}

// The settings dialog runs until "OK": drive it from the idle function as a user would.
int g_idle_calls = 0;
// The slider has to move before OK ends the dialog. If an element is missing, GUI_CLOSE is
// returned without setting anything, and the check of controls_set fails.
int move_slider_then_ok() {
  g_idle_calls++;
  GuiElement* dialog = gui_get_handle("cap_settings_dialog");
  if (!dialog) return GUI_CLOSE;
  GuiElement* slider = gui_script_find(dialog, "MOUSEMOVE_CB", "cap_settings_slider_cb");
  GuiElement* ok = gui_script_find(dialog, "TITLE", "OK");
  if (!slider || !ok) return GUI_CLOSE;
  // 0.26 of 200 is 52, which is between two steps, so the 50 expected in the feed shows the
  // snapping.
  gui_script_invoke(slider, "MOUSEMOVE_CB", 0.26);
  return gui_script_invoke(ok, "ACTION");
}

TEST_F(CaptureDialogShow, SourceSlidersSetTheControlInItsSteps) {
  gui_register_callback(GUI_IDLE_NAME, move_slider_then_ok);
  // The counter is global and outlives a test, so it starts again here.
  g_idle_calls = 0;
  EXPECT_NE(show("Source..."), 0);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  EXPECT_EQ(g_idle_calls, 1);
  // 0.26 of 0..200 in steps of 10 is 50; the dialog is gone afterwards.
  EXPECT_EQ(feed_->controls_set, (std::map<unsigned, int>{{7, 50}}));
  EXPECT_EQ(gui_get_handle("cap_settings_dialog"), nullptr);
}

}  // namespace
