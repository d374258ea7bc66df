// The configuration dialogs of a camera behind the real V4L2 backend, driven in the GUI
// layer's scripted mode.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/capture/capture.h"
#include "platform/gui/gui.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

class FakeCameraDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_script_begin();
    gui_open();
    gui_controls_open();
  }
  void TearDown() override {
    capture_.reset();
    gui_close();
    gui_script_end();
  }
  Capture* connect(const std::string& model) {
    use_fake_camera(model);
    capture_.reset(cap_create());
    if (!capture_ || cap_connect(capture_.get(), 0) != 1) return nullptr;
    return capture_.get();
  }
  int show(const char* name) {
    for (int i = 0; i < cap_dialog_count(capture_.get()); i++)
      if (std::string(cap_dialog_name(capture_.get(), i)) == name) return cap_show_dialog(capture_.get(), i, nullptr);
    ADD_FAILURE() << "no dialog " << name;
    return 0;
  }
  CapturePtr capture_;
};

struct FormatList {
  const char* model;
  std::vector<std::string> items;
};

void PrintTo(const FormatList& f, std::ostream* out) { *out << f.model; }

class FormatDialog : public FakeCameraDialogs, public ::testing::WithParamInterface<FormatList> {};

// Each size the user can get is listed once, and choosing it gives frames of that size.
TEST_P(FormatDialog, ListsEachSizeOnceAndSetsIt) {
  ASSERT_TRUE(fake_camera_loaded());
  Capture* c = connect(GetParam().model);
  ASSERT_NE(c, nullptr);
  gui_script_push_list_answer(0);
  EXPECT_NE(show("Format..."), 0);
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  EXPECT_EQ(gui_script_list_requests()[0].items, GetParam().items);

  int width = 0, height = 0;
  cap_frame_size(c, &width, &height);
  EXPECT_EQ(std::to_string(width) + " x " + std::to_string(height), GetParam().items[0].substr(0, 9));
  ASSERT_EQ(cap_live(c, 1), 1);
  std::vector<unsigned char> frame(size_t(width) * size_t(height) * 3);
  int frames = 0;
  for (int i = 0; i < 30 && frames < 3; i++)
    if (cap_frame(c, frame.data(), 0x200, 1000) == 1 && picture_errors(frame.data(), width, height) == 0) frames++;
  EXPECT_EQ(frames, 3);
}

INSTANTIATE_TEST_SUITE_P(Models, FormatDialog,
                         ::testing::Values(FormatList{"uvc", {"640 x 480 YUYV", "320 x 240 YUYV"}},
                                           FormatList{"flipped", {"640 x 480 RGB3", "320 x 240 RGB3"}},
                                           FormatList{"stepwise", {"160 x 120 YUYV", "640 x 480 YUYV"}}),
                         [](const ::testing::TestParamInfo<FormatList>& info) { return std::string(info.param.model); });

// What the Source dialog showed, looked at from inside its loop.
struct SourceDialogSeen {
  bool exposure_button = false;
  std::string temperature_active_before;
  std::string temperature_active_after;
  std::vector<std::string> exposure_entries;
};
SourceDialogSeen g_seen;

GuiElement* slider_after(GuiElement* dialog, const char* label_title) {
  GuiElement* label = gui_script_find(dialog, "TITLE", label_title);
  if (!label) return nullptr;
  const std::vector<GuiElement*> row = gui_script_children(gui_script_parent(label));
  for (size_t i = 0; i + 1 < row.size(); i++)
    if (row[i] == label) return row[i + 1];
  return nullptr;
}

int look_at_source_dialog() {
  GuiElement* dialog = gui_get_handle("cap_settings_dialog");
  if (!dialog) return GUI_CLOSE;
  GuiElement* exposure = gui_script_find(dialog, "TITLE", "Auto Exposure: Aperture Priority Mode");
  GuiElement* temperature = slider_after(dialog, "White Balance Temperature: 4600");
  GuiElement* automatic = slider_after(dialog, "White Balance, Automatic: 1");
  GuiElement* ok = gui_script_find(dialog, "TITLE", "OK");
  g_seen.exposure_button = exposure && std::string(gui_script_class(exposure)) == "button";
  if (temperature) g_seen.temperature_active_before = gui_get_attribute(temperature, "ACTIVE");
  if (exposure) {
    gui_script_push_list_answer(0);
    gui_script_invoke(exposure, "ACTION");
    if (!gui_script_list_requests().empty()) g_seen.exposure_entries = gui_script_list_requests().back().items;
  }
  if (automatic && temperature) {
    gui_script_invoke(automatic, "MOUSEMOVE_CB", 0.0);  // automatic white balance off
    g_seen.temperature_active_after = gui_get_attribute(temperature, "ACTIVE");
  }
  return ok ? gui_script_invoke(ok, "ACTION") : GUI_CLOSE;
}

int exposure_mode_of_the_camera() {
  const int fd = open("/dev/video0", O_RDWR);
  v4l2_control control{V4L2_CID_EXPOSURE_AUTO, -1};
  ioctl(fd, VIDIOC_G_CTRL, &control);
  close(fd);
  return control.value;
}

TEST_F(FakeCameraDialogs, SourceShowsMenusAsListsAndInactiveSettingsDisabled) {
  ASSERT_TRUE(fake_camera_loaded());
  ASSERT_NE(connect("uvc"), nullptr);
  g_seen = {};
  gui_register_callback(GUI_IDLE_NAME, look_at_source_dialog);
  EXPECT_NE(show("Source..."), 0);
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  // The exposure menu offers only the modes the camera has, and the choice reaches it.
  EXPECT_TRUE(g_seen.exposure_button);
  EXPECT_EQ(g_seen.exposure_entries, (std::vector<std::string>{"Manual Mode", "Aperture Priority Mode"}));
  EXPECT_EQ(exposure_mode_of_the_camera(), V4L2_EXPOSURE_MANUAL);
  // The manual white balance is disabled until the automatic one is switched off.
  EXPECT_EQ(g_seen.temperature_active_before, "NO");
  EXPECT_EQ(g_seen.temperature_active_after, "YES");
}

}  // namespace
