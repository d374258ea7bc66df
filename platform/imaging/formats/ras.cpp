// "RAS": Sun raster files of 1, 8, 24 and 32 bits, standard or byte-encoded (RLE),
// with or without an RGB colour map; rows padded to 16 bits. Written standard:
// 24 bits for RGB, 8 bits with a grey colour map for Gray.
#include <algorithm>
#include <vector>

#include "../image.h"
#include "codec_io.h"

namespace {

// Converts Sun raster data to and from top-down pixel rows, with big-endian header fields. The
// parse step checks the header, takes the colour map that follows it and stores depth_, type_ and
// data_at_, on which decode and compression depend. Decode first obtains the complete raster,
// either in place or unpacked into a buffer, and then converts it row by row, so the pixel code is
// the same for both encodings. The writer stores rows unpacked, in blue, green, red order for RGB.
constexpr std::uint32_t kMagic = 0x59A66A95;
enum { kOld = 0, kStandard = 1, kByteEncoded = 2, kRgbOrder = 3 };
enum { kNoMap = 0, kRgbMap = 1, kRawMap = 2 };

// Looks at the first four bytes only; whether the rest of the header is there is tested in parse.
bool is_ras(const unsigned char* p, std::size_t size) {
  return size >= 4 && codec::Cursor(p, size).u32be() == kMagic;
}

class RasReader : public codec::CodecReader {
 public:
  std::string compression() override { return type_ == kByteEncoded ? "RLE" : "NONE"; }

 protected:
  int parse(int, FormatImageInfo* info) override {
    codec::Cursor in(bytes.data(), bytes.size(), 4);
    const std::uint32_t width = in.u32be(), height = in.u32be();
    depth_ = in.u32be();
    in.u32be();  // data length, 0 in old files
    type_ = in.u32be();
    const std::uint32_t map_type = in.u32be(), map_length = in.u32be();
    if (in.failed()) return IMG_ERR_ACCESS;
    // Types 4 and 5 are reported as an unsupported compression, anything higher as bad data.
    if (type_ > kRgbOrder) return type_ == 4 || type_ == 5 ? IMG_ERR_COMPRESS : IMG_ERR_DATA;
    if (depth_ != 1 && depth_ != 8 && depth_ != 24 && depth_ != 32) return IMG_ERR_DATA;
    if (map_type > kRawMap) return IMG_ERR_DATA;
    // The map is skipped by its stated length even when its type is not used, because the raster
    // starts right after it.
    const unsigned char* map = in.take(map_length);
    if (!map) return IMG_ERR_ACCESS;
    data_at_ = in.pos();

    FormatImageInfo found;
    // Clamped before the cast so that a huge 32-bit field cannot turn into a negative int;
    // check_size below still gets the unclamped values.
    found.width = int(std::min<std::uint32_t>(width, IMG_MAX_SIDE + 1));
    found.height = int(std::min<std::uint32_t>(height, IMG_MAX_SIDE + 1));
    // A raw map, or one at 24 or 32 bits, is ignored and the image is treated as if it had none.
    const bool mapped = map_type == kRgbMap && map_length >= 3 && depth_ <= 8;
    if (mapped) {
      // The map holds all reds, then all greens, then all blues. With 768 bytes there are 256
      // entries, so greens start at 256 and blues at 512. The offsets use the full entry count
      // even when the palette is capped at 256.
      const std::uint32_t entries = map_length / 3;
      found.color_space = IMG_MAP;
      found.palette_count = int(std::min<std::uint32_t>(entries, 256));
      for (int i = 0; i < found.palette_count; i++)
        found.palette[i] = img_color_encode(map[i], map[entries + i], map[2 * entries + i]);
    } else if (depth_ == 1) {
      found.color_space = IMG_BINARY;
    } else {
      found.color_space = depth_ == 8 ? IMG_GRAY : IMG_RGB;
    }
    const int code = codec::check_size(width, height, depth_ <= 8 ? 1 : 3);
    if (code != IMG_ERR_NONE) return code;
    // Rows are rounded up to 16 bits: 3 pixels of 24 bits are 72 bits, (72 + 15) / 16 * 2 = 10
    // bytes, the last one padding.
    const std::size_t stride = (std::size_t(width) * depth_ + 15) / 16 * 2;
    // Byte-encoded data has no size known in advance, so its shortage shows up in decode.
    if (type_ != kByteEncoded && stride * height > bytes.size() - data_at_) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    const int w = info_.width, h = info_.height;
    const std::size_t stride = (std::size_t(w) * depth_ + 15) / 16 * 2;
    const std::size_t total = stride * h;
    std::vector<unsigned char> unpacked;
    const unsigned char* data = nullptr;
    codec::Cursor in(bytes.data(), bytes.size(), data_at_);
    if (type_ == kByteEncoded) {
      // 0x80 n v is n + 1 copies of v, 0x80 0 a single 0x80; anything else stands for itself.
      // Three input bytes give at most 256 output bytes: the file bounds the buffer.
      unpacked.reserve(std::min(total, (bytes.size() - data_at_) * 86));
      // Counts over the whole raster rather than per row, so a run may cross from one row into the
      // next.
      while (unpacked.size() < total) {
        const unsigned b = in.u8();
        if (in.failed()) return IMG_ERR_ACCESS;
        if (b != 0x80) {
          unpacked.push_back(static_cast<unsigned char>(b));
          continue;
        }
        const unsigned n = in.u8();
        // The value byte exists only when n is not 0; reading it after 0x80 0 would swallow the
        // next code.
        const unsigned v = n ? in.u8() : 0x80;
        if (in.failed()) return IMG_ERR_ACCESS;
        // 0x80 3 7 gives four bytes of 7, while 0x80 0 gives one byte of 0x80.
        const std::size_t count = n ? n + 1u : 1u;
        // The last run is cut at total, so the buffer ends exactly with the last row.
        unpacked.insert(unpacked.end(), std::min(count, total - unpacked.size()), static_cast<unsigned char>(v));
      }
      data = unpacked.data();
    } else {
      data = in.take(total);
      if (!data) return IMG_ERR_ACCESS;
    }

    const bool rgb_order = type_ == kRgbOrder;
    for (int y = 0; y < h; y++) {
      const unsigned char* row = data + stride * y;
      if (depth_ == 1) {
        unsigned char* dst = pixels + std::size_t(y) * w;
        for (int x = 0; x < w; x++) {
          const unsigned bit = (row[x / 8] >> (7 - x % 8)) & 1;
          // Without a colour map a set bit is black.
          dst[x] = static_cast<unsigned char>(info_.color_space == IMG_MAP ? bit : !bit);
        }
      } else if (depth_ == 8) {
        std::copy(row, row + w, pixels + std::size_t(y) * w);
      } else {
        const std::size_t step = depth_ / 8;
        unsigned char* dst = pixels + std::size_t(y) * w * 3;
        for (int x = 0; x < w; x++, dst += 3) {
          // A 32-bit pixel has its unused byte in front, so its colours begin one byte later.
          const unsigned char* p = row + x * step + (step == 4 ? 1 : 0);  // skip the pad byte
          // Except for type kRgbOrder the file stores blue first, and the outer two bytes are
          // swapped.
          dst[0] = rgb_order ? p[0] : p[2];
          dst[1] = p[1];
          dst[2] = rgb_order ? p[2] : p[0];
        }
      }
    }
    return IMG_ERR_NONE;
  }

 private:
  std::uint32_t depth_ = 0, type_ = 0;
  std::size_t data_at_ = 0;
};

class RasWriter : public codec::CodecWriter {
 protected:
  // Same rounding as in the reader; the header's data length and the row buffer both rely on it.
  std::size_t stride() const { return (std::size_t(info_.width) * depth() + 15) / 16 * 2; }
  unsigned depth() const { return info_.color_space == IMG_RGB ? 24 : 8; }
  void write_header() override {
    const bool rgb = info_.color_space == IMG_RGB;
    sink_.u32be(kMagic);
    sink_.u32be(std::uint32_t(info_.width));
    sink_.u32be(std::uint32_t(info_.height));
    sink_.u32be(depth());
    sink_.u32be(std::uint32_t(stride() * info_.height));
    sink_.u32be(kStandard);
    // Grey images get a map of 3 * 256 = 768 bytes in which entry i is level i. RasReader
    // therefore reports them as IMG_MAP.
    sink_.u32be(rgb ? kNoMap : kRgbMap);
    sink_.u32be(rgb ? 0 : 768);
    if (rgb) return;
    unsigned char ramp[256];
    for (int i = 0; i < 256; i++) ramp[i] = static_cast<unsigned char>(i);
    for (int c = 0; c < 3; c++) sink_.put(ramp, 256);
  }
  void write_body(const unsigned char* pixels) override {
    const int w = info_.width;
    const bool rgb = info_.color_space == IMG_RGB;
    // The loops fill just the pixel bytes, so the padding at the end stays 0 in each row.
    std::vector<unsigned char> row(stride(), 0);
    for (int y = 0; y < info_.height; y++) {
      const unsigned char* src = pixels + std::size_t(y) * w * (rgb ? 3 : 1);
      if (rgb) {
        for (int x = 0; x < w; x++) row[x * 3] = src[x * 3 + 2], row[x * 3 + 1] = src[x * 3 + 1], row[x * 3 + 2] = src[x * 3];
      } else {
        std::copy(src, src + w, row.begin());
      }
      sink_.put(row.data(), row.size());
    }
  }
};

std::unique_ptr<FormatReader> open_ras(const char* path, int* error) {
  return codec::open_reader<RasReader>(path, error, 4, is_ras);
}

}  // namespace

const FormatDescriptor g_format_ras = {"RAS", "*.ras;*.sun;", true, open_ras, codec::create_writer<RasWriter>};
