#include "tools/sample_scene.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFocal = 500.0;
constexpr double kSide = 50.0;
constexpr double kDepth = 550.0;  // a marker is about 45 pixels across
// Resting places in world units (about 0.9 pixels each at kDepth): three markers above,
// two below, far enough apart that they never touch while they wander.
constexpr double kHome[SAMPLE_MARKER_COUNT][2] = {
    {-110, -60}, {0, -60}, {110, -60}, {-55, 60}, {55, 60}};
constexpr double kWander = 9.0;  // world units around the resting place

}  // namespace

MarkerPose sample_scene_pose(int index, int k) {
  // One full turn of every periodic motion per loop of the video.
  const double phase = 2.0 * kPi * index / SAMPLE_FRAME_COUNT;
  const double lag = 1.3 * k;
  const double tilt = 28.0 + 8.0 * std::sin(2.0 * phase + lag);
  const double tilt_dir = 72.0 * k + 360.0 * index / SAMPLE_FRAME_COUNT;
  const double spin = 40.0 * k + 30.0 * std::sin(phase + lag);
  const double d = tilt_dir * kPi / 180.0;
  return marker_pose(kFocal, kSide, tilt * std::cos(d), tilt * std::sin(d), spin,
                     kHome[k][0] + kWander * std::cos(phase + lag),
                     kHome[k][1] + kWander * std::sin(phase + 2.0 * lag), kDepth);
}

bool sample_scene_frame(int index, MarkerFrame* frame, MarkerCorners* corners) {
  *frame = marker_frame_new();
  for (int k = 0; k < SAMPLE_MARKER_COUNT; ++k) {
    const MarkerPose pose = sample_scene_pose(index, k);
    if (!marker_draw_pose(*frame, SAMPLE_CODES[k], pose, corners ? &corners[k] : nullptr))
      return false;
  }
  return true;
}
