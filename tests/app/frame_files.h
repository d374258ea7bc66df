// Small image and video files for the application tests, written through the imaging layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One frame of a fixture file: width x height pixels, bottom row first; bytes holds one
// byte per pixel for Gray and Map frames, packed R, G, B for RGB frames.
struct FixtureFrame {
  int width;
  int height;
  int color_space;  // IMG_RGB, IMG_GRAY or IMG_MAP
  std::vector<unsigned char> bytes;
  std::vector<std::uint32_t> palette;  // Map frames
};

// A frame of one colour (RGB) or of one grey level.
FixtureFrame rgb_frame(int width, int height, unsigned char r, unsigned char g, unsigned char b);
FixtureFrame gray_frame(int width, int height, unsigned char level);

// Writes the frames to path in the named format ("TIFF", "GIF", ...); fails the test on error.
void write_frames(const std::string& path, const char* format, const std::vector<FixtureFrame>& frames);

// A fresh directory for one test, removed with its files at the end of the process.
std::string test_dir();

// Images in a file as the imaging layer reads it back; -1 when it cannot be opened.
int image_count(const std::string& path);

std::vector<unsigned char> file_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool file_exists(const std::string& path);
