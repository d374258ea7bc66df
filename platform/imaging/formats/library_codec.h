// What the formats over a decoding library (AVI, TIFF, JPEG, PNG, GIF) share: opening a
// reader, the kind check of their writers, the reader that decodes its one image in a
// second pass from the start, and the writer of one image to a stdio stream.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "codec_io.h"
#include "format.h"

namespace codec {

// IMG_ERR_NONE for byte samples without alpha in one of spaces, else IMG_ERR_DATA.
int check_byte_image(int color_space, bool alpha, int data_type, std::initializer_list<int> spaces);

// Flushes after an image, so that a full disk is reported by that write and not lost at
// closing; IMG_ERR_ACCESS when anything written to file failed.
int flush_image(std::FILE* file);

// Opens path for a reader of type R, whose open(path) returns an error code.
template <class R>
std::unique_ptr<FormatReader> open_with(const char* path, int* error) {
  auto reader = std::make_unique<R>();
  const int code = reader->open(path);
  if (code != IMG_ERR_NONE) {
    *error = code;
    return nullptr;
  }
  return reader;
}

// The buffer a second pass decodes into, sized for the header read when the file was
// opened. The file may have been replaced since: a pass gets the buffer only for a header
// that it has just decoded, that is the one the buffer was sized for, and whose pixels fit.
class PixelDestination {
 public:
  PixelDestination(unsigned char* pixels, std::size_t size, const FormatImageInfo& sized_for)
      : pixels_(pixels), size_(size), sized_for_(sized_for) {}
  // The buffer, or null when found describes another image.
  unsigned char* claim(const FormatImageInfo& found) const;

 private:
  unsigned char* pixels_;
  std::size_t size_;
  const FormatImageInfo& sized_for_;
};

// One image per file: the header is read when the file is opened, the pixels by a second
// pass from the start of the file, so that an open reader holds no file or decoder.
class TwoPassReader : public FormatReader {
 public:
  int open(const char* path);
  int image_count() override { return 1; }
  int read_info(int index, FormatImageInfo* info) override;
  int read_pixels(unsigned char* pixels, std::size_t size) override;

 protected:
  // One pass from the start of file: the header into info, and the pixels as well when
  // pixels is not null; they go to the buffer that pixels->claim(*info) gives, and the
  // pass fails with IMG_ERR_ACCESS when it gives none. Returns an error code.
  virtual int decode(std::FILE* file, FormatImageInfo* info, const PixelDestination* pixels) = 0;

 private:
  std::string path_;
  FormatImageInfo info_;
};

// One image written through a library to a stdio stream that the writer owns.
class StdioImageWriter : public FormatWriter {
 public:
  explicit StdioImageWriter(std::FILE* file) : file_(file) {}
  ~StdioImageWriter() override { close_file(); }
  int write_info(const FormatImageInfo& info) override;
  int finish() override { return close_file(); }

 protected:
  // check_byte_image, and IMG_ERR_DATA for a second image.
  int check_one_image(int color_space, bool alpha, int data_type, std::initializer_list<int> spaces) const;
  std::FILE* file_;
  FormatImageInfo info_;

 private:
  int close_file();
  int images_ = 0;
};

// A writer of type W to fd, constructed from a stream over it.
template <class W>
std::unique_ptr<FormatWriter> create_stdio_writer(int fd, int* error) {
  std::FILE* file = stream_of(fd);
  if (!file) {
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  return std::make_unique<W>(file);
}

}  // namespace codec
