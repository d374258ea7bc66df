/*
 * Turns names into the settings the fake camera runs with: a single name selects a whole model,
 * and a comma-separated list switches on faults. Both functions start from the defaults in the
 * structs and change only what a name calls for, so a field that no branch mentions keeps its
 * default. Names match exactly, with case and spaces counting, and nothing reports one that is not
 * known.
 */
#include "tests/platform/capture/fake_v4l2_driver/fake_models.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

FakeFormat yuyv(std::vector<std::pair<int, int>> sizes) {
  return {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", false, std::move(sizes)};
}

}  // namespace

FakeModel fake_model_named(const std::string& name) {
  FakeModel m;
  // An empty name shows as "Fake Camera (uvc)". An unknown one keeps its own text here, although
  // it gets the default model below.
  m.card = "Fake Camera (" + (name.empty() ? std::string("uvc") : name) + ")";
  if (name == "read") {
    m.formats = {yuyv({{640, 480}, {320, 240}})};
    m.driver = "fakecam";
    m.streaming = false;
    m.readwrite = true;
  } else if (name == "rgb24") {
    m.formats = {{V4L2_PIX_FMT_RGB24, "RGB3", false, {{640, 480}, {320, 240}}}};
    m.line_padding = 64;
  } else if (name == "mjpeg") {
    m.formats = {{V4L2_PIX_FMT_MJPEG, "Motion-JPEG", true, {{640, 480}, {320, 240}}}};
  } else if (name == "no320") {
    m.formats = {yuyv({{640, 480}, {1280, 720}})};
  } else if (name == "flipped") {
    m.formats = {yuyv({{640, 480}, {320, 240}})};
    m.upside_down = true;
  } else if (name == "stepwise") {
    // Widths 100, 160, 220, ... and heights 80, 120, 160, ...: 320 is not a width it has.
    m.driver = "fakecam";
    // The range reads minimum, maximum, step, for width and then height. The power-on size lies on
    // that grid: 640 = 100 + 9 * 60 and 480 = 80 + 10 * 40.
    FakeFormat f = yuyv({{640, 480}});
    f.stepwise = true;
    f.range = {100, 1300, 60, 80, 1000, 40};
    m.formats = {f};
  } else if (name == "h264") {
    m.formats = {{V4L2_PIX_FMT_H264, "H.264", true, {{640, 480}}}};
  } else if (name == "many") {
    m.formats = {yuyv({{640, 480}, {320, 240}})};
    m.many_controls = true;
  } else {
    m.formats = {yuyv({{640, 480}, {320, 240}})};
    m.metadata_node = true;
  }
  return m;
}

FakeFaults fake_faults_listed(const std::string& list) {
  FakeFaults f;
  std::stringstream items(list);
  std::string item;
  // Items apply in order, so of two that set the same field the later wins:
  // "sctrl_eio,sctrl_erange" leaves ERANGE. Empty items match nothing.
  while (std::getline(items, item, ',')) {
    // rfind at position 0 tests for a prefix, and 7 is the length of "unplug=". Text that is not a
    // number gives 0, not the -1 that means never.
    if (item.rfind("unplug=", 0) == 0) f.unplug_after = std::atoi(item.c_str() + 7);
    if (item == "busy") f.busy = true;
    if (item == "short") f.short_frames = true;
    if (item == "error") f.error_frames = true;
    if (item == "eintr") f.interrupts = true;
    if (item == "eio") f.one_eio = true;
    if (item == "streamon") f.streamon_fails = true;
    if (item == "endless_formats") f.endless_formats = true;
    if (item == "endless_sizes") f.endless_sizes = true;
    if (item == "endless_inputs") f.endless_inputs = true;
    if (item == "repeated_control") f.repeated_control = true;
    if (item == "endless_controls") f.endless_controls = true;
    if (item == "huge_menu") f.huge_menu = true;
    if (item == "full_names") f.full_names = true;
    if (item == "cut_names") f.cut_names = true;
    if (item == "replug") f.replug = true;
    // "resize=10:320x240" sets 10, 320 and 240. sscanf stops at the first mismatch, so "resize=10"
    // leaves width and height at 0.
    if (item.rfind("resize=", 0) == 0)
      std::sscanf(item.c_str() + 7, "%d:%dx%d", &f.resize_after, &f.resize_width, &f.resize_height);
    if (item == "noevent") f.no_source_event = true;
    if (item.rfind("badindex=", 0) == 0) f.bad_index_every = std::atoi(item.c_str() + 9);
    if (item == "sctrl_eio") f.set_control_error = EIO;
    if (item == "sctrl_erange") f.set_control_error = ERANGE;
    if (item == "unplug_on_set") f.unplug_on_set = true;
  }
  return f;
}
