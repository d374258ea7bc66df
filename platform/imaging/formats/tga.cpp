// "TGA": Truevision Targa, plain and RLE, colour-mapped, grey, and true colour of 15,
// 16, 24 and 32 bits. Written uncompressed with the bottom row first: 24-bit colour for
// RGB, 8-bit grey for Gray.
#include <algorithm>
#include <vector>

#include "../image.h"
#include "codec_io.h"

namespace {

// kRle is a bit added to the other three values: image type 10 is 8 | 2, run-length true colour.
// Code that compares types masks the bit out first and tests it separately.
enum { kMapped = 1, kTrueColor = 2, kGrey = 3, kRle = 8 };
constexpr std::size_t kHeader = 18;

struct TgaHeader {
  unsigned id_length, map_type, image_type, map_first, map_length, map_bits;
  unsigned width, height, depth, descriptor;
};

// Reads the fields in file order, which adds up to exactly kHeader bytes, so p must point at that
// many; is_tga checks the size before it calls this.
TgaHeader header_of(const unsigned char* p) {
  codec::Cursor in(p, kHeader);
  TgaHeader h;
  h.id_length = in.u8();
  h.map_type = in.u8();
  h.image_type = in.u8();
  h.map_first = in.u16le();
  h.map_length = in.u16le();
  h.map_bits = in.u8();
  in.skip(4);  // origin
  h.width = in.u16le();
  h.height = in.u16le();
  h.depth = in.u8();
  h.descriptor = in.u8();
  return h;
}

// Shared by colour map entries and true colour pixels, since color_of unpacks both.
bool valid_map_bits(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Targa has no signature, so the header must make sense as a whole before the file is taken.
bool is_tga(const unsigned char* p, std::size_t size) {
  if (size < kHeader) return false;
  const TgaHeader h = header_of(p);
  // The top two descriptor bits must be clear. The rest is used later: the low four count
  // attribute bits, 0x10 and 0x20 give the pixel and row order.
  if (h.map_type > 1 || (h.descriptor & 0xC0)) return false;
  // The map fields are judged only when a map is announced. A true colour or grey file may carry
  // one too; parse then steps over it.
  if (h.map_type == 1 && (h.map_length == 0 || !valid_map_bits(h.map_bits))) return false;
  if (h.width == 0 || h.height == 0) return false;
  switch (h.image_type & ~unsigned(kRle)) {
    case kMapped: return h.map_type == 1 && h.depth == 8;
    case kTrueColor: return valid_map_bits(h.depth);
    case kGrey: return h.depth == 8;
    default: return false;
  }
}

// One stored pixel of 15/16, 24 or 32 bits as R, G, B.
void color_of(const unsigned char* p, unsigned bits, unsigned char* rgb) {
  // 15 and 16 bits are both a little-endian word with five bits per colour, red highest; bit 15 is
  // ignored. Scaling by 255 / 31 takes 31 to 255 and 16 to 131.
  if (bits <= 16) {
    const unsigned v = p[0] | unsigned(p[1]) << 8;
    rgb[0] = static_cast<unsigned char>(((v >> 10) & 31) * 255 / 31);
    rgb[1] = static_cast<unsigned char>(((v >> 5) & 31) * 255 / 31);
    rgb[2] = static_cast<unsigned char>((v & 31) * 255 / 31);
  } else {
    // Stored as blue, green, red; the fourth byte of a 32-bit pixel is not read.
    rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
  }
}

class TgaReader : public codec::CodecReader {
 public:
  std::string compression() override { return header_.image_type & kRle ? "RLE" : "NONE"; }

 protected:
  // Walks the file in its stored order, header, id field, colour map, pixels, and leaves the start
  // of the pixels in data_at_ for decode. The result is built in a local, so *info is untouched
  // when an error is returned.
  int parse(int, FormatImageInfo* info) override {
    header_ = header_of(bytes.data());
    FormatImageInfo found;
    found.width = int(header_.width);
    found.height = int(header_.height);
    const unsigned type = header_.image_type & ~unsigned(kRle);
    found.color_space = type == kMapped ? IMG_MAP : type == kGrey ? IMG_GRAY : IMG_RGB;
    // A 32-bit pixel alone does not mean alpha: the header must also declare attribute bits. This
    // only sets the flag, as decode drops the fourth byte either way.
    const unsigned attribute_bits = header_.descriptor & 15;
    found.alpha = type == kTrueColor && ((header_.depth == 32 && attribute_bits) ||
                                         (header_.depth == 16 && attribute_bits == 1));
    const int code = codec::check_size(found.width, found.height, type == kTrueColor ? 3 : 1);
    if (code != IMG_ERR_NONE) return code;

    codec::Cursor in(bytes.data(), bytes.size(), kHeader);
    in.skip(header_.id_length);
    // Rounded up to whole bytes: a 15-bit entry takes (15 + 7) / 8 = 2.
    const std::size_t entry = (header_.map_bits + 7) / 8;
    // The map is taken even when the pixels are not indices, so that the cursor ends up at the
    // pixel data.
    const unsigned char* map = in.take(header_.map_type ? entry * header_.map_length : 0);
    if (in.failed()) return IMG_ERR_ACCESS;
    if (type == kMapped) {
      // Map slot = first index + entry; slots past 255 cannot be reached by 8-bit indices.
      for (unsigned i = 0; i < header_.map_length && header_.map_first + i < 256; i++) {
        unsigned char rgb[3];
        color_of(map + i * entry, header_.map_bits, rgb);
        found.palette[header_.map_first + i] = img_color_encode(rgb[0], rgb[1], rgb[2]);
      }
      // Counts slots, not entries: first index 16 with 16 entries gives 32. Slots 0 to 15 then
      // have no entry from the file, and decode refuses indices that point there.
      found.palette_count = int(std::min(256u, header_.map_first + header_.map_length));
    }
    data_at_ = in.pos();
    const std::size_t pixels = std::size_t(found.width) * found.height * ((header_.depth + 7) / 8);
    // Only uncompressed data has a length known in advance; RLE data that runs short is found out
    // in decode.
    if (!(header_.image_type & kRle) && pixels > bytes.size() - data_at_) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  // Needs header_ and data_at_ from parse. Pixels are first written in file order, then rows are
  // mirrored and flipped as the descriptor asks, so the result has its top row first and runs left
  // to right. After an error the buffer may be partly filled.
  int decode(unsigned char* pixels) override {
    const unsigned depth = header_.depth;
    const std::size_t stored = (depth + 7) / 8;
    const std::size_t count = std::size_t(info_.width) * info_.height;
    const unsigned type = header_.image_type & ~unsigned(kRle);
    const unsigned map_end = header_.map_first + header_.map_length;
    // Stores pixel i from its file bytes; false for an index outside the colour map.
    auto emit = [&](std::size_t i, const unsigned char* p) {
      if (type == kTrueColor) {
        color_of(p, depth, pixels + i * 3);
        return true;
      }
      if (type == kMapped && (p[0] < header_.map_first || p[0] >= map_end)) return false;
      pixels[i] = p[0];
      return true;
    };
    codec::Cursor in(bytes.data(), bytes.size(), data_at_);
    std::size_t done = 0;
    // Uncompressed data goes through in a single turn, with n covering the whole image. With RLE
    // each turn handles one packet of 1 to 128 pixels: 0x83 means one stored pixel repeated 4
    // times, 0x03 means 4 pixels stored one after another.
    while (done < count) {
      std::size_t n = count - done;
      bool repeat = false;
      if (header_.image_type & kRle) {
        const unsigned packet = in.u8();
        // Packets may run across rows; one that runs past the last pixel is cut there.
        n = std::min<std::size_t>((packet & 0x7F) + 1, n);
        repeat = packet & 0x80;
      }
      const unsigned char* p = in.take(repeat ? stored : n * stored);
      if (!p) return IMG_ERR_ACCESS;
      for (std::size_t i = 0; i < n; i++)
        if (!emit(done + i, repeat ? p : p + i * stored)) return IMG_ERR_ACCESS;
      done += n;
    }

    const bool one_byte = type != kTrueColor;
    const std::size_t px = one_byte ? 1 : 3;
    const int w = info_.width;
    // Swaps whole pixels from both ends inwards, so the bytes within a pixel keep their order; the
    // middle pixel of an odd width stays put.
    if (header_.descriptor & 0x10) {  // stored right to left
      for (int y = 0; y < info_.height; y++) {
        unsigned char* row = pixels + std::size_t(y) * w * px;
        for (int a = 0, b = w - 1; a < b; a++, b--) std::swap_ranges(row + a * px, row + (a + 1) * px, row + b * px);
      }
    }
    // Bit 0x20 marks files with the top row first; the others, including those TgaWriter makes,
    // are turned over here.
    if (!(header_.descriptor & 0x20)) codec::flip_rows(pixels, std::size_t(w) * px, info_.height);
    return IMG_ERR_NONE;
  }

 private:
  TgaHeader header_{};
  std::size_t data_at_ = 0;
};

class TgaWriter : public codec::CodecWriter {
 protected:
  void write_header() override {
    const bool rgb = info_.color_space == IMG_RGB;
    // No id field, no colour map, and type 2 or 3 without the RLE bit.
    const unsigned char fixed[3] = {0, 0, static_cast<unsigned char>(rgb ? kTrueColor : kGrey)};
    sink_.put(fixed, 3);
    // Five bytes of map fields and four of origin; with the 3 before and the 6 after, the header
    // comes to 18 bytes.
    sink_.zeros(5 + 4);  // no colour map, origin 0, 0
    sink_.u16le(unsigned(info_.width));
    sink_.u16le(unsigned(info_.height));
    sink_.u8(rgb ? 24 : 8);
    sink_.u8(0);  // bottom row first, no attribute bits
  }
  void write_body(const unsigned char* pixels) override {
    const int w = info_.width;
    const bool rgb = info_.color_space == IMG_RGB;
    // Its size also serves as the distance between rows in pixels, which are packed without
    // padding.
    std::vector<unsigned char> row(std::size_t(w) * (rgb ? 3 : 1));
    // Runs from the last row up, to agree with the zero descriptor in the header.
    for (int y = info_.height - 1; y >= 0; y--) {
      const unsigned char* src = pixels + row.size() * y;
      if (!rgb) {
        sink_.put(src, row.size());
        continue;
      }
      // Swaps red and blue into file order in a copy, because the caller's pixels are const.
      for (int x = 0; x < w; x++) row[x * 3] = src[x * 3 + 2], row[x * 3 + 1] = src[x * 3 + 1], row[x * 3 + 2] = src[x * 3];
      sink_.put(row.data(), row.size());
    }
  }
};

std::unique_ptr<FormatReader> open_tga(const char* path, int* error) {
  return codec::open_reader<TgaReader>(path, error, kHeader, is_tga);
}

}  // namespace

const FormatDescriptor g_format_tga = {"TGA", "*.tga;*.icb;*.vst;", true, open_tga,
                                       codec::create_writer<TgaWriter>};
