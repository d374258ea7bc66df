#include <gtest/gtest.h>

#include <glob.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/capture/capture.h"
#include "platform/capture/capture_testing.h"
#include "tests/patience.h"
#include "tests/platform/capture/synthetic_provider.h"

namespace {

struct CaptureDeleter {
  void operator()(Capture* c) const { cap_destroy(c); }
};
using CapturePtr = std::unique_ptr<Capture, CaptureDeleter>;

CapturePtr make_capture(std::vector<SyntheticCamera> cameras, std::shared_ptr<SyntheticFeed> feed) {
  cap_use_provider(std::make_unique<SyntheticProvider>(std::move(cameras), std::move(feed)));
  return CapturePtr(cap_create());
}

// A width x height frame, top row first, whose pixel (x, y) is (x, y, tag).
std::vector<unsigned char> frame_of(int width, int height, unsigned char tag) {
  std::vector<unsigned char> f;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) f.insert(f.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), tag});
  return f;
}

TEST(CaptureDevices, NoDeviceGivesNoCaptureObject) {
  EXPECT_EQ(make_capture({}, std::make_shared<SyntheticFeed>()), nullptr);
  EXPECT_EQ(cap_device_count(), 0);
  EXPECT_EQ(cap_device_description(0), nullptr);
}

TEST(CaptureDevices, MachineDevicesMatchTheCaptureObject) {
  // With the real backend, a capture object exists exactly when the machine has a
  // video node that can capture; on a machine without cameras that is none.
  cap_use_provider(nullptr);
  CapturePtr capture(cap_create());
  glob_t nodes{};
  const bool any_node = glob("/dev/video*", 0, nullptr, &nodes) == 0;
  globfree(&nodes);
  if (!any_node) {
    EXPECT_EQ(capture, nullptr);
  }
  EXPECT_EQ(capture != nullptr, cap_device_count() > 0);
}

TEST(CaptureDevices, DescriptionsCarryIndexAndName) {
  SyntheticCamera a, b;
  a.name = "Front camera";
  b.name = "USB grabber";
  CapturePtr capture = make_capture({a, b}, std::make_shared<SyntheticFeed>());
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(cap_device_count(), 2);
  EXPECT_STREQ(cap_device_description(0), "0 - Front camera");
  EXPECT_STREQ(cap_device_description(1), "1 - USB grabber");
  EXPECT_EQ(cap_device_description(2), nullptr);
  EXPECT_EQ(cap_device_description(-1), nullptr);
}

TEST(CaptureConnect, ResultsOfEachRequest) {
  auto feed = std::make_shared<SyntheticFeed>();
  SyntheticCamera good, broken;
  broken.can_open = false;
  CapturePtr capture = make_capture({good, broken, good}, feed);
  ASSERT_NE(capture, nullptr);
  Capture* c = capture.get();

  EXPECT_EQ(cap_connect(c, -1), -1);
  EXPECT_EQ(cap_live(c, -1), 0);  // nothing connected
  EXPECT_EQ(cap_live(c, 1), 0);
  EXPECT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(cap_connect(c, -1), 0);
  EXPECT_EQ(cap_connect(c, 0), 1);  // the connected index: no reconnect
  EXPECT_EQ(feed->opens, 1);
  EXPECT_EQ(cap_live(c, -1), 0);    // a new connection is not live
  EXPECT_EQ(cap_connect(c, 2), 1);
  EXPECT_EQ(cap_connect(c, -1), 2);
  EXPECT_EQ(cap_connect(c, 1), 0);  // cannot be opened: nothing connected afterwards
  EXPECT_EQ(cap_connect(c, -1), -1);
  EXPECT_EQ(cap_connect(c, 7), 0);
  cap_disconnect(c);  // none connected: nothing happens
  EXPECT_EQ(cap_connect(c, -1), -1);
}

TEST(CaptureConnect, AsksForTheTrackingSizeWhenOffered) {
  SyntheticCamera offers, lacks;
  offers.formats = {{"YUYV", 1, 640, 480}, {"YUYV", 1, 320, 240}};
  lacks.formats = {{"MJPG", 2, 640, 480}};
  lacks.width = 640;
  lacks.height = 480;
  CapturePtr capture = make_capture({offers, lacks}, std::make_shared<SyntheticFeed>());
  int w = -1, h = -1;
  cap_frame_size(capture.get(), &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  ASSERT_EQ(cap_connect(capture.get(), 0), 1);
  cap_frame_size(capture.get(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_EQ(cap_connect(capture.get(), 1), 1);
  cap_frame_size(capture.get(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(CaptureLive, StartStopAndTheirPause) {
  SyntheticCamera good, stuck;
  stuck.can_start = false;
  CapturePtr capture = make_capture({good, stuck}, std::make_shared<SyntheticFeed>());
  Capture* c = capture.get();
  ASSERT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(cap_live(c, 0), 1);  // already stopped: at once
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(cap_live(c, 1), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
  EXPECT_EQ(cap_live(c, -1), 1);
  EXPECT_EQ(cap_live(c, 1), 1);
  EXPECT_EQ(cap_live(c, 0), 1);
  EXPECT_EQ(cap_live(c, -1), 0);

  ASSERT_EQ(cap_connect(c, 1), 1);
  EXPECT_EQ(cap_live(c, 1), 0);
  EXPECT_EQ(cap_live(c, -1), 0);
}

class CaptureFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticCamera camera;
    camera.width = 3;
    camera.height = 2;
    capture_ = make_capture({camera}, feed_);
    ASSERT_NE(capture_, nullptr);
    ASSERT_EQ(cap_connect(capture_.get(), 0), 1);
    ASSERT_EQ(cap_live(capture_.get(), 1), 1);
  }
  void push(std::vector<unsigned char> frame) {
    ++pushed_;
    feed_->push(std::move(frame));
  }
  // Waits until the streaming thread has stored every pushed frame.
  void drain() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (cap_frames_stored(capture_.get()) < pushed_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cap_frames_stored(capture_.get()), pushed_) << "the streaming thread did not store every frame";
  }
  // Waits until the streaming thread has seen the device go and ended the stream.
  void wait_until_not_live() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (cap_live(capture_.get(), -1) == 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(cap_live(capture_.get(), -1), 0) << "the stream did not end";
  }
  unsigned long long pushed_ = 0;
  std::shared_ptr<SyntheticFeed> feed_ = std::make_shared<SyntheticFeed>();
  CapturePtr capture_;
};

TEST_F(CaptureFrames, CopiesTheNewestFrameBottomRowFirst) {
  push(frame_of(3, 2, 1));
  push(frame_of(3, 2, 2));
  drain();
  // One byte past the frame shows that nothing beyond one frame is written.
  std::vector<unsigned char> buffer(3 * 2 * 3 + 1, 0xEE);
  ASSERT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 1000), 1);
  const std::vector<unsigned char> expected = {0, 1, 2, 1, 1, 2, 2, 1, 2, 0, 0, 2, 1, 0, 2, 2, 0, 2, 0xEE};
  EXPECT_EQ(buffer, expected);
}

TEST_F(CaptureFrames, TimesOutWithoutANewFrameAndLeavesTheBuffer) {
  push(frame_of(3, 2, 5));
  drain();
  std::vector<unsigned char> buffer(18, 0);
  ASSERT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 1000), 1);
  std::vector<unsigned char> kept(18, 0x77);
  EXPECT_EQ(cap_frame(capture_.get(), kept.data(), 0x200, 50), 0);
  EXPECT_EQ(kept, std::vector<unsigned char>(18, 0x77));
}

TEST_F(CaptureFrames, BusyLockGivesNoFrame) {
  push(frame_of(3, 2, 9));
  drain();
  std::vector<unsigned char> buffer(18, 0x33);
  std::mutex& lock = cap_frame_lock(capture_.get());
  std::mutex held;
  held.lock();
  std::promise<void> locked;
  std::thread streamer([&] {
    std::lock_guard<std::mutex> hold(lock);
    locked.set_value();
    held.lock();  // keep the frame lock until the test lets go
    held.unlock();
  });
  locked.get_future().wait();
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 100), 0);
  EXPECT_EQ(buffer, std::vector<unsigned char>(18, 0x33));
  held.unlock();
  streamer.join();
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 100), 1);  // still the newest
}

TEST_F(CaptureFrames, UnpluggedDeviceStopsStreamingWithoutACrash) {
  feed_->unplug();
  std::vector<unsigned char> buffer(18, 0x11);
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 100), 0);
  EXPECT_EQ(cap_live(capture_.get(), 0), 1);
  EXPECT_EQ(cap_live(capture_.get(), 1), 0);  // it cannot start again
  EXPECT_EQ(cap_live(capture_.get(), -1), 0);
}

// A driver that only falls silent when its device goes: the stream still ends.
TEST_F(CaptureFrames, SilentlyGoneDeviceEndsTheStream) {
  feed_->silent_when_gone = true;
  feed_->unplug();
  wait_until_not_live();
}

// Connecting the connected index again: nothing while its device is there; a device that
// went away is opened again once it is back, and is not connected while it is still away.
TEST_F(CaptureFrames, ConnectingAGoneDeviceAgainReopensIt) {
  Capture* c = capture_.get();
  ASSERT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(feed_->opens, 1);
  EXPECT_EQ(cap_live(c, -1), 1);  // and still live
  feed_->unplug();
  // The streaming thread owns the handle while it runs; it ends the stream first.
  wait_until_not_live();
  EXPECT_EQ(cap_connect(c, 0), 0);
  EXPECT_EQ(cap_connect(c, -1), -1);

  ASSERT_EQ(cap_connect(c, 0), 0);
  feed_->replug();
  ASSERT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(feed_->opens, 2);
  EXPECT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(feed_->opens, 2);
  ASSERT_EQ(cap_live(c, 1), 1);
  push(frame_of(3, 2, 3));
  drain();
  std::vector<unsigned char> buffer(18, 0);
  EXPECT_EQ(cap_frame(c, buffer.data(), 0x200, 1000), 1);
}

// Plugged back in, the device is a new one: the handle opened before stays dead.
TEST_F(CaptureFrames, OldHandleStaysDeadAfterAReplug) {
  Capture* c = capture_.get();
  feed_->unplug();
  feed_->replug();
  wait_until_not_live();
  EXPECT_EQ(cap_live(c, 1), 0);
  ASSERT_EQ(cap_connect(c, 0), 1);
  EXPECT_EQ(feed_->opens, 2);
  EXPECT_EQ(cap_live(c, 1), 1);
}

TEST_F(CaptureFrames, FrameLeftFromBeforeAStopIsNotHandedOutAfterTheRestart) {
  push(frame_of(3, 2, 6));
  drain();
  ASSERT_EQ(cap_live(capture_.get(), 0), 1);  // the frame was stored but never taken
  ASSERT_EQ(cap_live(capture_.get(), 1), 1);
  std::vector<unsigned char> buffer(18, 0x44);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 100), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));  // it waited
  EXPECT_EQ(buffer, std::vector<unsigned char>(18, 0x44));
}

// The source changes size between the caller's cap_frame_size and its cap_frame: the new frame
// does not fit the buffer the caller sized, so it is handed out only once the caller was told.
TEST_F(CaptureFrames, FrameOfANewSizeOnlyAfterTheCallerWasToldTheSize) {
  int width = 0, height = 0;
  cap_frame_size(capture_.get(), &width, &height);
  ASSERT_EQ(width, 3);
  ASSERT_EQ(height, 2);
  feed_->resize(4, 2);
  push(frame_of(4, 2, 7));
  drain();
  std::vector<unsigned char> told(3 * 2 * 3 + 8, 0xEE);
  EXPECT_EQ(cap_frame(capture_.get(), told.data(), 0x200, 100), 0);
  EXPECT_EQ(told, std::vector<unsigned char>(told.size(), 0xEE));

  cap_frame_size(capture_.get(), &width, &height);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  std::vector<unsigned char> resized(4 * 2 * 3 + 1, 0xEE);
  ASSERT_EQ(cap_frame(capture_.get(), resized.data(), 0x200, 100), 1);
  const std::vector<unsigned char> expected = {0, 1, 7, 1, 1, 7, 2, 1, 7, 3, 1, 7,
                                               0, 0, 7, 1, 0, 7, 2, 0, 7, 3, 0, 7, 0xEE};
  EXPECT_EQ(resized, expected);
}

TEST_F(CaptureFrames, NoFrameWhenNotLiveOrNotPackedRgb) {
  push(frame_of(3, 2, 4));
  drain();
  std::vector<unsigned char> buffer(18, 0);
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0, 10), 0);
  ASSERT_EQ(cap_live(capture_.get(), 0), 1);
  EXPECT_EQ(cap_frame(capture_.get(), buffer.data(), 0x200, 10), 0);
}

TEST(CaptureDialogs, NamesFollowWhatTheDeviceHas) {
  SyntheticCamera full, plain, bare;
  full.formats = {{"YUYV", 1, 320, 240}};
  full.controls = {{1, "Brightness", 0, 255, 1, 128}};
  full.inputs = {"Composite", "S-Video", "Tuner"};
  full.tuner = true;
  plain.formats = {{"YUYV", 1, 320, 240}};
  bare.formats = {};
  CapturePtr capture = make_capture({full, plain, bare}, std::make_shared<SyntheticFeed>());
  Capture* c = capture.get();
  EXPECT_EQ(cap_dialog_count(c), 0);
  EXPECT_EQ(cap_dialog_name(c, 0), nullptr);

  ASSERT_EQ(cap_connect(c, 0), 1);
  ASSERT_EQ(cap_dialog_count(c), 4);
  EXPECT_STREQ(cap_dialog_name(c, 0), "Format...");
  EXPECT_STREQ(cap_dialog_name(c, 1), "Source...");
  EXPECT_STREQ(cap_dialog_name(c, 2), "Crossbar...");
  EXPECT_STREQ(cap_dialog_name(c, 3), "TV Tuner...");
  EXPECT_EQ(cap_dialog_name(c, 4), nullptr);
  EXPECT_EQ(cap_show_dialog(c, 4, nullptr), 0);

  ASSERT_EQ(cap_connect(c, 1), 1);
  ASSERT_EQ(cap_dialog_count(c), 1);
  EXPECT_STREQ(cap_dialog_name(c, 0), "Format...");

  ASSERT_EQ(cap_connect(c, 2), 1);
  EXPECT_EQ(cap_dialog_count(c), 0);
  EXPECT_EQ(cap_show_dialog(c, 0, nullptr), 0);
}

}  // namespace
