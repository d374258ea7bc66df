// The live camera through the application's own frame loop: the status line counts the
// camera's frames, and the buffer the views draw holds its picture; a camera pulled out
// ends the live state, and plugged back in it connects again.
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/imaging/image_file.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"
#include "tests/patience.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

const Message kClosed = {"Message", "Video file closed."};
const Message kStopped = {"Error!", "The capture device stopped: it was unplugged or failed."};

class AppCamera : public AppTest {
 protected:
  // Connects the fake camera with those faults; it goes live.
  void connect_camera(const std::string& faults) {
    use_fake_camera("uvc", faults);
    start_app();
    take_messages();
    choose("Connect Input Device...");
    ASSERT_TRUE(take_messages().empty());
    ASSERT_TRUE(frame_loop_installed());
  }
  // Runs the frame loop as the main loop does, until it is removed; the count of calls it
  // made (bounded in time and number, so that a loop that never ends fails the test).
  int run_until_the_loop_is_removed() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    int calls = 0;
    while (frame_loop_installed() && calls < 500 && std::chrono::steady_clock::now() < until) {
      run_frames(1);
      calls++;
    }
    return calls;
  }
  std::string toggle() { return gui_get_attribute(app()->capture_toggle, "VALUE"); }
};

double status_fps(AppData* app) {
  const char* title = gui_get_attribute(app->status_label, "TITLE");
  double fps = -1;
  if (title == nullptr || std::sscanf(title, "fps: %lf", &fps) != 1) return -1;
  return fps;
}

TEST_F(AppCamera, StatusLineShowsTheCameraRate) {
  ASSERT_TRUE(fake_camera_loaded());
  use_fake_camera("uvc");
  start_app();
  EXPECT_TRUE(take_messages().empty());  // a device is there
  choose("Connect Input Device...");
  ASSERT_TRUE(take_messages().empty());
  ASSERT_TRUE(frame_loop_installed());

  // Each pass of the loop waits for the camera's next frame, so the rate it counts is the
  // camera's. Run past two status updates and read the second (the first includes start-up).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
  while (std::chrono::steady_clock::now() < until) run_frames(1);
  const double fps = status_fps(app());
  std::printf("status line: %s\n", gui_get_attribute(app()->status_label, "TITLE"));
  // The camera delivers 30 frames a second; the bounds leave room for a loaded machine.
  EXPECT_GE(fps, 15.0);
  EXPECT_LE(fps, 45.0);
  EXPECT_EQ(picture_errors(app()->rgb_buffer, 320, 240), 0);

  choose("Start/Stop");
  EXPECT_TRUE(take_messages().empty());
}

// Pulled out while both views are recorded: the program ends the live state (the loop is
// removed, the toggle is off), finishes both recordings with no frame the camera did not
// deliver, and says so once; starting the dead camera then fails once.
TEST_F(AppCamera, UnpluggedWhileRecordingEndsLiveAndFinishesTheRecordings) {
  ASSERT_TRUE(fake_camera_loaded());
  const std::string left = test_dir() + "/left.avi";
  const std::string right = test_dir() + "/right.avi";
  use_fake_camera("uvc", "unplug=20");
  start_app();
  take_messages();
  save_as("Save Left Video...", left, "AVI");
  save_as("Save Right Video...", right, "AVI");
  choose("Connect Input Device...");
  ASSERT_TRUE(take_messages().empty());
  ASSERT_TRUE(frame_loop_installed());

  const int calls = run_until_the_loop_is_removed();
  std::printf("the frame loop ran %d times\n", calls);
  EXPECT_FALSE(frame_loop_installed());
  EXPECT_EQ(toggle(), "OFF");
  EXPECT_EQ(take_messages(), (std::vector<Message>{kClosed, kClosed, kStopped}));
  EXPECT_EQ(app()->left_video, nullptr);
  EXPECT_EQ(app()->right_video, nullptr);
  const int delivered = fake_counters().frames;
  for (const std::string& path : {left, right}) {
    SCOPED_TRACE(path);
    const int recorded = image_count(path);
    EXPECT_GT(recorded, 0);
    EXPECT_LE(recorded, delivered);
  }

  choose("Start/Stop");
  EXPECT_EQ(take_messages(), (std::vector<Message>{{"Error!", "Could not change live state!"}}));
  EXPECT_FALSE(frame_loop_installed());
  EXPECT_EQ(toggle(), "OFF");
}

// After the unplug, "Connect Input Device..." opens the camera again once it is back, and it
// goes live; while it is still away it cannot be connected.
TEST_F(AppCamera, ConnectAfterTheUnplug) {
  ASSERT_TRUE(fake_camera_loaded());
  struct Case {
    const char* faults;
    std::vector<Message> messages;
    bool live;
  };
  const Case cases[] = {
      {"unplug=10,replug", {}, true},
      {"unplug=10", {{"Error!", "Could not connect to the capture device."}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    connect_camera(c.faults);
    run_until_the_loop_is_removed();
    ASSERT_EQ(take_messages(), std::vector<Message>{kStopped});
    choose("Connect Input Device...");
    EXPECT_EQ(take_messages(), c.messages);
    EXPECT_EQ(frame_loop_installed(), c.live);
    EXPECT_EQ(toggle(), c.live ? "ON" : "OFF");
    if (c.live) {
      run_frames(3);
      EXPECT_EQ(picture_errors(app()->rgb_buffer, 320, 240), 0);
      EXPECT_EQ(cap_live(app()->capture, -1), 1);
    } else {
      EXPECT_STREQ(gui_get_attribute(app()->capture_toggle, "ACTIVE"), "NO");
    }
    TearDown();
  }
}

struct NewSize {
  const char* faults;
  int width;
  int height;
};

void PrintTo(const NewSize& n, std::ostream* out) { *out << n.faults; }

class AppCameraResized : public AppTest, public ::testing::WithParamInterface<NewSize> {};

// The camera's source changes size while live and recorded: the buffers follow, the recording
// of the old size is closed whole, and the frames go on in the new size.
TEST_P(AppCameraResized, BuffersFollowTheNewSize) {
  const NewSize& n = GetParam();
  ASSERT_TRUE(fake_camera_loaded());
  use_fake_camera("uvc", n.faults);
  start_app();
  const std::string path = test_dir() + "/before-" + std::to_string(n.width) + ".avi";
  save_as("Save Left Video...", path, "AVI");
  choose("Connect Input Device...");
  ASSERT_TRUE(take_messages().empty());
  ASSERT_TRUE(frame_loop_installed());
  ASSERT_EQ(app()->gray_image->width, 320);

  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
  while (app()->gray_image != nullptr && app()->gray_image->width != n.width && std::chrono::steady_clock::now() < until)
    run_frames(1);
  ASSERT_NE(app()->gray_image, nullptr);
  EXPECT_EQ(app()->gray_image->width, n.width);
  EXPECT_EQ(app()->gray_image->height, n.height);
  EXPECT_EQ(app()->work_image->width, n.width);
  EXPECT_EQ(take_messages(), (std::vector<Message>{{"Message", "Video file closed."}}));
  EXPECT_EQ(app()->left_video, nullptr);

  int error = 0;
  ImageFile* recorded = img_file_open(path.c_str(), &error);
  ASSERT_NE(recorded, nullptr) << "the recording of the old size cannot be read";
  int count = 0, width = 0, height = 0;
  img_file_get_info(recorded, nullptr, nullptr, &count);
  img_file_read_info(recorded, 0, &width, &height, nullptr, nullptr);
  img_file_close(recorded);
  EXPECT_GT(count, 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  run_frames(3);
  EXPECT_EQ(picture_errors(app()->rgb_buffer, n.width, n.height), 0);
  EXPECT_TRUE(take_messages().empty());
  EXPECT_EQ(cap_live(app()->capture, -1), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AppCameraResized,
                         ::testing::Values(NewSize{"resize=60:640x480", 640, 480},
                                           NewSize{"resize=60:160x120", 160, 120}),
                         [](const ::testing::TestParamInfo<NewSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
