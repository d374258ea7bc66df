// The camera models and faults the fake camera plays, as chosen by its environment.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FakeFormat {
  uint32_t fourcc;
  const char* description;
  bool compressed;
  std::vector<std::pair<int, int>> sizes;  // discrete sizes; the first is the power-on size
  bool stepwise = false;                   // then range holds the sizes instead
  v4l2_frmsize_stepwise range{};
};

struct FakeModel {
  std::string card;
  std::string driver = "uvcvideo";  // libv4l2 treats UVC cameras in ways of its own
  std::vector<FakeFormat> formats;
  bool streaming = true;      // mmap streaming I/O
  bool readwrite = false;     // read() I/O
  int line_padding = 0;       // bytes after each line of an uncompressed frame
  bool upside_down = false;   // the sensor sends every picture rotated by half a turn
  bool metadata_node = false; // a second node for the camera's metadata, as UVC has
  bool many_controls = false; // 61 settings of every type, with names in several scripts
};

struct FakeFaults {
  int unplug_after = -1;  // frames until the camera is pulled out; -1 never
  bool busy = false;
  bool short_frames = false;
  bool error_frames = false;
  bool interrupts = false;
  bool one_eio = false;
  bool streamon_fails = false;
  int set_control_error = 0;    // every VIDIOC_S_CTRL fails with this errno; 0 none
  bool unplug_on_set = false;   // the first VIDIOC_S_CTRL pulls the camera out
};

// Unknown names give the UVC camera and no faults.
FakeModel fake_model_named(const std::string& name);
FakeFaults fake_faults_listed(const std::string& list);
