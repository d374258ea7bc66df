/*
 * Turns a bitmap header and its pixel data into indexes or packed RGB, and writes grey or RGB
 * images back in the same layout. dib_parse fills a Dib from untouched file bytes, and dib_decode
 * relies on the limits it enforced, so a Dib is decoded only after parsing succeeded. The caller
 * supplies the pixel offset, because only it knows whether the pixels follow header_end. On the
 * writing side the header goes out before the pixels, and the size functions must agree with what
 * both emit.
 */
#include "dib.h"

#include <cstring>
#include <vector>

#include "../image.h"

namespace codec {

namespace {

enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  // Finds the lowest set bit and the span up to the highest one: 0x03E0 gives shift 5, width 5 and
  // max 31. A zero mask leaves at once, since the search for a set bit would not end.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    int width = 0;
    while (shift + width < 32 && (m >> (shift + width))) width++;
    // Shifting a 32-bit value by 32 is undefined, so the full mask gets its maximum written out.
    max = width >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << width) - 1;
  }
  unsigned char get(std::uint32_t pixel) const {
    // A missing channel has max 0, which the scaling below would divide by.
    if (!mask) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    // Adding max / 2 rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product needs
    // 64 bits because a wide mask times 255 overflows 32.
    return static_cast<unsigned char>((v * 255 + max / 2) / max);
  }
};

// A nonzero first byte repeats the second; a zero one makes the second an escape: 0 ends the row,
// 1 ends the image, 2 moves ahead, and larger values announce that many literal pixels. Data that
// fills every row without an end marker is also accepted.
int decode_rle(const Dib& dib, const unsigned char* data, std::size_t size, std::uint64_t offset,
               unsigned char* out) {
  const int w = dib.info.width, h = dib.info.height;
  // Pixels that short rows or moves pass over are never written, so they keep index 0.
  std::memset(out, 0, std::size_t(w) * h);
  if (offset > size) return IMG_ERR_ACCESS;
  Cursor in(data, size, std::size_t(offset));
  const bool four = dib.compression == kRle4;
  int x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](unsigned index) {
    // Pixels beyond the row end are dropped rather than wrapped into the next row.
    if (x < w && y < h) out[std::size_t(h - 1 - y) * w + x] = static_cast<unsigned char>(index);
    x++;
  };
  while (y < h) {
    const unsigned count = in.u8();
    const unsigned value = in.u8();
    if (in.failed()) return IMG_ERR_ACCESS;
    if (count > 0) {
      // RLE4 alternates the two halves of the byte, high half first: count 3 with value 0x5A gives
      // 5, 10, 5.
      for (unsigned i = 0; i < count && x < w; i++) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      y++;
    } else if (value == 1) {
      return IMG_ERR_NONE;
    } else if (value == 2) {
      const unsigned dx = in.u8(), dy = in.u8();
      if (in.failed()) return IMG_ERR_ACCESS;
      x += int(dx);
      y += int(dy);
      // Holding x at the row end keeps repeated moves from growing it without bound; y needs no
      // such clamp, as the loop stops at h.
      if (x > w) x = w;
    } else {
      // Literal runs are padded to an even number of bytes: 5 pixels of RLE4 take 3 bytes and one
      // of padding.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      const unsigned char* run = in.take(bytes + (bytes & 1));
      if (!run) return IMG_ERR_ACCESS;
      for (unsigned i = 0; i < value && x < w; i++) put(four ? (i & 1 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
    }
  }
  return IMG_ERR_NONE;
}

}  // namespace

// Expects a freshly constructed Dib: the 12-byte header sets no compression, and masks are stored
// only where they apply. The other fields are complete only when the result is IMG_ERR_NONE.
int dib_parse(const unsigned char* data, std::size_t size, bool icon, Dib* dib) {
  Cursor in(data, size);
  const std::uint32_t header = in.u32le();
  std::int64_t width = 0, height = 0;
  std::uint32_t colors_used = 0;
  int entry_bytes = 4;
  if (header == 12) {
    width = in.u16le();
    height = in.u16le();
    in.u16le();  // planes
    dib->bits = int(in.u16le());
    entry_bytes = 3;
  } else if (header >= 40 && header <= size) {
    // The sign matters, as a negative height marks rows stored top first. Holding it in 64 bits
    // lets even the smallest 32-bit value be negated below.
    width = std::int32_t(in.u32le());
    height = std::int32_t(in.u32le());
    in.u16le();  // planes
    dib->bits = int(in.u16le());
    dib->compression = int(in.u32le());
    in.skip(12);  // image size, resolution
    colors_used = in.u32le();
  } else {
    return in.failed() || header > size ? IMG_ERR_ACCESS : IMG_ERR_DATA;
  }
  if (in.failed()) return IMG_ERR_ACCESS;

  dib->top_down = height < 0;
  if (height < 0) height = -height;
  if (icon) height /= 2;
  const int bits = dib->bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return IMG_ERR_DATA;
  switch (dib->compression) {
    case kRgb: break;
    case kRle8:
      if (bits != 8 || dib->top_down) return IMG_ERR_DATA;
      break;
    case kRle4:
      if (bits != 4 || dib->top_down) return IMG_ERR_DATA;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (bits != 16 && bits != 32) return IMG_ERR_DATA;
      break;
    default: return IMG_ERR_COMPRESS;
  }

  FormatImageInfo& info = dib->info;
  // Clamping to one past the limit makes the value fit an int yet still look too large; check_size
  // below gets the unclamped sizes.
  info.width = int(width > IMG_MAX_SIDE ? IMG_MAX_SIDE + 1 : width);
  info.height = int(height > IMG_MAX_SIDE ? IMG_MAX_SIDE + 1 : height);
  info.color_space = bits <= 8 ? IMG_MAP : IMG_RGB;
  const int code = check_size(width, height, bits <= 8 ? 1 : 3);
  if (code != IMG_ERR_NONE) return code;

  std::uint64_t palette_at = header;
  if (dib->compression == kBitFields || dib->compression == kAlphaBitFields) {
    const int count = dib->compression == kAlphaBitFields ? 4 : 3;
    // Headers of 52 bytes and more hold the masks; the 40-byte header is followed by them.
    Cursor masks(data, size, header >= 52 ? 40 : header);
    for (int i = 0; i < count; i++) dib->masks[i] = masks.u32le();
    if (header >= 56) dib->masks[3] = masks.u32le();
    if (masks.failed()) return IMG_ERR_ACCESS;
    if (header < 52) palette_at += 4u * count;
  } else if (bits == 16) {
    dib->masks[0] = 0x7C00, dib->masks[1] = 0x03E0, dib->masks[2] = 0x001F;
  } else if (bits == 32) {
    dib->masks[0] = 0xFF0000, dib->masks[1] = 0xFF00, dib->masks[2] = 0xFF;
    if (icon) dib->masks[3] = 0xFF000000u;
  }
  info.alpha = dib->masks[3] != 0;

  // Zero colours means a full table, so 4 bits give 16 entries. At most 256 are kept, but
  // header_end steps over the declared number, also for a table that deeper pixels do not use.
  std::uint64_t entries = colors_used;
  if (bits <= 8 && entries == 0) entries = std::uint64_t(1) << bits;
  if (bits <= 8) {
    const std::uint64_t stored = entries < 256 ? entries : 256;
    // The first test keeps size - palette_at from wrapping around.
    if (palette_at > size || stored * entry_bytes > size - palette_at) return IMG_ERR_ACCESS;
    const unsigned char* p = data + palette_at;
    for (std::uint64_t i = 0; i < stored; i++, p += entry_bytes)
      info.palette[i] = img_color_encode(p[2], p[1], p[0]);
    info.palette_count = int(stored);
  }
  dib->header_end = palette_at + entries * entry_bytes;
  return IMG_ERR_NONE;
}

// Run-length data has no length known in advance, so only its offset is tested here and decode_rle
// checks each read.
int dib_check_data(const Dib& dib, std::size_t size, std::uint64_t offset) {
  if (offset > size) return IMG_ERR_ACCESS;
  if (dib.compression == kRle8 || dib.compression == kRle4) return IMG_ERR_NONE;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, stored in 16 bytes.
  const std::uint64_t stride = (std::uint64_t(dib.info.width) * dib.bits + 31) / 32 * 4;
  return stride * dib.info.height > size - offset ? IMG_ERR_ACCESS : IMG_ERR_NONE;
}

int dib_decode(const Dib& dib, const unsigned char* data, std::size_t size, std::uint64_t offset,
               unsigned char* out) {
  if (dib.compression == kRle8 || dib.compression == kRle4) return decode_rle(dib, data, size, offset, out);
  if (dib_check_data(dib, size, offset) != IMG_ERR_NONE) return IMG_ERR_ACCESS;
  const int w = dib.info.width, h = dib.info.height, bits = dib.bits;
  const std::uint64_t stride = (std::uint64_t(w) * bits + 31) / 32 * 4;
  const Channel red(dib.masks[0]), green(dib.masks[1]), blue(dib.masks[2]);
  for (int r = 0; r < h; r++) {
    const unsigned char* row = data + offset + stride * r;
    const int y = dib.top_down ? r : h - 1 - r;
    if (bits <= 8) {
      unsigned char* dst = out + std::size_t(y) * w;
      const int per_byte = 8 / bits;
      const unsigned mask = (1u << bits) - 1;
      for (int x = 0; x < w; x++) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = 8 - bits * (x % per_byte + 1);
        dst[x] = static_cast<unsigned char>((row[x / per_byte] >> shift) & mask);
      }
      continue;
    }
    unsigned char* dst = out + std::size_t(y) * w * 3;
    for (int x = 0; x < w; x++, dst += 3) {
      if (bits == 24) {
        const unsigned char* p = row + x * 3;
        dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        continue;
      }
      const unsigned char* p = row + x * (bits / 8);
      std::uint32_t pixel = p[0] | std::uint32_t(p[1]) << 8;
      if (bits == 32) pixel |= std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
      dst[0] = red.get(pixel), dst[1] = green.get(pixel), dst[2] = blue.get(pixel);
    }
  }
  return IMG_ERR_NONE;
}

namespace {
std::uint32_t row_stride(int width, int bits) { return (std::uint32_t(width) * bits + 31) / 32 * 4; }
int bits_of(const FormatImageInfo& info) { return info.color_space == IMG_RGB ? 24 : 8; }
}  // namespace

// Grey images carry the full 256-entry table, 40 + 1024 = 1064 bytes, matching what
// dib_write_header puts out.
std::uint32_t dib_header_bytes(const FormatImageInfo& info) {
  return 40 + (info.color_space == IMG_RGB ? 0 : 256 * 4);
}

std::uint32_t dib_pixel_bytes(const FormatImageInfo& info, bool icon) {
  std::uint32_t bytes = row_stride(info.width, bits_of(info)) * info.height;
  if (icon) bytes += row_stride(info.width, 1) * info.height;
  return bytes;
}

void dib_write_header(Sink& sink, const FormatImageInfo& info, bool icon) {
  const int bits = bits_of(info);
  sink.u32le(40);
  sink.u32le(std::uint32_t(info.width));
  sink.u32le(std::uint32_t(info.height) * (icon ? 2 : 1));
  sink.u16le(1);
  sink.u16le(unsigned(bits));
  sink.u32le(kRgb);
  sink.u32le(dib_pixel_bytes(info, icon));
  sink.u32le(2835);  // 72 dots per inch
  sink.u32le(2835);
  sink.u32le(bits == 8 ? 256 : 0);
  sink.u32le(0);
  if (bits != 8) return;
  for (unsigned i = 0; i < 256; i++) {
    const unsigned char entry[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                    static_cast<unsigned char>(i), 0};
    sink.put(entry, 4);
  }
}

void dib_write_pixels(Sink& sink, const FormatImageInfo& info, const unsigned char* pixels, bool icon) {
  const int w = info.width, h = info.height, bits = bits_of(info);
  const std::uint32_t stride = row_stride(w, bits);
  // The loops below fill only the pixel bytes, so the padding at the row's end stays zero.
  std::vector<unsigned char> row(stride, 0);
  for (int y = h - 1; y >= 0; y--) {
    if (bits == 8) {
      std::memcpy(row.data(), pixels + std::size_t(y) * w, std::size_t(w));
    } else {
      const unsigned char* src = pixels + std::size_t(y) * w * 3;
      for (int x = 0; x < w; x++) {
        row[x * 3] = src[x * 3 + 2], row[x * 3 + 1] = src[x * 3 + 1], row[x * 3 + 2] = src[x * 3];
      }
    }
    sink.put(row.data(), stride);
  }
  if (icon) sink.zeros(std::size_t(row_stride(w, 1)) * h);
}

}  // namespace codec
