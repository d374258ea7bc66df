// A capture source under the tests' control: frames arrive when the test pushes them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture/capture_device.h"

// One camera the provider offers. Each opened device gets its own copy, so controls changed
// through one handle are back at these values after a reopen.
struct SyntheticCamera {
  std::string name = "Synthetic";
  std::vector<CaptureFormat> formats;
  std::vector<CaptureControl> controls;
  std::vector<std::string> inputs = {"Camera"};
  bool tuner = false;
  bool can_start = true;
  bool can_open = true;
  int width = 4;
  int height = 2;
};

// Shared between the test and the device the module owns.
struct SyntheticFeed {
  // The streaming thread waits on the feed while a test pushes or unplugs, so the queue, gone and
  // plugs change only under this lock.
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<std::vector<unsigned char>> frames;
  bool gone = false;
  bool silent_when_gone = false;  // a gone device only times out, with no error
  int plugs = 0;                  // times it was plugged back in; older handles stay dead
  int opens = 0;
  std::map<unsigned, int> controls_set;  // what the device was told, by control id
  int new_width = 0;  // when set, the size of the frames from the next one on
  int new_height = 0;

  void push(std::vector<unsigned char> frame) {
    std::lock_guard<std::mutex> hold(lock);
    frames.push_back(std::move(frame));
    arrived.notify_all();
  }
  void unplug() {
    std::lock_guard<std::mutex> hold(lock);
    gone = true;
    arrived.notify_all();
  }
  void replug() {
    std::lock_guard<std::mutex> hold(lock);
    // Clearing gone alone would revive handles opened earlier; the higher count keeps them dead
    // even if unplug and replug both happen between two checks by the streaming thread.
    gone = false;
    plugs++;
  }
  // The source changes size, as a capture card's does when its input changes.
  void resize(int width, int height) {
    // The size is held here until next_frame hands out a frame, so a frame already queued also
    // brings the new size with it.
    std::lock_guard<std::mutex> hold(lock);
    new_width = width;
    new_height = height;
  }
};

class SyntheticDevice : public CaptureDevice {
 public:
  // Members are initialised in declaration order: camera_ and feed_ are filled before width_,
  // height_ and plug_ read them, and the parameters are moved from by then.
  SyntheticDevice(SyntheticCamera camera, std::shared_ptr<SyntheticFeed> feed)
      : camera_(std::move(camera)), feed_(std::move(feed)), width_(camera_.width), height_(camera_.height),
        plug_(feed_->plugs) {}

  bool frame_size(int* width, int* height) override {
    *width = width_;
    *height = height_;
    return width_ > 0;
  }
  std::vector<CaptureFormat> formats() override { return camera_.formats; }
  bool set_format(const CaptureFormat& format) override {
    width_ = format.width;
    height_ = format.height;
    return true;
  }
  std::vector<CaptureControl> controls() override { return camera_.controls; }
  // An id that matches no control is still recorded in the feed and reported as set.
  bool set_control(unsigned id, int value) override {
    for (CaptureControl& c : camera_.controls)
      if (c.id == id) c.value = value;
    feed_->controls_set[id] = value;
    return true;
  }
  std::vector<std::string> inputs() override { return camera_.inputs; }
  int current_input() override { return input_; }
  bool set_input(int index) override {
    input_ = index;
    return true;
  }
  bool has_tuner() override { return camera_.tuner; }
  CaptureControl tuner_frequency() override { return {0, "Frequency", 0, 1000, 1, frequency_}; }
  bool set_tuner_frequency(int value) override {
    frequency_ = value;
    return true;
  }
  bool start() override {
    std::lock_guard<std::mutex> hold(feed_->lock);
    return camera_.can_start && here();
  }
  void stop() override {}
  // Gives 1 with a frame, 0 on a timeout and -1 once the device is gone, unless it went silently,
  // which looks like a timeout.
  int next_frame(std::vector<unsigned char>* rgb, int timeout_ms) override {
    std::unique_lock<std::mutex> hold(feed_->lock);
    // The wait releases the lock so that push and unplug can get in. With an empty queue, a
    // silently gone device uses up the full timeout.
    feed_->arrived.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                            [this] { return !feed_->frames.empty() || (!here() && !feed_->silent_when_gone); });
    // Checked before the queue: frames still queued at an unplug are not handed to the dead handle
    // but stay for one opened later.
    if (!here()) return feed_->silent_when_gone ? 0 : -1;
    if (feed_->frames.empty()) return 0;
    *rgb = std::move(feed_->frames.front());
    feed_->frames.pop_front();
    if (feed_->new_width > 0) {
      width_ = feed_->new_width;
      height_ = feed_->new_height;
    }
    return 1;
  }
  bool alive() override {
    std::lock_guard<std::mutex> hold(feed_->lock);
    return here();
  }

  int frequency_ = 0;

 private:
  SyntheticCamera camera_;
  std::shared_ptr<SyntheticFeed> feed_;
  int width_;
  int height_;
  int input_ = 0;
  int plug_;  // the plug this handle was opened on

  // A handle opened at plug 0 is dead after one replug, since plugs is then 1.
  bool here() const { return !feed_->gone && plug_ == feed_->plugs; }  // under feed_->lock
};

class SyntheticProvider : public CaptureProvider {
 public:
  SyntheticProvider(std::vector<SyntheticCamera> cameras, std::shared_ptr<SyntheticFeed> feed)
      : cameras_(std::move(cameras)), feed_(std::move(feed)) {}
  std::vector<std::string> device_names() override {
    std::vector<std::string> names;
    for (const SyntheticCamera& s : cameras_) names.push_back(s.name);
    return names;
  }
  // The index is not range-checked and must name a camera in the list. A refused open returns null
  // before opens is raised, so only successful ones count.
  std::unique_ptr<CaptureDevice> open(int index) override {
    if (!cameras_[size_t(index)].can_open) return nullptr;
    {
      std::lock_guard<std::mutex> hold(feed_->lock);
      if (feed_->gone) return nullptr;
    }
    feed_->opens++;
    return std::make_unique<SyntheticDevice>(cameras_[size_t(index)], feed_);
  }

 private:
  std::vector<SyntheticCamera> cameras_;
  std::shared_ptr<SyntheticFeed> feed_;
};
