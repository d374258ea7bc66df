// Byte-level helpers shared by the small codecs: whole-file loading behind a signature
// test, bounded little/big-endian reads, size limits and a file sink that remembers
// whether any write failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format.h"

namespace codec {

// Loads path into bytes when accept() takes its first probe_size bytes (fewer when the
// file is shorter). IMG_ERR_OPEN when it cannot be opened, IMG_ERR_FORMAT when accept
// refuses, IMG_ERR_ACCESS when reading fails, IMG_ERR_MEM for files beyond 4 GiB.
// Only a file whose signature matched is read whole, so probing a large video is cheap.
int load_file(const char* path, std::size_t probe_size,
              bool (*accept)(const unsigned char* head, std::size_t size),
              std::vector<unsigned char>* bytes);

// IMG_ERR_NONE when width x height pixels of bytes_per_pixel bytes are within the
// layer's limits, else IMG_ERR_DATA. Called before every pixel allocation.
int check_size(std::int64_t width, std::int64_t height, int bytes_per_pixel);

// Map, Gray and Binary pixels are one byte (index, level, 0 or 1); the others three.
bool one_byte_per_pixel(int color_space);

// Bytes of the pixels read_pixels gives.
std::size_t pixel_bytes(const FormatImageInfo& info);

// The buffer of size bytes when it holds the pixels of image, else null. Every reader
// takes its buffer through this before it writes a pixel.
unsigned char* claim_pixels(unsigned char* pixels, std::size_t size, const FormatImageInfo& image);

// Do two headers describe the same image: size, kind and palette?
bool same_header(const FormatImageInfo& a, const FormatImageInfo& b);

// Reads from a bounded span; any read past the end returns 0 and sets failed.
class Cursor {
 public:
  Cursor(const unsigned char* data, std::size_t size, std::size_t pos = 0)
      : data_(data), size_(size), pos_(pos > size ? size : pos), failed_(pos > size) {}
  bool failed() const { return failed_; }
  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= size_; }
  unsigned u8();
  unsigned u16le();
  std::uint32_t u32le();
  unsigned u16be();
  std::uint32_t u32be();
  // Points at n bytes and moves past them; null (and failed) when fewer are left.
  const unsigned char* take(std::size_t n);
  void skip(std::size_t n) { take(n); }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_;
  bool failed_;
};

// A stdio stream over fd, which it owns from now on; null (fd closed) when none can be made.
std::FILE* stream_of(int fd);

// A file being written; the first failure sticks so that callers check once.
class Sink {
 public:
  ~Sink();
  // Writes to fd, which it owns from now on; IMG_ERR_OPEN when it cannot.
  int create(int fd);
  void put(const void* data, std::size_t size);
  void text(const std::string& s) { put(s.data(), s.size()); }
  void u8(unsigned v);
  void u16le(unsigned v);
  void u32le(std::uint32_t v);
  void u16be(unsigned v);
  void u32be(std::uint32_t v);
  void zeros(std::size_t n);
  // Hands what was written so far to the system, so that other readers see it.
  void flush();
  // IMG_ERR_ACCESS once any write failed, else IMG_ERR_NONE.
  int status() const { return failed_ ? IMG_ERR_ACCESS : IMG_ERR_NONE; }
  // Flushes and closes; the error of the whole file.
  int close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The writers accept the two kinds the program writes: packed RGB and Gray, bytes,
// without alpha; everything else is IMG_ERR_DATA.
int check_rgb_or_gray(int width, int height, int color_space, bool alpha, int data_type);

// Copies the image read into top_first order from rows that are stored bottom row first.
void flip_rows(unsigned char* pixels, std::size_t row_bytes, int height);

// The writer side common to these codecs: the file, the header rule and the order of
// calls. Formats of one image refuse a second header (IMG_ERR_DATA); multi-image
// formats begin a new image with every header.
class CodecWriter : public FormatWriter {
 public:
  explicit CodecWriter(bool multi_image = false) : multi_image_(multi_image) {}
  // By default the kinds that check_rgb_or_gray accepts.
  int check(int width, int height, int color_space, bool alpha, int data_type) override;
  int write_info(const FormatImageInfo& info) override;
  int write_pixels(const unsigned char* pixels) override;
  int finish() override { return sink_.close(); }
  Sink& sink() { return sink_; }
  // Bytes a format writes when its file is created.
  virtual void on_create() {}

 protected:
  virtual void write_header() = 0;
  virtual void write_body(const unsigned char* pixels) = 0;
  FormatImageInfo info_;
  Sink sink_;

 private:
  bool multi_image_;
  enum { kEmpty, kHeader, kComplete } state_ = kEmpty;
};

// A writer of type W to fd; null with *error set when the file cannot be begun.
template <class W>
std::unique_ptr<FormatWriter> create_writer(int fd, int* error) {
  auto writer = std::make_unique<W>();
  int code = writer->sink().create(fd);
  if (code == IMG_ERR_NONE) {
    writer->on_create();
    writer->sink().flush();
    code = writer->sink().status();
  }
  if (error) *error = code;
  if (code != IMG_ERR_NONE) return nullptr;
  return writer;
}

}  // namespace codec

namespace codec {

// The reader side common to these codecs: the file in memory, the index rule and the
// header read last. A format gives parse() (its header of image index) and decode().
class CodecReader : public FormatReader {
 public:
  int image_count() override { return 1; }
  int read_info(int index, FormatImageInfo* info) override;
  int read_pixels(unsigned char* pixels, std::size_t size) override;
  // Checks the file once it is loaded; by default the header of the first image.
  virtual int on_open();

  std::vector<unsigned char> bytes;

 protected:
  virtual int parse(int index, FormatImageInfo* info) = 0;
  virtual int decode(unsigned char* pixels) = 0;
  int current_ = -1;
  FormatImageInfo info_;
};

// Opens path for a reader of type R whose signature test is accept().
template <class R>
std::unique_ptr<FormatReader> open_reader(const char* path, int* error, std::size_t probe_size,
                                          bool (*accept)(const unsigned char*, std::size_t)) {
  auto reader = std::make_unique<R>();
  int code = load_file(path, probe_size, accept, &reader->bytes);
  if (code == IMG_ERR_NONE) code = reader->on_open();
  if (error) *error = code;
  if (code != IMG_ERR_NONE) return nullptr;
  return reader;
}

}  // namespace codec

namespace codec {

// Reads the text formats: white space, optional comments from a marker to the line end,
// literals and numbers; every read stays within the bytes.
class TextCursor {
 public:
  TextCursor(const unsigned char* data, std::size_t size, std::size_t pos, char comment = 0)
      : data_(data), size_(size), pos_(pos), comment_(comment) {}
  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= size_; }
  unsigned char peek() const { return pos_ < size_ ? data_[pos_] : 0; }
  void advance() { pos_++; }
  void skip_space();
  // Skips white space, then matches text exactly.
  bool literal(const char* text);
  // A decimal number without sign, at most limit (so that no sum overflows).
  bool number(std::uint32_t limit, std::uint32_t* value);
  // A decimal integer with optional sign, within int.
  bool integer(int* value);
  // A floating-point number as "%g" writes it, "inf" and "nan" included; false out of range.
  bool real(double* value);
  // A run of letters.
  bool word(std::string* value);

 private:
  // integer() and real(): an optional sign, then what from_chars reads as T.
  template <class T>
  bool signed_number(T* value);

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_;
  char comment_;
};

bool is_text_space(unsigned char c);

}  // namespace codec
