// Small binary and grey frames for the tracker's tests: background everywhere,
// dark rectangles where a test draws them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "platform/imaging/image.h"

struct ImageDeleter {
  void operator()(Image* image) const { img_destroy(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// A Binary image of background (1) pixels.
inline ImagePtr make_binary(int width, int height) {
  ImagePtr image(img_create(width, height, IMG_BINARY, IMG_BYTE));
  for (int i = 0; i < width * height; i++) image->planes[0][i] = 1;
  return image;
}

inline void fill_rect(Image* image, int row, int col, int rows, int cols, unsigned char value) {
  for (int r = row; r < row + rows; r++)
    for (int c = col; c < col + cols; c++) image->planes[0][r * image->width + c] = value;
}

// Dark (object) pixels: 0 in a Binary image.
inline void dark_rect(Image* image, int row, int col, int rows, int cols) {
  fill_rect(image, row, col, rows, cols, 0);
}

// Rows of '#' (object) and '.' (background) placed with their top-left at (row, col).
inline void draw_art(Image* image, int row, int col, const std::vector<std::string>& art) {
  for (size_t r = 0; r < art.size(); r++)
    for (size_t c = 0; c < art[r].size(); c++)
      image->planes[0][(row + int(r)) * image->width + col + int(c)] = art[r][c] == '#' ? 0 : 1;
}

inline unsigned char pixel(const Image* image, int row, int col) {
  return image->planes[0][row * image->width + col];
}

// The frame state trace_contours expects track_markers to have set.
inline void use_frame(const Image* image) {
  g_frame_width = image->width;
  g_frame_height = image->height;
  g_binary_pixels = image->planes[0];
}

inline unsigned char visited(int row, int col) { return g_visited_map[row * g_frame_width + col]; }
