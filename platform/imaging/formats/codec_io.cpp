/*
 * Gives the image formats their common ground: loading a file whole into memory, parsing it within
 * its bounds, and writing it through a buffered stream. Parsing and writing both remember a
 * failure, so a codec can run through many fields and check once at the end. The reader and writer
 * base classes fix the order of calls around a format's own hooks: a header must be read or
 * written successfully before pixels are accepted. Results travel as IMG_ERR codes.
 */
#include "codec_io.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace codec {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// Widened before the shift, since 4 << 30 does not fit a 32-bit int. A file of exactly this size
// still passes.
constexpr std::int64_t kMaxFileBytes = std::int64_t(4) << 30;
}  // namespace

// Shows accept() the first bytes before the rest is loaded, so a file of another format costs only
// the probe. A file shorter than probe_size is no error here: accept() gets the count really read
// and must check it. IMG_ERR_FORMAT means that accept() refused.
int load_file(const char* path, std::size_t probe_size,
              bool (*accept)(const unsigned char* head, std::size_t size),
              std::vector<unsigned char>* bytes) {
  if (!path) return IMG_ERR_OPEN;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return IMG_ERR_OPEN;
  std::vector<unsigned char> head(probe_size);
  const std::size_t got = std::fread(head.data(), 1, probe_size, file.get());
  if (std::ferror(file.get())) return IMG_ERR_ACCESS;
  if (!accept(head.data(), got)) return IMG_ERR_FORMAT;

  if (std::fseek(file.get(), 0, SEEK_END) != 0) return IMG_ERR_ACCESS;
  const long end = std::ftell(file.get());
  if (end < 0) return IMG_ERR_ACCESS;
  if (end > kMaxFileBytes) return IMG_ERR_MEM;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return IMG_ERR_ACCESS;
  try {
    bytes->assign(std::size_t(end), 0);
  } catch (const std::bad_alloc&) {
    return IMG_ERR_MEM;
  }
  // A file that shrank after it was measured fails here instead of leaving zeros at the end.
  if (std::fread(bytes->data(), 1, bytes->size(), file.get()) != bytes->size()) return IMG_ERR_ACCESS;
  return IMG_ERR_NONE;
}

// Both sides are bounded before they are multiplied, and the product is taken in 64 bits.
int check_size(std::int64_t width, std::int64_t height, int bytes_per_pixel) {
  if (width <= 0 || height <= 0 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE) return IMG_ERR_DATA;
  if (width * height * bytes_per_pixel > IMG_MAX_BYTES) return IMG_ERR_DATA;
  return IMG_ERR_NONE;
}

bool one_byte_per_pixel(int color_space) {
  return color_space == IMG_MAP || color_space == IMG_GRAY || color_space == IMG_BINARY;
}

// Rows are packed without padding: 10 x 4 takes 120 bytes in RGB and 40 in grey. Alpha is not
// counted.
std::size_t pixel_bytes(const FormatImageInfo& info) {
  const std::size_t bytes = one_byte_per_pixel(info.color_space) ? 1 : 3;
  return std::size_t(info.width) * std::size_t(info.height) * bytes;
}

// Null means that the buffer is missing or too small for the image; a larger one is accepted.
unsigned char* claim_pixels(unsigned char* pixels, std::size_t size, const FormatImageInfo& image) {
  return pixels && pixel_bytes(image) <= size ? pixels : nullptr;
}

// Palette entries past palette_count are ignored, so leftovers there do not make two headers
// differ.
bool same_header(const FormatImageInfo& a, const FormatImageInfo& b) {
  if (a.width != b.width || a.height != b.height || a.color_space != b.color_space || a.alpha != b.alpha ||
      a.data_type != b.data_type || a.palette_count != b.palette_count)
    return false;
  for (int i = 0; i < a.palette_count && i < 256; i++)
    if (a.palette[i] != b.palette[i]) return false;
  return true;
}

unsigned Cursor::u8() {
  const unsigned char* p = take(1);
  return p ? p[0] : 0;
}

unsigned Cursor::u16le() {
  const unsigned char* p = take(2);
  return p ? unsigned(p[0]) | unsigned(p[1]) << 8 : 0;
}

// Each byte is widened to unsigned first: shifted as an int, a high byte of 0x80 or more would run
// into the sign bit.
std::uint32_t Cursor::u32le() {
  const unsigned char* p = take(4);
  return p ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                 std::uint32_t(p[3]) << 24
           : 0;
}

unsigned Cursor::u16be() {
  const unsigned char* p = take(2);
  return p ? unsigned(p[0]) << 8 | unsigned(p[1]) : 0;
}

std::uint32_t Cursor::u32be() {
  const unsigned char* p = take(4);
  return p ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                 std::uint32_t(p[3])
           : 0;
}

// Comparing with what is left avoids the wrap that pos_ + n could suffer. A read that does not fit
// consumes everything: with 3 bytes left, u32le() gives 0 and later reads fail too, so failed()
// can be asked once after a run of them.
const unsigned char* Cursor::take(std::size_t n) {
  if (n > size_ - pos_) {
    pos_ = size_;
    failed_ = true;
    return nullptr;
  }
  const unsigned char* p = data_ + pos_;
  pos_ += n;
  return p;
}

Sink::~Sink() {
  if (file_) std::fclose(file_);
}

// Takes over the descriptor even on failure, when it is closed here; the caller must not close it
// again.
std::FILE* stream_of(int fd) {
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

int Sink::create(int fd) {
  file_ = stream_of(fd);
  return file_ ? IMG_ERR_NONE : IMG_ERR_OPEN;
}

// The first failure sticks and later data is dropped, so nothing is written after a gap.
void Sink::put(const void* data, std::size_t size) {
  if (failed_ || size == 0) return;
  if (!file_ || std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

void Sink::u8(unsigned v) {
  const unsigned char b = static_cast<unsigned char>(v);
  put(&b, 1);
}

// Low byte first: 0x1234 goes out as 34 12. Higher bits of v are dropped.
void Sink::u16le(unsigned v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  put(b, 2);
}

void Sink::u32le(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  put(b, 4);
}

void Sink::u16be(unsigned v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  put(b, 2);
}

void Sink::u32be(std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  put(b, 4);
}

// Goes out in blocks: 600 zeros are written as 256, 256 and 88.
void Sink::zeros(std::size_t n) {
  static const unsigned char block[256] = {};
  while (n > 0) {
    const std::size_t k = std::min(n, sizeof block);
    put(block, k);
    n -= k;
  }
}

void Sink::flush() {
  if (file_ && std::fflush(file_) != 0) failed_ = true;
}

// fclose() writes out what is still buffered, so its failure counts. The stream is gone either
// way, hence file_ is cleared, and a second call only returns the status.
int Sink::close() {
  if (!file_) return status();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return status();
}

int check_rgb_or_gray(int width, int height, int color_space, bool alpha, int data_type) {
  if (color_space != IMG_RGB && color_space != IMG_GRAY) return IMG_ERR_DATA;
  if (alpha || data_type != IMG_BYTE) return IMG_ERR_DATA;
  return check_size(width, height, color_space == IMG_RGB ? 3 : 1);
}

int CodecWriter::check(int width, int height, int color_space, bool alpha, int data_type) {
  return check_rgb_or_gray(width, height, color_space, alpha, data_type);
}

// Refuses a second header while the first still waits for its pixels, and a second image unless
// the format holds several. The check runs before anything is written, so a refused header leaves
// the state as it was.
int CodecWriter::write_info(const FormatImageInfo& info) {
  if (state_ == kHeader || (state_ == kComplete && !multi_image_)) return IMG_ERR_DATA;
  const int code = check(info.width, info.height, info.color_space, info.alpha, info.data_type);
  if (code != IMG_ERR_NONE) return code;
  info_ = info;
  write_header();
  state_ = kHeader;
  return sink_.status();
}

// Takes one set of pixels for each header; another call is refused until write_info() succeeds
// again.
int CodecWriter::write_pixels(const unsigned char* pixels) {
  if (state_ != kHeader || !pixels) return IMG_ERR_DATA;
  write_body(pixels);
  state_ = kComplete;
  // Closing reports no error to the program, so a full disk must show here.
  sink_.flush();
  return sink_.status();
}

// Swaps rows from the outside in. With an odd height the middle row stays: of 3 rows, only 0 and 2
// change places.
void flip_rows(unsigned char* pixels, std::size_t row_bytes, int height) {
  for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--) {
    std::swap_ranges(pixels + std::size_t(top) * row_bytes, pixels + std::size_t(top + 1) * row_bytes,
                     pixels + std::size_t(bottom) * row_bytes);
  }
}

}  // namespace codec

namespace codec {

int CodecReader::read_info(int index, FormatImageInfo* info) {
  if (index < 0 || index >= image_count()) return IMG_ERR_DATA;
  // Parsed into a local, so that a failure leaves info_, current_ and the caller's info untouched.
  FormatImageInfo found;
  const int code = parse(index, &found);
  if (code != IMG_ERR_NONE) return code;
  current_ = index;
  info_ = found;
  if (info) *info = found;
  return IMG_ERR_NONE;
}

// decode() is not told the buffer's size, so this check is what bounds its writing.
int CodecReader::read_pixels(unsigned char* pixels, std::size_t size) {
  if (current_ < 0 || !claim_pixels(pixels, size, info_)) return IMG_ERR_DATA;
  return decode(pixels);
}

// Reading the first header makes a bad one show at once, and also makes image 0 current for
// read_pixels().
int CodecReader::on_open() {
  FormatImageInfo first;
  return read_info(0, &first);
}

}  // namespace codec

#include <charconv>
#include <cstring>

namespace codec {

bool is_text_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void TextCursor::skip_space() {
  while (pos_ < size_) {
    // A comment runs up to the line end, which the next round skips as space. With comment_ zero
    // there are no comments.
    if (comment_ && data_[pos_] == static_cast<unsigned char>(comment_)) {
      while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') pos_++;
    } else if (is_text_space(data_[pos_])) {
      pos_++;
    } else {
      break;
    }
  }
}

// Matches a prefix, not a whole word. On a mismatch the cursor has still moved past the space.
bool TextCursor::literal(const char* text) {
  skip_space();
  const std::size_t n = std::strlen(text);
  if (n > size_ - pos_ || std::memcmp(data_ + pos_, text, n) != 0) return false;
  pos_ += n;
  return true;
}

bool TextCursor::number(std::uint32_t limit, std::uint32_t* value) {
  skip_space();
  std::uint64_t v = 0;
  const std::size_t start = pos_;
  while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
    v = v * 10 + (data_[pos_++] - '0');
    // Tested after each digit, so v cannot overflow however long the number is: with limit 255,
    // "256" stops at its third digit.
    if (v > limit) return false;
  }
  if (pos_ == start) return false;
  *value = std::uint32_t(v);
  return true;
}

// Serves int and double. A value out of range fails like a missing number, and the cursor then
// stays where the space ended.
template <class T>
bool TextCursor::signed_number(T* value) {
  skip_space();
  const char* first = reinterpret_cast<const char*>(data_ + pos_);
  const char* last = reinterpret_cast<const char*>(data_ + size_);
  // from_chars takes a minus sign only.
  if (first < last && *first == '+') first++;
  const auto result = std::from_chars(first, last, *value);
  if (result.ec != std::errc()) return false;
  pos_ = std::size_t(reinterpret_cast<const unsigned char*>(result.ptr) - data_);
  return true;
}

bool TextCursor::integer(int* value) { return signed_number(value); }

bool TextCursor::real(double* value) { return signed_number(value); }

// Takes ASCII letters only; setting bit 0x20 folds capitals onto small letters for the test, while
// the word keeps its case. "RGB8" gives "RGB" and leaves the 8.
bool TextCursor::word(std::string* value) {
  skip_space();
  const std::size_t start = pos_;
  while (pos_ < size_ && ((data_[pos_] | 0x20) >= 'a' && (data_[pos_] | 0x20) <= 'z')) pos_++;
  value->assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
  return pos_ > start;
}

}  // namespace codec
