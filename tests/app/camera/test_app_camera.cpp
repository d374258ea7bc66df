// The live camera through the application's own frame loop: the status line counts the
// camera's frames, and the buffer the views draw holds its picture.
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

class AppCamera : public AppTest {};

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
