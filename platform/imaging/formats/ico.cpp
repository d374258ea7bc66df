// "ICO": Windows icon files; each bitmap entry is one image (its transparency mask is
// not read). Entries that hold PNG data are refused with IMG_ERR_COMPRESS. Written as
// one bitmap entry, 24 bits for RGB or 8 bits with the grey palette for Gray, opaque;
// icons are smaller than 256 pixels each way.
#include <algorithm>
#include <cstring>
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
    if (is_png(data, entry_size_)) return IMG_ERR_COMPRESS;
    int code = codec::dib_parse(data, entry_size_, true, &dib_);
    if (code == IMG_ERR_NONE) code = codec::dib_check_data(dib_, entry_size_, dib_.header_end);
    if (code != IMG_ERR_NONE) return code;
    *info = dib_.info;
    return IMG_ERR_NONE;
  }
  int decode(unsigned char* pixels) override {
    return codec::dib_decode(dib_, bytes.data() + entry_at_, entry_size_, dib_.header_end, pixels);
  }

 private:
  int count_ = 0;
  std::size_t entry_at_ = 0, entry_size_ = 0;
  codec::Dib dib_;
};

class IcoWriter : public codec::CodecWriter {
 public:
  IcoWriter() : CodecWriter(false) {}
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
