// Helpers of the imaging file tests: a scratch folder, outside tools, and reading or
// writing a whole image through the layer.
#pragma once

#include <gtest/gtest.h>

#include "tests/command_output.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imaging/image_file.h"

namespace imaging_test {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/talmora-imaging-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; true when it exits 0.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Standard output of a command.
inline std::string output_of(const std::string& command) { return command_output(command + " 2>/dev/null"); }

// The outside tools of the interoperability tests must be there: a missing one fails.
inline void require_tool(const std::string& tool) {
  ASSERT_TRUE(run("command -v " + tool)) << tool << " is not installed (scripts/setup installs it)";
}

struct FileCloser {
  ImageFile* file;
  ~FileCloser() {
    if (file) img_file_close(file);
  }
};

// One image as the layer reads it with bitmap 1 and the given flags.
struct ReadImage {
  int error = -1;
  int width = 0, height = 0, mode = 0, type = 0;
  std::vector<unsigned char> pixels;
  std::vector<std::uint32_t> palette;
  int channels() const {
    const int space = mode & 0xFF;
    return space == IMG_MAP || space == IMG_GRAY || space == IMG_BINARY ? 1 : 3;
  }
  // Byte c of pixel (x, y), y counted from the top.
  int at(int x, int y, int c = 0) const {
    const int ch = channels();
    return pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * size_t(ch) + size_t(c)];
  }
};

inline ReadImage read_from(ImageFile* file, int index, int flags = IMG_PACKED) {
  ReadImage r;
  r.error = img_file_read_info(file, index, &r.width, &r.height, &r.mode, &r.type);
  if (r.error != IMG_ERR_NONE) return r;
  r.pixels.assign(size_t(r.width) * size_t(r.height) * size_t(r.channels()), 0xCD);
  r.error = img_file_read_data(file, r.pixels.data(), 1, flags);
  std::uint32_t pal[256];
  int count = 0;
  img_file_get_palette(file, pal, &count);
  r.palette.assign(pal, pal + count);
  return r;
}

inline ReadImage read_image(const std::string& path, int index = 0, int flags = IMG_PACKED) {
  int error = 0;
  FileCloser f{img_file_open(path.c_str(), &error)};
  if (!f.file) {
    ReadImage r;
    r.error = error;
    return r;
  }
  return read_from(f.file, index, flags);
}

inline int image_count(const std::string& path) {
  int error = 0;
  FileCloser f{img_file_open(path.c_str(), &error)};
  if (!f.file) return -1;
  int count = -1;
  img_file_get_info(f.file, nullptr, nullptr, &count);
  return count;
}

inline std::string format_of(const std::string& path) {
  int error = 0;
  FileCloser f{img_file_open(path.c_str(), &error)};
  if (!f.file) return "";
  char name[11] = {};
  img_file_get_info(f.file, name, nullptr, nullptr);
  return name;
}

// Writes one image (bottom row first, as the layer takes it) and closes the file.
inline int write_image(const std::string& path, const char* format, int width, int height, int mode,
                       const std::vector<unsigned char>& pixels,
                       const std::vector<std::uint32_t>& palette = {}) {
  int error = 0;
  FileCloser f{img_file_create(path.c_str(), format, &error)};
  if (!f.file) return error;
  if (!palette.empty()) img_file_set_palette(f.file, palette.data(), int(palette.size()));
  error = img_file_write_info(f.file, width, height, mode, IMG_BYTE);
  if (error == IMG_ERR_NONE) error = img_file_write_data(f.file, pixels.data());
  return error;
}

// A test picture: packed RGB, bottom row first, whose every pixel differs from its
// neighbours and from its mirror images, so that row order and channel order show.
inline std::vector<unsigned char> rgb_pattern(int width, int height, int seed = 0) {
  std::vector<unsigned char> p(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      unsigned char* px = &p[(size_t(y) * size_t(width) + size_t(x)) * 3];
      px[0] = (unsigned char)(x * 255 / (width > 1 ? width - 1 : 1));
      px[1] = (unsigned char)(y * 255 / (height > 1 ? height - 1 : 1));
      px[2] = (unsigned char)((x * 7 + y * 13 + seed * 40) & 0xFF);
    }
  return p;
}

inline std::vector<unsigned char> gray_pattern(int width, int height, int seed = 0) {
  std::vector<unsigned char> p(size_t(width) * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      p[size_t(y) * size_t(width) + size_t(x)] = (unsigned char)((x * 5 + y * 11 + seed * 30) & 0xFF);
  return p;
}

// Grey noise: compressed formats keep it at its full size.
inline std::vector<unsigned char> gray_noise(int width, int height, std::uint32_t seed = 1) {
  std::vector<unsigned char> p(size_t(width) * size_t(height));
  for (unsigned char& v : p) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<unsigned char>(seed >> 24);
  }
  return p;
}

// Largest absolute difference of two byte arrays of one size.
inline int max_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const int d = std::abs(int(a[i]) - int(b[i]));
    if (d > worst) worst = d;
  }
  return worst;
}

// Mean absolute difference, for lossy codecs.
inline double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

}  // namespace imaging_test
