// A driver that misreports, against the real V4L2 backend: lists that never end, a menu of
// billions of entries, names that fill their arrays or are cut inside a character. Nothing
// may hang, and every name comes out whole.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "platform/capture/capture_device.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_misreports.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

// Far longer than any bounded walk takes, even in the sanitizer build on a loaded machine;
// shorter than CTest's own time limit, so that a hang fails with its reason.
constexpr auto kHangLimit = std::chrono::seconds(60);

// Runs step while a watchdog ends the program, saying what hung, if it does not return in
// time: a test of a hang must fail, not stall the suite.
template <class Step>
void without_hanging(const std::string& what, Step step) {
  std::mutex lock;
  std::condition_variable returned;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!returned.wait_for(hold, kHangLimit, [&] { return done; })) {
      std::fprintf(stderr, "%s has not returned after %lld s: it hangs\n", what.c_str(),
                   static_cast<long long>(kHangLimit.count()));
      std::fflush(stderr);
      std::_Exit(EXIT_FAILURE);
    }
  });
  step();
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  returned.notify_all();
  watchdog.join();
}

// The device list made while the UVC camera misreports in the given ways.
CapturePtr capture_with(const char* faults) {
  use_fake_camera("uvc", faults);
  return CapturePtr(cap_create());
}

// The test's name: the faults it plays.
template <class Case>
std::string faults_name(const ::testing::TestParamInfo<Case>& info) {
  return *info.param.faults ? info.param.faults : "none";
}

std::unique_ptr<CaptureDevice> open_camera() {
  std::unique_ptr<CaptureProvider> provider = make_v4l2_provider();
  return provider->open(0);
}

// A camera whose formats or frame sizes never end cannot be handed to libv4l2, which walks
// them without a bound when it opens a device: it is left out of the list, and the list
// made at start-up comes up.
class ListThatNeverEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(ListThatNeverEnds, LeavesTheCameraOutOfTheDeviceList) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture;
  without_hanging(std::string("cap_create with ") + GetParam(), [&] { capture = capture_with(GetParam()); });
  EXPECT_EQ(capture, nullptr);  // the camera was the one capture device
  EXPECT_EQ(cap_device_count(), 0);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(Faults, ListThatNeverEnds, ::testing::Values("endless_formats", "endless_sizes"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

const std::vector<std::string> kCameraControls = {"Brightness",
                                                  "Contrast",
                                                  "White Balance, Automatic",
                                                  "Power Line Frequency",
                                                  "White Balance Temperature",
                                                  "Auto Exposure"};

struct Misreport {
  const char* faults;
  size_t controls;                          // how many settings the device gives
  std::vector<std::string> first_controls;  // the names of its first ones
  std::vector<std::string> inputs;
};
void PrintTo(const Misreport& m, std::ostream* out) { *out << m.faults; }

// Lists of settings or inputs that never end: connecting ("Connect Input Device...") comes
// back, and what the list cannot give is left out.
class MisreportedList : public ::testing::TestWithParam<Misreport> {};

TEST_P(MisreportedList, ConnectsAndLeavesOutWhatCannotBeListed) {
  const Misreport& m = GetParam();
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = capture_with(m.faults);
  ASSERT_NE(capture, nullptr);
  without_hanging(std::string("cap_connect with ") + m.faults,
                  [&] { EXPECT_EQ(cap_connect(capture.get(), 0), 1); });
  cap_disconnect(capture.get());

  without_hanging(std::string("the lists of the device with ") + m.faults, [&] {
    std::unique_ptr<CaptureDevice> device = open_camera();
    ASSERT_NE(device, nullptr);
    const std::vector<CaptureControl> controls = device->controls();
    EXPECT_EQ(controls.size(), m.controls);
    std::vector<std::string> first;
    for (size_t i = 0; i < controls.size() && i < m.first_controls.size(); i++) first.push_back(controls[i].name);
    EXPECT_EQ(first, m.first_controls);
    for (size_t i = 1; i < controls.size(); i++) EXPECT_GT(controls[i].id, controls[i - 1].id);
    EXPECT_EQ(device->inputs(), m.inputs);
  });
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MisreportedList,
    ::testing::Values(Misreport{"", 6, kCameraControls, {"Camera 1"}},
                      // The walk is ended where the driver answers the same setting again.
                      Misreport{"repeated_control", 1, {"Brightness"}, {"Camera 1"}},
                      // Settings past the bound are left out; the camera's own come first.
                      Misreport{"endless_controls", 1024, kCameraControls, {"Camera 1"}},
                      // The menu of 0..INT_MAX is left out, and only it.
                      Misreport{"huge_menu",
                                5,
                                {"Brightness", "Contrast", "White Balance, Automatic", "White Balance Temperature",
                                 "Auto Exposure"},
                                {"Camera 1"}},
                      // Inputs that never end are no list to choose from.
                      Misreport{"endless_inputs", 6, kCameraControls, {}}),
    faults_name<Misreport>);

struct Names {
  const char* faults;
  std::string card, control, menu_entry, input;
};
void PrintTo(const Names& n, std::ostream* out) { *out << n.faults; }

// Names read within their arrays (the card's must not run into the bus name after it) and
// cut back to whole characters where the driver cut one.
class DeviceNames : public ::testing::TestWithParam<Names> {};

TEST_P(DeviceNames, AreWholeAndEndWithTheirArrays) {
  const Names& n = GetParam();
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = capture_with(n.faults);
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(std::string(cap_device_description(0)), "0 - " + n.card);
  std::unique_ptr<CaptureDevice> device = open_camera();
  ASSERT_NE(device, nullptr);
  const std::vector<CaptureControl> controls = device->controls();
  ASSERT_EQ(controls.size(), kCameraControls.size());
  EXPECT_EQ(controls[0].name, n.control);
  ASSERT_EQ(controls[3].id, unsigned(V4L2_CID_POWER_LINE_FREQUENCY));
  ASSERT_EQ(controls[3].menu.size(), 3u);
  EXPECT_EQ(controls[3].menu[1].second, n.menu_entry);
  EXPECT_EQ(device->inputs(), std::vector<std::string>{n.input});
  device.reset();
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceNames,
    ::testing::Values(Names{"", "Fake Camera (uvc)", "Brightness", "50 Hz", "Camera 1"},
                      Names{"full_names", kFakeFullCard, kFakeFullControl, kFakeFullMenuEntry, kFakeFullInput},
                      Names{"cut_names", "Caméra Entrée Façade Nord, ", "Luminosité de l’image min ",
                            "Fréquence 50 Hz réseau 230 V", "Entrée vidéo composite n° 1"}),
    faults_name<Names>);

}  // namespace
