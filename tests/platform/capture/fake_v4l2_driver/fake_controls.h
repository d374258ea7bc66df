// The fake camera's settings, as a UVC camera offers them: integers, a boolean, menus (one
// with gaps) and a setting that is inactive while another rules it.
#pragma once

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdint>
#include <map>

using FakeControlValues = std::map<uint32_t, int>;

// -1 with errno set, as the kernel's calls fail.
inline int fake_fail(int error) {
  errno = error;
  return -1;
}

// value within minimum..maximum, on the nearest step from minimum.
int fake_round_to_step(int value, int minimum, int maximum, int step);

// many: the camera of many settings (FakeModel::many_controls).
FakeControlValues fake_control_defaults(bool many);
int fake_query_control(const FakeControlValues& values, v4l2_queryctrl* query);
int fake_query_menu(v4l2_querymenu* item);
int fake_get_control(const FakeControlValues& values, v4l2_control* control);
int fake_set_control(FakeControlValues* values, v4l2_control* control);
