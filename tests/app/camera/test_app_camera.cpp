// The live camera through the application's own frame loop: the status line counts the
// camera's frames, and the buffer the views draw holds its picture.
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/app/app_fixture.h"
#include "tests/platform/capture/v4l2/fake_camera.h"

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

}  // namespace
