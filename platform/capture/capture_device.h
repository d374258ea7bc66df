// What the capture module needs of one device and of the list of devices. The V4L2
// backend implements it for real cameras; tests plug in a synthetic source instead.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One pixel format and frame size the device offers.
struct CaptureFormat {
  std::string pixel_format;  // the device's own name of it, e.g. "YUYV"
  unsigned fourcc = 0;
  int width = 0;
  int height = 0;
};

// One adjustable setting (brightness, contrast, ..., or the tuner's frequency).
struct CaptureControl {
  CaptureControl() = default;
  CaptureControl(unsigned id_, std::string name_, int minimum_, int maximum_, int step_, int value_)
      : id(id_), name(std::move(name_)), minimum(minimum_), maximum(maximum_), step(step_), value(value_) {}

  unsigned id = 0;
  std::string name;
  int minimum = 0;
  int maximum = 0;
  int step = 1;
  int value = 0;
  std::vector<std::pair<int, std::string>> menu;  // a menu's values and names; empty for others
  bool inactive = false;                          // set by the device while another setting rules it
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  // The frame size frames are delivered in; false when unknown. While streaming it may change
  // in next_frame (the source changed size and streaming was restarted in the new one).
  virtual bool frame_size(int* width, int* height) = 0;
  virtual std::vector<CaptureFormat> formats() = 0;
  virtual bool set_format(const CaptureFormat& format) = 0;

  virtual std::vector<CaptureControl> controls() = 0;
  virtual bool set_control(unsigned id, int value) = 0;

  virtual std::vector<std::string> inputs() = 0;  // video inputs; several make a crossbar
  virtual int current_input() = 0;
  virtual bool set_input(int index) = 0;

  virtual bool has_tuner() = 0;
  virtual CaptureControl tuner_frequency() = 0;
  virtual bool set_tuner_frequency(int value) = 0;

  virtual bool start() = 0;
  virtual void stop() = 0;
  // Waits at most timeout_ms for the next frame and stores it as packed R, G, B, top row
  // first, in the frame size. 1: a frame; 0: none in time; -1: the stream cannot go on (the
  // device is gone, or streaming could not be restarted after a change of size).
  virtual int next_frame(std::vector<unsigned char>* rgb, int timeout_ms) = 0;
  // False once the device behind this handle is gone (unplugged); a busy device is alive.
  // A device plugged back in is a new one: this handle stays dead.
  virtual bool alive() = 0;
};

class CaptureProvider {
 public:
  virtual ~CaptureProvider() = default;
  // The device names, in index order; at most 30 are used.
  virtual std::vector<std::string> device_names() = 0;
  virtual std::unique_ptr<CaptureDevice> open(int index) = 0;
};

std::unique_ptr<CaptureProvider> make_v4l2_provider();
