// Helpers of the codec tests: whole-file reads and writes, and writing or reading one
// image straight through a format's descriptor.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/formats/format.h"

namespace codec_test {

using Bytes = std::vector<unsigned char>;

using imaging_test::ScratchDir;

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A test image: packed RGB or grey bytes, top row first.
struct Picture {
  int width = 0, height = 0;
  bool rgb = false;
  Bytes pixels;
};

// A picture with a few colours in runs, so that RLE coders have runs and literals.
inline Picture pattern(int width, int height, bool rgb) {
  static const unsigned char colours[6][3] = {{255, 0, 0}, {0, 128, 255}, {20, 200, 40},
                                              {0, 0, 0},   {255, 255, 255}, {200, 192, 10}};
  Picture p{width, height, rgb, {}};
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int c = (x / 3 + y) % 6;
      if (rgb) {
        p.pixels.insert(p.pixels.end(), colours[c], colours[c] + 3);
      } else {
        p.pixels.push_back(static_cast<unsigned char>(c * 40 + (x == width - 1 ? 7 : 0)));
      }
    }
  }
  return p;
}

// The header a writer is given for p.
inline FormatImageInfo info_of(const Picture& p) {
  FormatImageInfo info;
  info.width = p.width;
  info.height = p.height;
  info.color_space = p.rgb ? IMG_RGB : IMG_GRAY;
  return info;
}

// A codec's writer over a new file at path, opened as the registry opens it (the AVI writer
// reads back what it wrote).
inline std::unique_ptr<FormatWriter> create_codec_writer(const FormatDescriptor& format, const std::string& path,
                                                         int* error) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  return format.create(fd, error);
}

inline int write_picture(const FormatDescriptor& format, const std::string& path, const Picture& p) {
  int error = -1;
  std::unique_ptr<FormatWriter> writer = create_codec_writer(format, path, &error);
  if (!writer) return error;
  const FormatImageInfo info = info_of(p);
  int code = writer->check(info.width, info.height, info.color_space, false, IMG_BYTE);
  if (code == IMG_ERR_NONE) code = writer->write_info(info);
  if (code == IMG_ERR_NONE) code = writer->write_pixels(p.pixels.data());
  const int finished = writer->finish();
  return code != IMG_ERR_NONE ? code : finished;
}

// An image as a reader gives it, with Map pixels resolved through the palette to R, G, B.
struct Decoded {
  int error = IMG_ERR_NONE;
  FormatImageInfo info;
  Bytes pixels;  // as read_pixels gives them
  Bytes rgb;     // packed R, G, B of every pixel
  Bytes grey;    // the red component: the level of a grey image
};

inline Decoded decode_image(FormatReader& reader, int index) {
  Decoded d;
  d.error = reader.read_info(index, &d.info);
  if (d.error != IMG_ERR_NONE) return d;
  const std::size_t count = std::size_t(d.info.width) * d.info.height;
  const bool one = d.info.color_space == IMG_MAP || d.info.color_space == IMG_GRAY ||
                   d.info.color_space == IMG_BINARY;
  d.pixels.assign(count * (one ? 1 : 3), 0xA5);
  d.error = reader.read_pixels(d.pixels.data(), d.pixels.size());
  if (d.error != IMG_ERR_NONE) return d;
  for (std::size_t i = 0; i < count; i++) {
    unsigned char rgb[3];
    if (!one) {
      std::copy(&d.pixels[i * 3], &d.pixels[i * 3] + 3, rgb);
    } else if (d.info.color_space == IMG_MAP) {
      const std::uint32_t c = d.info.palette[d.pixels[i]];
      rgb[0] = static_cast<unsigned char>(c >> 16), rgb[1] = static_cast<unsigned char>(c >> 8),
      rgb[2] = static_cast<unsigned char>(c);
    } else {
      const unsigned char v = d.info.color_space == IMG_BINARY ? (d.pixels[i] ? 255 : 0) : d.pixels[i];
      rgb[0] = rgb[1] = rgb[2] = v;
    }
    d.rgb.insert(d.rgb.end(), rgb, rgb + 3);
    d.grey.push_back(rgb[0]);
  }
  return d;
}

inline Decoded read_picture(const FormatDescriptor& format, const std::string& path, int index = 0) {
  int error = -1;
  std::unique_ptr<FormatReader> reader = format.open(path.c_str(), &error);
  if (!reader) {
    Decoded d;
    d.error = error;
    return d;
  }
  return decode_image(*reader, index);
}

}  // namespace codec_test
