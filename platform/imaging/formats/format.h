// What one file format gives the registry: a reader and a writer behind a common face.
// The registry (image_file.cpp) does the layout work that is the same for every format:
// grey and black-and-white palettes, byte conversion, row order and packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../image.h"

// The header of one image as a reader found it.
struct FormatImageInfo {
  int width = 0;
  int height = 0;
  int color_space = IMG_RGB;  // the file's own colour space (IMG_CMYK, IMG_YCBCR, ... included)
  bool alpha = false;         // the file carried alpha (dropped when pixels are read)
  int data_type = IMG_BYTE;   // the file's own sample type (pixels are always read as bytes)
  std::uint32_t palette[256] = {};
  int palette_count = 0;      // Map: the file's palette; Gray/Binary may leave 0
};

class FormatReader {
 public:
  virtual ~FormatReader() = default;
  virtual int image_count() = 0;
  virtual std::string compression() { return "NONE"; }
  // Reads the header of image index; returns an error code.
  virtual int read_info(int index, FormatImageInfo* info) = 0;
  // Decodes the image whose header was read last into pixels, top row first:
  // one byte per pixel for Map (index), Gray (level) and Binary (0 or 1),
  // packed R, G, B for every other colour space (converted from CMYK, Y'CbCr, ...).
  // pixels holds size bytes; when that is fewer than width * height * (1 or 3) of the
  // header, or pixels is null, nothing is written and the result is IMG_ERR_DATA.
  virtual int read_pixels(unsigned char* pixels, std::size_t size) = 0;
};

class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  // May the format store an image of this kind? IMG_ERR_NONE, IMG_ERR_DATA or IMG_ERR_COMPRESS.
  virtual int check(int width, int height, int color_space, bool alpha, int data_type) = 0;
  // Begins the next image; palette is meaningful for Map/Gray/Binary (Gray gets the ramp).
  virtual int write_info(const FormatImageInfo& info) = 0;
  // Pixels of the image begun last, top row first, packed as read_pixels gives them.
  virtual int write_pixels(const unsigned char* pixels) = 0;
  // Finishes and closes the file; returns the error of finishing. The formats that record
  // ("TIFF", "GIF", "AVI") then hold exactly the images whose pixels were written without
  // error, also after a failed one.
  virtual int finish() { return IMG_ERR_NONE; }
};

struct FormatDescriptor {
  const char* name;        // "TIFF"
  const char* extensions;  // "*.tif;*.tiff;"
  bool can_read;
  // Opens path for reading; null with *error set when the file is not of this format.
  std::unique_ptr<FormatReader> (*open)(const char* path, int* error);
  // Writes to fd, an empty regular file open for reading and writing. The writer owns fd from this
  // call on, also when it fails (null with *error set), and closes it when it finishes.
  std::unique_ptr<FormatWriter> (*create)(int fd, int* error);
};

// One descriptor per format, each defined in formats/<name>.cpp; the registry lists them
// in registration order ("AVI" only once img_register_avi_format has run).
extern const FormatDescriptor g_format_avi;
extern const FormatDescriptor g_format_tiff;
extern const FormatDescriptor g_format_jpeg;
extern const FormatDescriptor g_format_png;
extern const FormatDescriptor g_format_gif;
extern const FormatDescriptor g_format_bmp;
extern const FormatDescriptor g_format_ras;
extern const FormatDescriptor g_format_led;
extern const FormatDescriptor g_format_sgi;
extern const FormatDescriptor g_format_pcx;
extern const FormatDescriptor g_format_tga;
extern const FormatDescriptor g_format_pnm;
extern const FormatDescriptor g_format_ico;
extern const FormatDescriptor g_format_krn;
