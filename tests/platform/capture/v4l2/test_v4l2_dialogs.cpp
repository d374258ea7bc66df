// The configuration dialogs of a camera behind the real V4L2 backend, driven in the GUI
// layer's scripted mode.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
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
  Capture* connect(const std::string& model, const std::string& faults = "") {
    use_fake_camera(model, faults);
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
  // Shows "Source..." and, inside its loop, does what the test asks there, then presses OK.
  int show_source_and(const std::function<void(GuiElement* dialog)>& act);
  CapturePtr capture_;
};

std::function<void(GuiElement* dialog)> g_in_dialog;

int act_in_source_dialog() {
  GuiElement* dialog = gui_get_handle("cap_settings_dialog");
  if (!dialog) return GUI_CLOSE;
  g_in_dialog(dialog);
  GuiElement* ok = gui_script_find(dialog, "TITLE", "OK");
  return ok ? gui_script_invoke(ok, "ACTION") : GUI_CLOSE;
}

int FakeCameraDialogs::show_source_and(const std::function<void(GuiElement* dialog)>& act) {
  g_in_dialog = act;
  gui_register_callback(GUI_IDLE_NAME, act_in_source_dialog);
  const int shown = show("Source...");
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  return shown;
}

// The camera's own value of a setting, asked on a file of the test's own.
int camera_control(unsigned id) {
  const int fd = open("/dev/video0", O_RDWR);
  v4l2_control control{id, -12345};
  ioctl(fd, VIDIOC_G_CTRL, &control);
  close(fd);
  return control.value;
}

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

void look_at_source_dialog(GuiElement* dialog) {
  GuiElement* exposure = gui_script_find(dialog, "TITLE", "Auto Exposure: Aperture Priority Mode");
  GuiElement* temperature = slider_after(dialog, "White Balance Temperature: 4600");
  GuiElement* automatic = slider_after(dialog, "White Balance, Automatic: 1");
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
}

TEST_F(FakeCameraDialogs, SourceShowsMenusAsListsAndInactiveSettingsDisabled) {
  ASSERT_TRUE(fake_camera_loaded());
  ASSERT_NE(connect("uvc"), nullptr);
  g_seen = {};
  EXPECT_NE(show_source_and(look_at_source_dialog), 0);
  // The exposure menu offers only the modes the camera has, and the choice reaches it.
  EXPECT_TRUE(g_seen.exposure_button);
  EXPECT_EQ(g_seen.exposure_entries, (std::vector<std::string>{"Manual Mode", "Aperture Priority Mode"}));
  EXPECT_EQ(camera_control(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
  // The manual white balance is disabled until the automatic one is switched off.
  EXPECT_EQ(g_seen.temperature_active_before, "NO");
  EXPECT_EQ(g_seen.temperature_active_after, "YES");
}


// Every setting the backend can show is in the dialog, with its whole name; the dialog asks to
// scroll when it is too tall for the screen, and Escape closes it as OK does.
TEST_F(FakeCameraDialogs, ManySettingsAreAllShownWithTheirNames) {
  ASSERT_TRUE(fake_camera_loaded());
  ASSERT_NE(connect("many"), nullptr);
  std::vector<std::string> titles;
  std::string scroll, escape_button;
  EXPECT_EQ(show_source_and([&](GuiElement* dialog) {
              for (GuiElement* row : gui_script_children(gui_script_children(dialog)[0])) {
                const char* cls = gui_script_class(row);
                if (std::string(cls) == "label" || std::string(cls) == "button") titles.push_back(gui_get_attribute(row, "TITLE"));
              }
              scroll = gui_get_attribute(dialog, "SCROLL");
              GuiElement* ok = gui_script_find(dialog, "TITLE", "OK");
              escape_button = gui_get_handle(gui_get_attribute(dialog, "DEFAULTESC")) == ok ? "OK" : "";
            }),
            1);
  // 6 of the usual camera and 43 more (30 integers, 8 booleans, 5 menus); the rest are of
  // types the backend leaves out, read-only or a class heading.
  ASSERT_EQ(titles.size(), 49u);
  EXPECT_EQ(titles[0], "Brightness: 0");
  EXPECT_EQ(titles[5], "Schärfe 1: 0");
  EXPECT_EQ(titles[7], "Яркость 3: 0");
  EXPECT_EQ(titles[8], "Φωτεινότητα 4: 0");
  EXPECT_EQ(titles[35], "Schärfe 31: 0");
  EXPECT_EQ(titles[43], "Яркость 39: Ein");
  EXPECT_EQ(titles[48], "Auto Exposure: Aperture Priority Mode");
  EXPECT_EQ(scroll, "YES");
  EXPECT_EQ(escape_button, "OK");
}

struct RefusedSetting {
  const char* name;
  const char* faults;
  const char* setting;  // the title it is found by
  bool menu;
  const char* shown;    // its title after the refusal
};

void PrintTo(const RefusedSetting& r, std::ostream* out) { *out << r.name; }

class RefusedSettings : public FakeCameraDialogs, public ::testing::WithParamInterface<RefusedSetting> {};

// The control goes back to the value the device kept, and the dialog reports the refusal.
TEST_P(RefusedSettings, ShowTheDevicesValueAndAreReported) {
  ASSERT_TRUE(fake_camera_loaded());
  const RefusedSetting& r = GetParam();
  ASSERT_NE(connect("uvc", r.faults), nullptr);
  ASSERT_EQ(camera_control(V4L2_CID_BRIGHTNESS), 0);
  std::string title, position;
  const int shown = show_source_and([&](GuiElement* dialog) {
    GuiElement* control = gui_script_find(dialog, "TITLE", r.setting);
    if (!control) return;
    if (r.menu) {
      gui_script_push_list_answer(0);
      gui_script_invoke(control, "ACTION");
      title = gui_get_attribute(control, "TITLE");
      return;
    }
    GuiElement* slider = slider_after(dialog, r.setting);
    gui_set_attribute(slider, "VALUE", "1");  // dragged to the right end
    gui_script_invoke(slider, "MOUSEMOVE_CB", 1.0);
    title = gui_get_attribute(control, "TITLE");
    position = gui_get_attribute(slider, "VALUE");
  });
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(title, r.shown);
  if (!r.menu) {
    EXPECT_EQ(position, "0.5");  // 0 of -64..64
  }
  if (std::string(r.faults) != "unplug_on_set") {
    EXPECT_EQ(camera_control(V4L2_CID_BRIGHTNESS), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedSettings,
    ::testing::Values(RefusedSetting{"slider_eio", "sctrl_eio", "Brightness: 0", false, "Brightness: 0"},
                      RefusedSetting{"slider_erange", "sctrl_erange", "Brightness: 0", false, "Brightness: 0"},
                      RefusedSetting{"menu_eio", "sctrl_eio", "Power Line Frequency: 50 Hz", true,
                                     "Power Line Frequency: 50 Hz"},
                      RefusedSetting{"unplugged", "unplug_on_set", "Brightness: 0", false, "Brightness: 0"}),
    [](const ::testing::TestParamInfo<RefusedSetting>& info) { return std::string(info.param.name); });

}  // namespace
