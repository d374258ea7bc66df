/*
 * Selects the fake camera's model and faults through environment variables, reads its counters
 * through a function looked up at run time, and compares captured frames with the known picture.
 */
#include "tests/platform/capture/v4l2/fake_driver_control.h"

#include <dlfcn.h>

#include <cstdlib>

#include "tests/platform/capture/fake_v4l2_driver/fake_picture.h"

namespace {

using CountersFunction = void (*)(FakeV4l2Counters*);

// Null when the fake camera is not preloaded; fake_counters then returns all zeros.
CountersFunction counters_function() {
  return reinterpret_cast<CountersFunction>(dlsym(RTLD_DEFAULT, "fake_v4l2_counters"));
}

// At 320 x 240 this skips rows 113 to 127, and columns 33 to 47 above row 128.
bool near_edge(int x, int y, int width, int height) {
  constexpr int kMargin = 8;
  const bool near_middle = std::abs(y - height / 2) < kMargin;
  const bool near_bar = y < height / 2 + kMargin && std::abs(x - width / 8) < kMargin;
  return near_middle || near_bar;
}

}  // namespace

void use_fake_camera(const std::string& model, const std::string& faults) {
  setenv("FAKE_V4L2_MODEL", model.c_str(), 1);
  setenv("FAKE_V4L2_FAULTS", faults.c_str(), 1);
  // The environment outlasts a test, so other models must clear the flags a flipped one left.
  if (model == "flipped")
    setenv("LIBV4LCONTROL_FLAGS", "3", 1);  // horizontally and vertically flipped
  else
    unsetenv("LIBV4LCONTROL_FLAGS");
}

bool fake_camera_loaded() {
  if (counters_function()) return true;
  ADD_FAILURE() << "the fake camera is not preloaded: run this program through ctest";
  return false;
}

FakeV4l2Counters fake_counters() {
  FakeV4l2Counters c{};
  if (CountersFunction f = counters_function()) f(&c);
  return c;
}

int picture_errors(const unsigned char* rgb, int width, int height) {
  constexpr int kTolerance = 60;
  int errors = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      if (near_edge(x, y, width, height)) continue;
      const FakeRgb want = fake_picture_pixel(x, y, width, height);
      // Stored rows run bottom up: at height 240, picture row 0 is stored row 239.
      const unsigned char* got = rgb + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
      if (std::abs(got[0] - want.r) > kTolerance || std::abs(got[1] - want.g) > kTolerance ||
          std::abs(got[2] - want.b) > kTolerance)
        errors++;
    }
  return errors;
}

// Call after the capture is destroyed; a node still open would make closes fall short of opens.
void expect_everything_returned() {
  const FakeV4l2Counters c = fake_counters();
  EXPECT_EQ(c.buffers_released, c.buffers_allocated);
  EXPECT_EQ(c.unmappings, c.mappings);
  EXPECT_EQ(c.closes, c.opens);
}
