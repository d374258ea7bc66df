// The fake camera's known picture, in the pixel formats the camera models deliver.
#pragma once

#include <cstdint>
#include <vector>

struct FakeRgb {
  unsigned char r, g, b;
};

// The picture at (x, y), top row first: top half red with a white bar over the left eighth,
// bottom half blue. Any error of stride, colour order, row order or mirroring shows in it.
FakeRgb fake_picture_pixel(int x, int y, int width, int height);

// One frame of the picture in fourcc, lines bytes_per_line apart (ignored for compressed
// formats); rotated by half a turn when upside_down, as a sensor mounted that way sends it.
// A damaged frame is plain green instead, so that a test sees whether one got through.
std::vector<unsigned char> fake_picture_frame(uint32_t fourcc, int width, int height, int bytes_per_line,
                                              bool upside_down, bool damaged);
