/*
 * Builds small frames in memory, writes them as image or video files, and reads files back as an
 * image count or as raw bytes. A test takes a directory from test_dir and passes paths inside it
 * to the writers. Only that directory's root and serial number last between calls.
 */
#include "tests/app/frame_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/imaging/image_file.h"

FixtureFrame rgb_frame(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  FixtureFrame frame{width, height, IMG_RGB, {}, {}};
  for (int i = 0; i < width * height; i++) frame.bytes.insert(frame.bytes.end(), {r, g, b});
  return frame;
}

FixtureFrame gray_frame(int width, int height, unsigned char level) {
  return FixtureFrame{width, height, IMG_GRAY,
                      std::vector<unsigned char>(std::size_t(width) * height, level), {}};
}

void write_frames(const std::string& path, const char* format, const std::vector<FixtureFrame>& frames) {
  int error = 0;
  ImageFile* file = img_file_create(path.c_str(), format, &error);
  ASSERT_NE(file, nullptr) << path << " error " << error;
  for (const FixtureFrame& frame : frames) {
    // RGB bytes are interleaved, so the mode must say packed rather than separate planes; one-byte
    // pixels need no flag.
    int mode = frame.color_space == IMG_RGB ? (IMG_RGB | IMG_PACKED) : frame.color_space;
    if (frame.color_space == IMG_MAP)
      img_file_set_palette(file, frame.palette.data(), int(frame.palette.size()));
    ASSERT_EQ(img_file_write_info(file, frame.width, frame.height, mode, IMG_BYTE), 0) << path;
    ASSERT_EQ(img_file_write_data(file, frame.bytes.data()), 0) << path;
  }
  img_file_close(file);
}

std::string test_dir() {
  static std::string root;
  static int serial = 0;
  if (root.empty()) {
    char pattern[] = "/tmp/talmora-app-XXXXXX";
    root = mkdtemp(pattern);
    // Registered after root is constructed, so it runs before root is destroyed.
    std::atexit([] { std::filesystem::remove_all(root); });
  }
  // The first call gives root/0, the next root/1, even within one test.
  std::string dir = root + "/" + std::to_string(serial++);
  std::filesystem::create_directory(dir);
  return dir;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before a
  // reader opens path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

int image_count(const std::string& path) {
  int error = 0;
  ImageFile* file = img_file_open(path.c_str(), &error);
  if (file == nullptr) return -1;
  int count = 0;
  img_file_get_info(file, nullptr, nullptr, &count);
  img_file_close(file);
  return count;
}
