// "PCX": ZSoft Paintbrush, plain or RLE; 1 bit (black and white), 8 bits with the
// 256-colour palette at the end (grey without one), and 24 or 32 bits as 3 or 4 planes.
// Written RLE: 8 bits with the grey palette for Gray, 3 planes for RGB.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../image.h"
#include "codec_io.h"

namespace {

// Decodes and encodes PCX in memory-resident form, one scan line at a time. The parse step reads
// the header fields it needs, chooses the colour space from the bits and planes, and leaves bits_,
// planes_ and line_bytes_ for decode, which therefore must come after it. Decode rebuilds a line
// with its planes one after the other, then turns it into interleaved RGB, one byte per bit, or a
// straight copy. The writer packs each plane of each row separately and ends grey images with a
// palette.
constexpr std::size_t kHeader = 128;
constexpr std::size_t kPaletteTail = 769;  // 0x0C, then 256 R, G, B entries

// The size test comes first so that the three bytes exist; it asks for the whole header because
// parse reads its fields without a failure check.
bool is_pcx(const unsigned char* p, std::size_t size) {
  return size >= kHeader && p[0] == 0x0A && p[1] <= 5 && p[2] <= 1;
}

class PcxReader : public codec::CodecReader {
 public:
  std::string compression() override { return bytes[2] == 1 ? "RLE" : "NONE"; }

 protected:
  int parse(int, FormatImageInfo* info) override {
    codec::Cursor in(bytes.data(), bytes.size(), 3);
    bits_ = in.u8();
    const int x_min = int(in.u16le()), y_min = int(in.u16le());
    const int x_max = int(in.u16le()), y_max = int(in.u16le());
    codec::Cursor tail(bytes.data(), bytes.size(), 65);
    planes_ = tail.u8();
    line_bytes_ = tail.u16le();
    FormatImageInfo found;
    // The bounds are inclusive: x_min 0 and x_max 639 give a width of 640. The result goes through
    // check_size before it is cast to std::size_t.
    found.width = x_max - x_min + 1;
    found.height = y_max - y_min + 1;
    if (bits_ == 1 && planes_ == 1) {
      found.color_space = IMG_BINARY;
    } else if (bits_ == 8 && planes_ == 1) {
      found.color_space = IMG_GRAY;
      const std::size_t size = bytes.size();
      // The palette is found from the end of the file, so at least 128 + 769 = 897 bytes are
      // needed. Without the 0x0C marker the samples stay grey levels.
      if (size >= kHeader + kPaletteTail && bytes[size - kPaletteTail] == 0x0C) {
        found.color_space = IMG_MAP;
        const unsigned char* p = &bytes[size - kPaletteTail + 1];
        for (int i = 0; i < 256; i++, p += 3) found.palette[i] = img_color_encode(p[0], p[1], p[2]);
        found.palette_count = 256;
      }
    } else if (bits_ == 8 && (planes_ == 3 || planes_ == 4)) {
      found.color_space = IMG_RGB;
      found.alpha = planes_ == 4;
    } else {
      return IMG_ERR_DATA;
    }
    const int code = codec::check_size(found.width, found.height, found.color_space == IMG_RGB ? 3 : 1);
    if (code != IMG_ERR_NONE) return code;
    // A line may be longer than its pixels, for padding, but not shorter: 10 pixels of 1 bit need
    // (10 + 7) / 8 = 2 bytes.
    if (line_bytes_ < (std::size_t(found.width) * bits_ + 7) / 8) return IMG_ERR_DATA;
    // Plain data has a known size and can be checked here; RLE data can only run out during
    // decode.
    if (bytes[2] == 0 && line_bytes_ * planes_ * found.height > bytes.size() - kHeader) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    const int w = info_.width;
    const bool rle = bytes[2] == 1;
    std::size_t end = bytes.size();
    // The palette is cut off so that its bytes cannot be taken for pixels when the image data ends
    // early.
    if (info_.color_space == IMG_MAP) end -= kPaletteTail;
    codec::Cursor in(bytes.data(), end, kHeader);
    // Holds all planes of one scan line; plane c starts at c * line_bytes_. A fourth plane is read
    // to keep the position right but not copied out.
    std::vector<unsigned char> line(line_bytes_ * planes_);
    // A run may go on into the next scan line, so its remainder is carried over.
    unsigned run = 0, value = 0;
    for (int y = 0; y < info_.height; y++) {
      for (std::size_t i = 0; i < line.size();) {
        if (!rle) {
          const unsigned char* p = in.take(line.size());
          if (!p) return IMG_ERR_ACCESS;
          std::memcpy(line.data(), p, line.size());
          break;
        }
        if (run == 0) {
          const unsigned b = in.u8();
          // Two set top bits mark a run: 0xC5 0x20 is five bytes of 0x20. A count of 0 leaves run
          // at 0, so the next pass simply reads another packet.
          if ((b & 0xC0) == 0xC0) {
            run = b & 0x3F;
            value = in.u8();
          } else {
            run = 1;
            value = b;
          }
          if (in.failed()) return IMG_ERR_ACCESS;
          continue;
        }
        // With a run of 10 and 4 bytes left in the line, 4 are written and 6 wait for the next
        // line.
        const std::size_t n = std::min<std::size_t>(run, line.size() - i);
        std::memset(&line[i], int(value), n);
        i += n;
        run -= unsigned(n);
      }
      const unsigned char* plane = line.data();
      if (info_.color_space == IMG_RGB) {
        unsigned char* dst = pixels + std::size_t(y) * w * 3;
        for (int c = 0; c < 3; c++)
          for (int x = 0; x < w; x++) dst[x * 3 + c] = plane[c * line_bytes_ + x];
      } else if (info_.color_space == IMG_BINARY) {
        unsigned char* dst = pixels + std::size_t(y) * w;
        // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
        for (int x = 0; x < w; x++) dst[x] = (plane[x / 8] >> (7 - x % 8)) & 1;
      } else {
        std::memcpy(pixels + std::size_t(y) * w, plane, std::size_t(w));
      }
    }
    return IMG_ERR_NONE;
  }

 private:
  unsigned bits_ = 0, planes_ = 0;
  std::size_t line_bytes_ = 0;
};

class PcxWriter : public codec::CodecWriter {
 protected:
  // Width 5 gives 6 and width 6 stays 6.
  unsigned line_bytes() const { return unsigned(info_.width + 1) & ~1u; }  // even, as readers expect
  // Field order fixes the offsets: the planes byte lands at 65, where parse looks for it, and the
  // final zeros fill the header to 128 bytes.
  void write_header() override {
    const unsigned char fixed[4] = {0x0A, 5, 1, 8};
    sink_.put(fixed, 4);
    sink_.u16le(0);
    sink_.u16le(0);
    sink_.u16le(unsigned(info_.width - 1));
    sink_.u16le(unsigned(info_.height - 1));
    sink_.u16le(72);
    sink_.u16le(72);
    sink_.zeros(48 + 1);  // 16-colour palette, reserved
    sink_.u8(info_.color_space == IMG_RGB ? 3 : 1);
    sink_.u16le(line_bytes());
    sink_.u16le(info_.color_space == IMG_RGB ? 1 : 2);  // colour, grey
    sink_.zeros(58);
  }
  void write_body(const unsigned char* pixels) override {
    const int w = info_.width;
    const bool rgb = info_.color_space == IMG_RGB;
    // Zero-filled once; with an odd width the last byte is never written by the pixel loop and
    // stays 0 as padding.
    std::vector<unsigned char> line(line_bytes(), 0), packed;
    for (int y = 0; y < info_.height; y++) {
      for (int c = 0; c < (rgb ? 3 : 1); c++) {
        const unsigned char* src = pixels + std::size_t(y) * w * (rgb ? 3 : 1);
        for (int x = 0; x < w; x++) line[x] = rgb ? src[x * 3 + c] : src[x];
        packed.clear();
        // A count has six bits, so runs stop at 63: 100 equal bytes become a run of 63 and one of
        // 37. Starting afresh for each plane keeps runs from crossing a plane or row.
        for (std::size_t i = 0; i < line.size();) {
          std::size_t n = 1;
          while (i + n < line.size() && n < 63 && line[i + n] == line[i]) n++;
          // A single byte of 0xC0 or more would read as a run marker, so it is written as a run of
          // one: 0xD0 becomes 0xC1 0xD0.
          if (n > 1 || (line[i] & 0xC0) == 0xC0) packed.push_back(static_cast<unsigned char>(0xC0 | n));
          packed.push_back(line[i]);
          i += n;
        }
        sink_.put(packed.data(), packed.size());
      }
    }
    // The marker and 256 grey entries make up kPaletteTail bytes. Because of them PcxReader
    // reports such a file as IMG_MAP, not IMG_GRAY.
    if (rgb) return;
    sink_.u8(0x0C);
    for (unsigned i = 0; i < 256; i++) {
      const unsigned char entry[3] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                      static_cast<unsigned char>(i)};
      sink_.put(entry, 3);
    }
  }
};

std::unique_ptr<FormatReader> open_pcx(const char* path, int* error) {
  return codec::open_reader<PcxReader>(path, error, kHeader, is_pcx);
}

}  // namespace

const FormatDescriptor g_format_pcx = {"PCX", "*.pcx;", true, open_pcx, codec::create_writer<PcxWriter>};
