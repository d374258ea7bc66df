// "ICO": Windows icon files; each entry is one image: a bitmap (its transparency mask
// is not read) or a PNG, which the "PNG" codec decodes. Written as one bitmap entry,
// 24 bits for RGB or 8 bits with the grey palette for Gray, opaque; icons are smaller
// than 256 pixels each way.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec_io.h"
#include "dib.h"

namespace {

constexpr std::size_t kDirectory = 6, kEntry = 16;
constexpr int kMaxIconSide = 255;

bool is_ico(const unsigned char* p, std::size_t size) {
  return size >= kDirectory && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0 && (p[4] | p[5]) != 0;
}

bool is_png(const unsigned char* p, std::size_t size) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(p, signature, 8) == 0;
}

// A PNG entry as a file of its own in memory, opened by the "PNG" codec.
class EmbeddedPng {
 public:
  ~EmbeddedPng() {
    reader_.reset();
    if (fd_ >= 0) close(fd_);
  }
  int open(const unsigned char* data, std::size_t size) {
    fd_ = memfd_create("talmora-icon-png", MFD_CLOEXEC);
    if (fd_ < 0) return IMG_ERR_MEM;
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) return IMG_ERR_ACCESS;
      done += std::size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    int error = IMG_ERR_FORMAT;
    reader_ = g_format_png.open(path.c_str(), &error);
    // Data that the PNG codec does not take is a corrupt entry, not another format.
    if (!reader_) return error == IMG_ERR_FORMAT ? IMG_ERR_ACCESS : error;
    return IMG_ERR_NONE;
  }
  FormatReader& reader() { return *reader_; }

 private:
  int fd_ = -1;
  std::unique_ptr<FormatReader> reader_;
};

class IcoReader : public codec::CodecReader {
 public:
  int image_count() override { return count_; }

  int on_open() override {
    count_ = int(codec::Cursor(bytes.data(), bytes.size(), 4).u16le());
    if (kDirectory + kEntry * std::size_t(count_) > bytes.size()) return IMG_ERR_ACCESS;
    // Only the directory is checked here: one entry that cannot be read leaves the others.
    for (int i = 0; i < count_; i++) {
      codec::Cursor entry(bytes.data(), bytes.size(), kDirectory + kEntry * std::size_t(i) + 12);
      if (entry.u32le() >= bytes.size()) return IMG_ERR_ACCESS;
    }
    return IMG_ERR_NONE;
  }

 protected:
  int parse(int index, FormatImageInfo* info) override {
    codec::Cursor entry(bytes.data(), bytes.size(), kDirectory + kEntry * std::size_t(index) + 8);
    const std::uint32_t size = entry.u32le(), offset = entry.u32le();
    if (entry.failed() || offset >= bytes.size()) return IMG_ERR_ACCESS;
    // The entry may not claim more than the file holds.
    entry_at_ = offset;
    entry_size_ = std::min<std::size_t>(size, bytes.size() - offset);
    const unsigned char* data = bytes.data() + entry_at_;
    png_.reset();
    if (is_png(data, entry_size_)) {
      png_ = std::make_unique<EmbeddedPng>();
      const int code = png_->open(data, entry_size_);
      return code != IMG_ERR_NONE ? code : png_->reader().read_info(0, info);
    }
    int code = codec::dib_parse(data, entry_size_, true, &dib_);
    if (code == IMG_ERR_NONE) code = codec::dib_check_data(dib_, entry_size_, dib_.header_end);
    if (code != IMG_ERR_NONE) return code;
    *info = dib_.info;
    return IMG_ERR_NONE;
  }
  int decode(unsigned char* pixels) override {
    if (png_) return png_->reader().read_pixels(pixels, codec::pixel_bytes(info_));
    return codec::dib_decode(dib_, bytes.data() + entry_at_, entry_size_, dib_.header_end, pixels);
  }

 private:
  int count_ = 0;
  std::size_t entry_at_ = 0, entry_size_ = 0;
  codec::Dib dib_;
  std::unique_ptr<EmbeddedPng> png_;  // the entry read last, when it is a PNG
};

class IcoWriter : public codec::CodecWriter {
 public:
  int check(int width, int height, int color_space, bool alpha, int data_type) override {
    if (width > kMaxIconSide || height > kMaxIconSide) return IMG_ERR_DATA;
    return codec::check_rgb_or_gray(width, height, color_space, alpha, data_type);
  }

 protected:
  void write_header() override {
    const bool rgb = info_.color_space == IMG_RGB;
    sink_.u16le(0);
    sink_.u16le(1);  // icon
    sink_.u16le(1);  // one entry
    sink_.u8(unsigned(info_.width));
    sink_.u8(unsigned(info_.height));
    sink_.u8(0);  // more than 16 colours
    sink_.u8(0);
    sink_.u16le(1);  // planes
    sink_.u16le(rgb ? 24 : 8);
    sink_.u32le(codec::dib_header_bytes(info_) + codec::dib_pixel_bytes(info_, true));
    sink_.u32le(kDirectory + kEntry);
    codec::dib_write_header(sink_, info_, true);
  }
  void write_body(const unsigned char* pixels) override {
    codec::dib_write_pixels(sink_, info_, pixels, true);
  }
};

std::unique_ptr<FormatReader> open_ico(const char* path, int* error) {
  return codec::open_reader<IcoReader>(path, error, kDirectory, is_ico);
}

}  // namespace

const FormatDescriptor g_format_ico = {"ICO", "*.ico;", true, open_ico, codec::create_writer<IcoWriter>};
