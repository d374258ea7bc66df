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
  bool endless_formats = false;   // VIDIOC_ENUM_FMT answers every index
  bool endless_sizes = false;     // VIDIOC_ENUM_FRAMESIZES too, for each discrete format
  bool endless_inputs = false;    // VIDIOC_ENUMINPUT too
  bool repeated_control = false;  // a QUERYCTRL walk answers the id it was to go past
  bool endless_controls = false;  // a QUERYCTRL walk never runs out of ids
  bool huge_menu = false;         // the power line menu reports 0..INT_MAX
  bool full_names = false;        // names that fill their array with no NUL
  bool cut_names = false;         // names cut inside a UTF-8 character
  bool replug = false;  // the unplugged camera comes back at once as a new device
  int resize_after = -1;  // frames until the source changes to resize_width x resize_height
  int resize_width = 0;
  int resize_height = 0;
  bool no_source_event = false;  // the driver offers no V4L2_EVENT_SOURCE_CHANGE
  int bad_index_every = 0;       // every N-th dequeue answers an index never queued; 0 never
  int set_control_error = 0;    // every VIDIOC_S_CTRL fails with this errno; 0 none
  bool unplug_on_set = false;   // the first VIDIOC_S_CTRL pulls the camera out
};

// Unknown names give the UVC camera and no faults.
FakeModel fake_model_named(const std::string& name);
FakeFaults fake_faults_listed(const std::string& list);
