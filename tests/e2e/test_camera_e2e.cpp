// The real program with the fake V4L2 camera (preloaded into the program only): connect,
// live views, recording, start and stop, the configuration dialogs, and a busy camera.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Clock = std::chrono::steady_clock;

// Clicks the "OK" button in the lower right corner of a settings dialog.
void click_ok(unsigned long dialog) {
  std::istringstream size(shell("xdotool getwindowgeometry --shell " + std::to_string(dialog)));
  int width = 0, height = 0;
  for (std::string line; std::getline(size, line);) {
    if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  }
  shell("xdotool mousemove --window " + std::to_string(dialog) + " " + std::to_string(width - 20) + " " +
        std::to_string(height - 16) + " click 1");
}

// Grey pixels of the right view that are not the grey of the camera's picture.
int grey_errors(const std::vector<unsigned char>& grey_view, int width = kWidth, int height = kHeight) {
  std::vector<unsigned char> as_colour;
  for (size_t i = 0; i + 2 < grey_view.size(); i += 3) {
    const int g = grey_view[i];
    // Map each grey level back to the colour of the picture's region it belongs to.
    const unsigned char r = g > 200 ? 255 : g > 50 ? 255 : 0;
    const unsigned char gg = g > 200 ? 255 : 0;
    const unsigned char b = g > 200 ? 255 : g > 50 ? 0 : 255;
    as_colour.insert(as_colour.end(), {r, gg, b});
  }
  return picture_errors(as_colour.data(), width, height);
}

bool left_shows_the_picture(AppSession& app, const std::vector<Window>& views, int width = kWidth,
                            int height = kHeight) {
  return picture_errors(app.view_pixels(views[0], width, height).data(), width, height) == 0;
}

struct Recording {
  int frames_in_header = -1;
  int frames_decoded = -1;
  std::vector<unsigned char> last_frame;  // packed RGB, bottom row first
};

Recording read_recording(const std::string& path) {
  Recording r;
  std::istringstream in(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_frames,nb_read_frames -of default=nw=1 " + path));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("nb_frames=", 0) == 0) r.frames_in_header = std::atoi(line.c_str() + 10);
    if (line.rfind("nb_read_frames=", 0) == 0) r.frames_decoded = std::atoi(line.c_str() + 15);
  }
  const std::string raw = shell("ffmpeg -v error -sseof -1 -i " + path + " -vf vflip -f rawvideo -pix_fmt rgb24 -");
  const size_t size = size_t(kWidth) * kHeight * 3;
  if (raw.size() >= size) r.last_frame.assign(raw.end() - long(size), raw.end());
  return r;
}

// The CPU time the process has used so far (user and system), in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold blanks and ends at the last ')':
  // state is the first of them, utime the 12th and stime the 13th.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 1; i <= 13 && fields >> field; i++) {
    if (i == 12) utime = std::stoull(field);
    if (i == 13) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Starts recording the left view into the new file live.avi and connects the camera, which
// goes live and is recorded.
void record_and_go_live(AppSession& app) {
  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file("live.avi");
  ASSERT_TRUE(app.answer_box("Open")) << "no question to create the file";
  app.answer_list(2);      // "AVI"
  app.menu("Capture", 2);  // "Connect Input Device...": one camera, no list
}

TEST(ProgramWithCamera, ShowsRecordsAndConfiguresTheLiveCamera) {
  TestDir test_dir;
  setenv("FAKE_V4L2_MODEL", "uvc", 1);
  setenv("FAKE_V4L2_FAULTS", "", 1);
  shell("touch " + test_dir.path + "/live.avi");  // an existing file: replaced without a question
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file("live.avi");
  app.answer_list(2);  // "AVI"

  app.menu("Capture", 2);  // "Connect Input Device...": one camera, no list; it goes live
  const auto live_since = Clock::now();
  std::vector<Window> views;
  ASSERT_TRUE(wait_until([&] {
    views = app.views();
    return views.size() == 2 && left_shows_the_picture(app, views) &&
           grey_errors(app.view_pixels(views[1], kWidth, kHeight)) == 0;
  })) << "the views never showed the camera's picture, colour and grey";
  // A recording of more than a few frames, for a rate that means something.
  ASSERT_TRUE(wait_until([&] { return file_size(test_dir.path + "/live.avi") > 30L * kWidth * kHeight * 3; }))
      << "the live view is not being recorded";

  app.menu("Capture", 4);  // "Start/Stop": stops, and closes the recording
  const double live_seconds = std::chrono::duration<double>(Clock::now() - live_since).count();
  EXPECT_TRUE(app.answer_box("Message")) << "no \"Video file closed.\"";
  const Recording r = read_recording(test_dir.path + "/live.avi");
  EXPECT_GT(r.frames_in_header, 0);
  EXPECT_EQ(r.frames_decoded, r.frames_in_header);
  // The frame loop is paced by the camera, 30 frames a second: never faster (the time
  // measured here also holds the menu handling around start and stop, so the bound is loose).
  // A starved machine may take fewer; that the frames flow at all was waited for above.
  const double rate = r.frames_decoded / live_seconds;
  std::printf("recorded %d frames in %.2f s live: %.1f frames per second\n", r.frames_decoded, live_seconds, rate);
  EXPECT_LE(rate, 45.0);
  ASSERT_FALSE(r.last_frame.empty());
  EXPECT_EQ(picture_errors(r.last_frame.data(), kWidth, kHeight), 0) << "the recording is not the picture";

  app.menu("Capture", 3);  // "Configure Device..."
  ASSERT_TRUE(app.answer_list("Configuration Dialog Selection", 0));  // "Format..."
  ASSERT_TRUE(app.answer_list("Format Selection", 1));                // "320 x 240 YUYV"
  app.menu("Capture", 3);
  ASSERT_TRUE(app.answer_list("Configuration Dialog Selection", 1));  // "Source..."
  const Window source = app.wait_window("Source");
  ASSERT_NE(source, 0u) << "no Source dialog";
  click_ok(source);
  EXPECT_TRUE(app.wait_gone(source)) << "the Source dialog stayed open";

  app.menu("Capture", 4);  // live again
  EXPECT_TRUE(wait_until([&] {
    views = app.views();
    return views.size() == 2 && left_shows_the_picture(app, views);
  })) << "the left view did not show the camera's picture again";
  expect_exit_by_close_box(app);
}

// The camera's source shrinks while live: the views go on with the picture in its new size
// (the old frame's corner would be the blue lower half only).
TEST(ProgramWithCamera, ViewsFollowTheSourceWhenItChangesSize) {
  TestDir test_dir;
  setenv("FAKE_V4L2_MODEL", "uvc", 1);
  setenv("FAKE_V4L2_FAULTS", "resize=60:160x120", 1);
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  app.menu("Capture", 2);  // "Connect Input Device...": it goes live
  std::vector<Window> views;
  EXPECT_TRUE(wait_until([&] {
    views = app.views();
    return views.size() == 2 && left_shows_the_picture(app, views, 160, 120) &&
           grey_errors(app.view_pixels(views[1], 160, 120), 160, 120) == 0;
  })) << "the views never showed the camera's picture in its new size";
  expect_exit_by_close_box(app);
}

TEST(ProgramWithCamera, BusyCameraCannotGoLive) {
  TestDir test_dir;
  setenv("FAKE_V4L2_MODEL", "uvc", 1);
  setenv("FAKE_V4L2_FAULTS", "busy", 1);
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  app.menu("Capture", 2);  // "Connect Input Device..."
  // "Could not change live state!": the camera is connected, only its start failed, so its
  // configuration dialogs are still there to choose from.
  EXPECT_TRUE(app.answer_box("Error!"));
  app.menu("Capture", 3);
  const Window list = app.wait_window("Configuration Dialog Selection");
  ASSERT_NE(list, 0u) << "the camera is not connected";
  app.press_keys(list, "Escape");
  EXPECT_TRUE(app.wait_gone(list)) << "Escape did not close the list";
  expect_exit_by_close_box(app);
}

// The camera pulled out while it is recorded: the recording is finished, the user is told,
// and the program stops working for a source that no longer runs.
TEST(ProgramWithCamera, UnpluggedWhileRecordingEndsLiveAndTellsTheUser) {
  constexpr int kDelivered = 60;  // frames the camera gives before it is pulled out
  TestDir test_dir;
  use_fake_camera("uvc", "unplug=" + std::to_string(kDelivered));
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  ASSERT_NO_FATAL_FAILURE(record_and_go_live(app));
  // A recording that grows past twice the camera's frames, uncompressed, is one that repeats
  // them: that ends the test at once, before it fills the disk.
  const std::string path = test_dir.path + "/live.avi";
  const long limit = 2L * kDelivered * kWidth * kHeight * 3;
  ASSERT_TRUE(wait_until([&] { return app.wait_window("Message", 0.2) != 0 || file_size(path) > limit; }))
      << "no \"Video file closed.\" after the unplug";
  ASSERT_LE(file_size(path), limit) << "the recording goes on growing after the unplug";
  EXPECT_TRUE(app.answer_box("Message"));
  ASSERT_TRUE(app.answer_box("Error!")) << "no message that the camera stopped";

  // Nothing runs now: over the time the checks below take, the program stays nearly idle.
  const double cpu_before = cpu_seconds(app.pid());
  const auto since = Clock::now();
  const Recording r = read_recording(path);
  app.menu("Capture", 4);  // "Start/Stop" on the dead camera
  EXPECT_TRUE(app.answer_box("Error!")) << "no \"Could not change live state!\"";
  const double wall = std::chrono::duration<double>(Clock::now() - since).count();
  const double cpu = cpu_seconds(app.pid()) - cpu_before;
  std::printf("not live: %.2f s of CPU in %.2f s; %d frames recorded\n", cpu, wall, r.frames_decoded);
  EXPECT_LT(cpu, 0.5 * wall) << "the program keeps a core busy while nothing is live";

  EXPECT_GT(r.frames_in_header, 0);
  EXPECT_EQ(r.frames_decoded, r.frames_in_header);
  EXPECT_LE(r.frames_decoded, kDelivered) << "frames recorded that the camera never delivered";
  ASSERT_FALSE(r.last_frame.empty());
  EXPECT_EQ(picture_errors(r.last_frame.data(), kWidth, kHeight), 0);
  expect_exit_by_close_box(app);
}

// Configured while live: the program stops the camera for the dialog and starts it again;
// the frame loop, which goes on behind the format list, takes that stop for no unplug.
TEST(ProgramWithCamera, ConfiguredWhileLiveItGoesOnWithoutAMessage) {
  TestDir test_dir;
  use_fake_camera("uvc");
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  app.menu("Capture", 2);  // "Connect Input Device...": it goes live
  std::vector<Window> views;
  ASSERT_TRUE(wait_until([&] {
    views = app.views();
    return views.size() == 2 && left_shows_the_picture(app, views);
  })) << "the camera did not go live";
  app.menu("Capture", 3);  // "Configure Device..."
  ASSERT_TRUE(app.answer_list("Configuration Dialog Selection", 0));  // "Format..."
  ASSERT_TRUE(app.answer_list("Format Selection", 1));                // "320 x 240 YUYV"
  EXPECT_EQ(app.wait_window("Error!", 0), 0u) << "a message said that the camera stopped";
  expect_exit_by_close_box(app);
}

// The device's "Source..." dialog runs a loop of its own inside the callback that opened it: its
// close box and the main window's, pressed together while the program is busy, close it and
// then end the program as "Exit" does, the recording finished.
TEST(ProgramWithCamera, TheCloseBoxWhileTheSourceDialogIsOpenEndsAsExitDoes) {
  TestDir test_dir;
  setenv("FAKE_V4L2_MODEL", "uvc", 1);
  setenv("FAKE_V4L2_FAULTS", "", 1);
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  ASSERT_NO_FATAL_FAILURE(record_and_go_live(app));
  app.menu("Capture", 3);  // "Configure Device..."
  ASSERT_TRUE(app.answer_list("Configuration Dialog Selection", 1));  // "Source..."
  const Window source = app.wait_window("Source");
  ASSERT_NE(source, 0u) << "no Source dialog";
  app.signal(SIGSTOP);
  app.close_box(source);
  app.close_box();
  app.signal(SIGCONT);
  int code = -2;
  ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "the program still runs";
  EXPECT_EQ(code, 0);
  const Recording r = read_recording(test_dir.path + "/live.avi");
  EXPECT_GT(r.frames_in_header, 0);
  EXPECT_EQ(r.frames_decoded, r.frames_in_header);
}

}  // namespace
