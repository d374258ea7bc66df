// Device-independent bitmaps: the pixel layout that "BMP" files and the bitmap entries
// of "ICO" files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec_io.h"

namespace codec {

struct Dib {
  FormatImageInfo info;        // width, height, Map (1/4/8 bits) or RGB, alpha, palette
  bool top_down = false;
  int bits = 0;                // 1, 4, 8, 16, 24 or 32
  int compression = 0;         // 0 none, 1 RLE8, 2 RLE4, 3 or 6 bit fields
  std::uint32_t masks[4] = {};  // red, green, blue, alpha for 16 and 32 bits
  std::uint64_t header_end = 0;  // offset past the header, its masks and its palette
};

// Parses the header at data[0..size). An icon's height counts its mask as well,
// and its 32-bit pixels carry alpha.
int dib_parse(const unsigned char* data, std::size_t size, bool icon, Dib* dib);

// IMG_ERR_ACCESS when the uncompressed pixels at offset would run past size.
int dib_check_data(const Dib& dib, std::size_t size, std::uint64_t offset);

// Decodes the pixels at data[offset..size), top row first, as read_pixels gives them.
int dib_decode(const Dib& dib, const unsigned char* data, std::size_t size, std::uint64_t offset,
               unsigned char* out);

// A Gray image is stored as 8 bits with the grey palette, an RGB image as 24 bits;
// an icon's header doubles the height and its pixels are followed by an opaque mask.
std::uint32_t dib_header_bytes(const FormatImageInfo& info);
std::uint32_t dib_pixel_bytes(const FormatImageInfo& info, bool icon);
void dib_write_header(Sink& sink, const FormatImageInfo& info, bool icon);
void dib_write_pixels(Sink& sink, const FormatImageInfo& info, const unsigned char* pixels, bool icon);

}  // namespace codec
