// The capture module with its real V4L2 backend, against the fake camera: the calls the
// application makes, for each camera model and each way a camera fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture.h"
#include "tests/patience.h"
#include "tests/platform/capture/v4l2/fake_driver_control.h"

namespace {

constexpr int kPackedRgb = 0x200;
constexpr size_t kCanary = 64;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Taken {
  int frames = 0;
  int wrong_pictures = 0;
  bool overrun = false;
  double seconds = 0;
  double last_frame_at = -1;
};

// Takes frames for a while as the frame loop does, checking each one and the bytes after it.
Taken take_frames(Capture* capture, double seconds) {
  int width = 0, height = 0;
  cap_frame_size(capture, &width, &height);
  const size_t size = size_t(width) * size_t(height) * 3;
  std::vector<unsigned char> buffer(size + kCanary, 0xEE);
  Taken t;
  const auto start = Clock::now();
  while (seconds_since(start) < seconds) {
    if (cap_frame(capture, buffer.data(), kPackedRgb, 1000) != 1) continue;
    t.frames++;
    t.last_frame_at = seconds_since(start);
    if (picture_errors(buffer.data(), width, height) > 0) t.wrong_pictures++;
  }
  t.seconds = seconds_since(start);
  for (size_t i = size; i < buffer.size(); i++) t.overrun |= buffer[i] != 0xEE;
  return t;
}

CapturePtr connect_to(const std::string& model, const std::string& faults = "") {
  use_fake_camera(model, faults);
  CapturePtr capture(cap_create());
  if (capture && cap_connect(capture.get(), 0) != 1) ADD_FAILURE() << model << ": cannot connect";
  return capture;
}

std::vector<std::string> dialog_names(Capture* capture) {
  std::vector<std::string> names;
  for (int i = 0; i < cap_dialog_count(capture); i++) names.push_back(cap_dialog_name(capture, i));
  return names;
}

struct Model {
  const char* name;
  int width;
  int height;
};

void PrintTo(const Model& m, std::ostream* out) { *out << m.name; }

class FakeCameraModel : public ::testing::TestWithParam<Model> {};

TEST_P(FakeCameraModel, DeliversItsPictureAtThirtyFramesPerSecond) {
  const Model& m = GetParam();
  ASSERT_TRUE(fake_camera_loaded());
  use_fake_camera(m.name);
  CapturePtr capture(cap_create());
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  ASSERT_EQ(cap_device_count(), 1);  // a UVC camera's metadata node is no capture device
  EXPECT_EQ(std::string(cap_device_description(0)), std::string("0 - Fake Camera (") + m.name + ")");
  ASSERT_EQ(cap_connect(c, 0), 1);
  int width = 0, height = 0;
  cap_frame_size(c, &width, &height);
  EXPECT_EQ(width, m.width);
  EXPECT_EQ(height, m.height);
  EXPECT_EQ(dialog_names(c), (std::vector<std::string>{"Format...", "Source..."}));

  ASSERT_EQ(cap_live(c, 1), 1);
  const Taken t = take_frames(c, 2.0);
  const double rate = t.frames / t.seconds;
  std::printf("%s: %d frames in %.2f s, %.1f frames per second\n", m.name, t.frames, t.seconds, rate);
  EXPECT_GE(rate, 15.0);
  EXPECT_LE(rate, 45.0);
  EXPECT_EQ(t.wrong_pictures, 0);
  EXPECT_FALSE(t.overrun);

  // Stopped and started again, it goes on delivering.
  EXPECT_EQ(cap_live(c, 0), 1);
  EXPECT_EQ(cap_live(c, -1), 0);
  ASSERT_EQ(cap_live(c, 1), 1);
  EXPECT_GT(take_frames(c, 0.5).frames, 0);
  cap_disconnect(c);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(Models, FakeCameraModel,
                         ::testing::Values(Model{"uvc", 320, 240}, Model{"read", 320, 240}, Model{"rgb24", 320, 240},
                                           Model{"mjpeg", 320, 240}, Model{"no320", 640, 480},
                                           Model{"flipped", 320, 240}, Model{"stepwise", 640, 480}),
                         [](const ::testing::TestParamInfo<Model>& info) { return std::string(info.param.name); });

struct Fault {
  const char* model;
  const char* faults;
};
void PrintTo(const Fault& f, std::ostream* out) { *out << f.model << " " << f.faults; }

std::string test_name(const char* model, const char* faults) {
  std::string name = std::string(model) + "_" + faults;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

std::string fault_test_name(const ::testing::TestParamInfo<Fault>& info) {
  return test_name(info.param.model, info.param.faults);
}

// Faults a camera recovers from: streaming goes on, and only whole, good pictures arrive.
// (An MJPEG frame cut short cannot be told from a whole one: libv4l2 decodes what there is.)
class PassingFault : public ::testing::TestWithParam<Fault> {};

TEST_P(PassingFault, StreamingGoesOnWithGoodPictures) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to(GetParam().model, GetParam().faults);
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  ASSERT_EQ(cap_live(c, 1), 1);
  const Taken t = take_frames(c, 3.0);
  std::printf("%s with %s: %d frames in %.2f s, the last at %.2f s\n", GetParam().model, GetParam().faults, t.frames,
              t.seconds, t.last_frame_at);
  EXPECT_GE(t.frames, 20);
  EXPECT_GT(t.last_frame_at, t.seconds - 1.0);  // still arriving at the end
  EXPECT_EQ(t.wrong_pictures, 0);
  EXPECT_FALSE(t.overrun);
  EXPECT_EQ(cap_live(c, -1), 1);
  cap_disconnect(c);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(Faults, PassingFault,
                         ::testing::Values(Fault{"uvc", "short"}, Fault{"rgb24", "short"},
                                           Fault{"read", "short"}, Fault{"uvc", "error"}, Fault{"rgb24", "error"},
                                           Fault{"mjpeg", "error"}, Fault{"uvc", "eintr"}, Fault{"read", "eintr"},
                                           Fault{"uvc", "eio"}, Fault{"read", "eio"}, Fault{"mjpeg", "eio"},
                                           Fault{"rgb24", "badindex=10"}),
                         fault_test_name);

// The source changes its frame size while streaming, as a capture card's input can. The frames
// are taken as the frame loop takes them: each in the size the caller was last told, its buffer
// following that size.
struct Resize {
  const char* model;
  const char* faults;
  int width;
  int height;
};
void PrintTo(const Resize& r, std::ostream* out) { *out << r.model << " " << r.faults; }

class SourceResized : public ::testing::TestWithParam<Resize> {};

TEST_P(SourceResized, FramesGoOnInTheNewSizeWithThePicture) {
  const Resize& r = GetParam();
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to(r.model, r.faults);
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  int width = 0, height = 0;
  cap_frame_size(c, &width, &height);
  ASSERT_NE(width, r.width);
  ASSERT_EQ(cap_live(c, 1), 1);
  int frames_before = 0, frames_after = 0, wrong = 0;
  bool overrun = false;
  std::vector<unsigned char> buffer;
  const auto start = Clock::now();
  // Until a second's worth of frames came in the new size, or patience runs out.
  while (frames_after < 30 && seconds_since(start) < kPatience && cap_live(c, -1) == 1) {
    cap_frame_size(c, &width, &height);
    const size_t size = size_t(width) * size_t(height) * 3;
    buffer.assign(size + kCanary, 0xEE);
    if (cap_frame(c, buffer.data(), kPackedRgb, 1000) != 1) continue;
    for (size_t i = size; i < buffer.size(); i++) overrun |= buffer[i] != 0xEE;
    if (picture_errors(buffer.data(), width, height) > 0) wrong++;
    (width == r.width && height == r.height ? frames_after : frames_before)++;
  }
  std::printf("%s with %s: %d frames before, %d after, %d wrong\n", r.model, r.faults, frames_before, frames_after,
              wrong);
  EXPECT_EQ(cap_live(c, -1), 1);
  EXPECT_EQ(frames_after, 30);
  EXPECT_EQ(width, r.width);
  EXPECT_EQ(height, r.height);
  EXPECT_EQ(wrong, 0) << "a frame was copied with a stride it was not made with";
  EXPECT_FALSE(overrun);
  cap_disconnect(c);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SourceResized,
    ::testing::Values(Resize{"uvc", "resize=30:640x480", 640, 480}, Resize{"uvc", "resize=30:160x120", 160, 120},
                      Resize{"rgb24", "resize=30:640x480", 640, 480}, Resize{"rgb24", "resize=30:160x120", 160, 120},
                      Resize{"rgb24", "resize=30:640x480,noevent", 640, 480},
                      Resize{"rgb24", "resize=30:160x120,noevent", 160, 120},
                      Resize{"uvc", "resize=30:640x480,noevent", 640, 480},
                      Resize{"uvc", "resize=30:160x120,noevent", 160, 120},
                      Resize{"read", "resize=30:640x480", 640, 480}, Resize{"read", "resize=30:160x120", 160, 120},
                      Resize{"read", "resize=30:640x480,noevent", 640, 480}),
    [](const ::testing::TestParamInfo<Resize>& info) { return test_name(info.param.model, info.param.faults); });

// The source changes to a size the device cannot stream in (no size at all, as with no signal):
// the stream ends instead of starving, and no frame of the old size is handed out as new.
TEST(FakeCamera, SourceThatCannotBeStreamedAfterItsChangeEndsTheStream) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to("rgb24", "resize=30:0x0");
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  ASSERT_EQ(cap_live(c, 1), 1);
  int frames = 0, wrong = 0;
  const auto start = Clock::now();
  while (cap_live(c, -1) == 1 && seconds_since(start) < 10) {
    int width = 0, height = 0;
    cap_frame_size(c, &width, &height);
    std::vector<unsigned char> buffer(size_t(width) * size_t(height) * 3);
    if (cap_frame(c, buffer.data(), kPackedRgb, 1000) != 1) continue;
    frames++;
    if (picture_errors(buffer.data(), width, height) > 0) wrong++;
  }
  EXPECT_EQ(cap_live(c, -1), 0);
  EXPECT_LE(frames, 30);  // only those of the old size
  EXPECT_EQ(wrong, 0);
  cap_disconnect(c);
  expect_everything_returned();
}

// A camera pulled out while streaming: the stream ends, the live state says so, and the
// camera cannot be started again.
class Unplugged : public ::testing::TestWithParam<Fault> {};

TEST_P(Unplugged, EndsTheLiveStateForGood) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to(GetParam().model, GetParam().faults);
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  ASSERT_EQ(cap_live(c, 1), 1);
  int width = 0, height = 0;
  cap_frame_size(c, &width, &height);
  std::vector<unsigned char> buffer(size_t(width) * size_t(height) * 3);
  int frames = 0;
  const auto start = Clock::now();
  while (cap_live(c, -1) == 1 && seconds_since(start) < 10) frames += cap_frame(c, buffer.data(), kPackedRgb, 1000);
  EXPECT_EQ(cap_live(c, -1), 0);
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 15);
  EXPECT_EQ(cap_frame(c, buffer.data(), kPackedRgb, 100), 0);
  EXPECT_EQ(cap_live(c, 0), 1);
  EXPECT_EQ(cap_live(c, 1), 0);
  EXPECT_EQ(cap_live(c, -1), 0);
  EXPECT_EQ(cap_connect(c, 0), 0);  // connecting it again finds no camera there
  EXPECT_EQ(cap_connect(c, -1), -1);
  expect_everything_returned();
  capture.reset();
  EXPECT_EQ(CapturePtr(cap_create()), nullptr);  // the node is gone from /dev
}

// Pulled out and plugged back in: the old handle stays dead, and connecting the same index
// again opens the camera anew, which streams.
TEST_P(Unplugged, PluggedBackInItConnectsAgain) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to(GetParam().model, std::string(GetParam().faults) + ",replug");
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  ASSERT_EQ(cap_live(c, 1), 1);
  const auto start = Clock::now();
  while (cap_live(c, -1) == 1 && seconds_since(start) < 10) take_frames(c, 0.1);
  ASSERT_EQ(cap_live(c, -1), 0);
  EXPECT_EQ(cap_live(c, 1), 0);
  const int opens = fake_counters().opens;
  ASSERT_EQ(cap_connect(c, 0), 1);
  EXPECT_GT(fake_counters().opens, opens);  // opened anew, not the dead handle kept
  ASSERT_EQ(cap_live(c, 1), 1);
  const Taken t = take_frames(c, 1.0);
  EXPECT_GT(t.frames, 0);
  EXPECT_EQ(t.wrong_pictures, 0);
  cap_disconnect(c);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(Faults, Unplugged,
                         ::testing::Values(Fault{"uvc", "unplug=15"}, Fault{"read", "unplug=15"},
                                           Fault{"mjpeg", "unplug=15"}),
                         fault_test_name);

// Faults that keep a camera from starting: cap_live gives 0 and the camera stays connected.
class CannotStart : public ::testing::TestWithParam<Fault> {};

TEST_P(CannotStart, ReportsTheFailedStart) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to(GetParam().model, GetParam().faults);
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();
  EXPECT_EQ(cap_live(c, 1), 0);
  EXPECT_EQ(cap_live(c, -1), 0);
  const FakeV4l2Counters after_start = fake_counters();
  EXPECT_EQ(after_start.unmappings, after_start.mappings);
  EXPECT_EQ(after_start.buffers_released, after_start.buffers_allocated);
  EXPECT_EQ(cap_connect(c, -1), 0);
  // A camera that cannot start is still there: connecting it again does not reopen it.
  EXPECT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(fake_counters().opens, after_start.opens);
  cap_disconnect(c);
  expect_everything_returned();
}

INSTANTIATE_TEST_SUITE_P(Faults, CannotStart,
                         ::testing::Values(Fault{"uvc", "busy"}, Fault{"read", "busy"}, Fault{"mjpeg", "busy"},
                                           Fault{"uvc", "streamon"}),
                         fault_test_name);

TEST(FakeCamera, BusyCameraKeepsTheFormatTheOtherProgramSet) {
  ASSERT_TRUE(fake_camera_loaded());
  CapturePtr capture = connect_to("uvc", "busy");
  ASSERT_NE(capture, nullptr);
  int width = 0, height = 0;
  cap_frame_size(capture.get(), &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST(FakeCamera, FormatThatCannotBeConvertedToRgbIsNoConnection) {
  ASSERT_TRUE(fake_camera_loaded());
  use_fake_camera("h264");
  CapturePtr capture(cap_create());
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(cap_connect(capture.get(), 0), 0);
  EXPECT_EQ(cap_connect(capture.get(), -1), -1);
  expect_everything_returned();
}

}  // namespace
