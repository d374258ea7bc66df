// Image objects of the imaging layer and the processing operations on them.
#pragma once

#include <cstdint>

// Colour spaces (low byte of a colour mode).
enum : int {
  IMG_RGB = 0,
  IMG_MAP = 1,
  IMG_GRAY = 2,
  IMG_BINARY = 3,
  IMG_CMYK = 4,
  IMG_YCBCR = 5,
  IMG_LAB = 6,
  IMG_LUV = 7,
  IMG_XYZ = 8,
};

// Flags above the colour space in a colour mode.
enum : int {
  IMG_ALPHA = 0x100,
  IMG_PACKED = 0x200,
  IMG_TOPDOWN = 0x400,
};

// Data types.
enum : int {
  IMG_BYTE = 0,
  IMG_USHORT = 1,
  IMG_INT = 2,
  IMG_FLOAT = 3,
  IMG_CFLOAT = 4,
};

// Error codes of every imaging operation that reports one.
enum : int {
  IMG_ERR_NONE = 0,
  IMG_ERR_OPEN = 1,
  IMG_ERR_ACCESS = 2,
  IMG_ERR_FORMAT = 3,
  IMG_ERR_DATA = 4,
  IMG_ERR_COMPRESS = 5,
  IMG_ERR_MEM = 6,
  IMG_ERR_ABORTED = 7,
};

// Largest image any operation accepts: 16384 x 16384 pixels and 1 GiB of pixel data.
constexpr int IMG_MAX_SIDE = 16384;
constexpr std::int64_t IMG_MAX_BYTES = std::int64_t(1) << 30;

// An image: width x height pixels of one data type, stored as separate planes
// (one per colour component, bottom row first), all in one allocation.
struct Image {
  int width = 0;
  int height = 0;
  int color_space = IMG_GRAY;
  int data_type = IMG_BYTE;
  int plane_count = 0;        // 1 for Map, Gray and Binary; 3 for RGB, 4 for CMYK ...
  int plane_size = 0;         // bytes in one plane
  unsigned char* data = nullptr;
  unsigned char* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  std::uint32_t palette[256] = {};  // 0x00RRGGBB entries, meaningful for Map, Gray, Binary
  int palette_count = 0;
};

// Palette entries: 0x00RRGGBB.
void img_color_decode(unsigned char* red, unsigned char* green, unsigned char* blue,
                      std::uint32_t color);
std::uint32_t img_color_encode(unsigned char red, unsigned char green, unsigned char blue);

// Bytes of one sample of a data type; 0 for an unknown type.
int img_data_type_size(int data_type);
// Number of planes of a colour space; 0 for an unknown one.
int img_color_space_planes(int color_space);

// A new image with all pixels zero, or null when the size or kind is invalid or
// memory runs out. Gray images get the grey ramp, Binary images black and white.
Image* img_create(int width, int height, int color_space, int data_type);
Image* img_create_like(const Image* image);
void img_destroy(Image* image);

// Smooths src into dst with an n x n Gaussian kernel, n = 2*trunc(3.35*sigma + 0.3333) + 1.
// Both images must be byte images of one size and colour space. Returns 1 on success, 0 otherwise.
int img_gaussian(const Image* src, Image* dst, float sigma);

// dst (Binary) = 1 where src > trunc((max - min) / 2), else 0. Returns that level.
int img_threshold_half_range(const Image* src, Image* dst);

// Converts between colour spaces of images of one size and data type.
// Supported: Binary -> Gray (0 stays 0, anything else 255), Gray -> Binary,
// RGB -> Gray, Gray -> RGB, Map/Binary -> RGB, same space -> copy. Returns an error code.
int img_convert_color_space(const Image* src, Image* dst);
