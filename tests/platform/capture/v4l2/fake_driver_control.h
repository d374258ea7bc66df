// Test access to the fake V4L2 camera that this test program runs against (preloaded by
// CTest): choosing its model and faults, reading its counters, checking its picture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/capture/capture.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_v4l2.h"

struct CaptureDeleter {
  void operator()(Capture* c) const { cap_destroy(c); }
};
using CapturePtr = std::unique_ptr<Capture, CaptureDeleter>;

// Sets the camera the next cap_create finds. The flipped sensor is one that libv4l2's own
// table of upside-down cameras would name; its flags say the same (both flips).
void use_fake_camera(const std::string& model, const std::string& faults = "");

// False (with a test failure) when the fake camera is not loaded into this process.
bool fake_camera_loaded();
FakeV4l2Counters fake_counters();

// Pixels of a packed RGB frame, bottom row first, that are not the fake camera's picture
// (away from its edges, where compression and chroma subsampling blur it).
int picture_errors(const unsigned char* rgb, int width, int height);

// Every buffer the backend was given is returned, every mapping undone, every node closed.
void expect_everything_returned();
