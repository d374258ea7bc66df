// "SGI": Silicon Graphics images of 8 bits per channel, verbatim or RLE, with 1 (grey),
// 2 (grey, alpha), 3 (RGB) or 4 (RGBA) channels; rows are stored bottom row first,
// one channel after the other. Written verbatim.
#include <algorithm>
#include <vector>

#include "codec_io.h"

namespace {

// Reads and writes SGI images, whose channels are separate planes of rows, and turns them into
// interleaved pixels with the top row first. The parse step validates the header and sets rle_ and
// channels_, which decode needs to locate rows. Decode visits the rows channel by channel, copying
// a verbatim row from its computed place or finding a packed one through the table of start
// offsets and handing it to unpack. The writer makes the same walk in reverse, without packing.
constexpr std::size_t kHeader = 512;
constexpr unsigned kMagic = 474;

// The magic number is big-endian. Two bytes suffice here, as parse checks for the full header
// itself.
bool is_sgi(const unsigned char* p, std::size_t size) {
  return size >= 2 && (unsigned(p[0]) << 8 | p[1]) == kMagic;
}

class SgiReader : public codec::CodecReader {
 public:
  std::string compression() override { return rle_ ? "RLE" : "NONE"; }

 protected:
  int parse(int, FormatImageInfo* info) override {
    if (bytes.size() < kHeader) return IMG_ERR_ACCESS;
    codec::Cursor in(bytes.data(), bytes.size(), 2);
    rle_ = in.u8();
    const unsigned bpc = in.u8();
    const unsigned dimension = in.u16be();
    const unsigned xsize = in.u16be(), ysize = in.u16be(), zsize = in.u16be();
    // The colour map field lies behind the value range and name, which are not needed, so a second
    // cursor goes straight to it.
    codec::Cursor map(bytes.data(), bytes.size(), 104);
    const std::uint32_t colormap = map.u32be();
    if (in.failed() || map.failed()) return IMG_ERR_ACCESS;
    if (rle_ > 1) return IMG_ERR_COMPRESS;
    if (bpc != 1 || colormap != 0 || dimension < 1 || dimension > 3) return IMG_ERR_DATA;
    FormatImageInfo found;
    found.width = int(xsize);
    // The dimension decides which sizes count: 1 is a single row, 2 a single channel, and only 3
    // uses zsize. Unused sizes may hold anything.
    found.height = dimension == 1 ? 1 : int(ysize);
    channels_ = dimension == 3 ? int(zsize) : 1;
    if (channels_ < 1 || channels_ > 4) return IMG_ERR_DATA;
    found.color_space = channels_ >= 3 ? IMG_RGB : IMG_GRAY;
    found.alpha = channels_ == 2 || channels_ == 4;
    const int code = codec::check_size(found.width, found.height, channels_ >= 3 ? 3 : 1);
    if (code != IMG_ERR_NONE) return code;
    // Verbatim pixels, or the two row tables of RLE, must be in the file.
    const std::size_t rows = std::size_t(found.height) * channels_;
    // RLE files carry two tables of 4-byte entries, starts and lengths, hence 8 bytes a row: 100
    // rows of 4 channels need 3200. Packed rows themselves are checked in unpack.
    if ((rle_ ? rows * 8 : rows * found.width) > bytes.size() - kHeader) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    const int w = info_.width, h = info_.height;
    const int used = channels_ >= 3 ? 3 : 1;  // alpha is dropped
    std::vector<unsigned char> row(static_cast<std::size_t>(w));
    for (int c = 0; c < used; c++) {
      for (int y = 0; y < h; y++) {
        // Rows are numbered through all channels: with h = 100, row 5 of channel 2 is number 205.
        const std::size_t index = std::size_t(c) * h + y;
        if (!rle_) {
          codec::Cursor in(bytes.data(), bytes.size(), kHeader + index * w);
          const unsigned char* p = in.take(std::size_t(w));
          if (!p) return IMG_ERR_ACCESS;
          row.assign(p, p + w);
        } else {
          // Only the start table is read; the end of a packed row comes from its own closing
          // packet, not from the length table.
          codec::Cursor starts(bytes.data(), bytes.size(), kHeader + index * 4);
          const std::uint32_t start = starts.u32be();
          if (starts.failed()) return IMG_ERR_ACCESS;
          const int code = unpack(start, row);
          if (code != IMG_ERR_NONE) return code;
        }
        // File row 0 is the bottom one, so it goes to row h - 1 of the output; adding c selects
        // the channel within the pixel.
        unsigned char* dst = pixels + std::size_t(h - 1 - y) * w * used + c;
        for (int x = 0; x < w; x++) dst[std::size_t(x) * used] = row[x];
      }
    }
    return IMG_ERR_NONE;
  }

 private:
  // One RLE row from offset start; a row that would run past its width is corrupt.
  int unpack(std::uint32_t start, std::vector<unsigned char>& row) const {
    if (start > bytes.size()) return IMG_ERR_ACCESS;
    codec::Cursor in(bytes.data(), bytes.size(), start);
    // The buffer is reused, so it is cleared first; a row that ends early then has zeros at its
    // end instead of the previous row's pixels.
    std::fill(row.begin(), row.end(), 0);
    std::size_t x = 0;
    for (;;) {
      const unsigned packet = in.u8();
      if (in.failed()) return IMG_ERR_ACCESS;
      const std::size_t n = packet & 0x7F;
      // A count of 0 ends the row, whatever the top bit says. It is also expected after a full
      // row.
      if (n == 0) return IMG_ERR_NONE;
      // x never exceeds the row size, so the subtraction cannot wrap. With 10 bytes in the row and
      // x at 8, a count of 3 is refused.
      if (n > row.size() - x) return IMG_ERR_ACCESS;
      // The top bit marks n literal bytes; without it one byte is repeated n times. So 0x83 is
      // followed by three values and 0x03 by one.
      if (packet & 0x80) {
        const unsigned char* p = in.take(n);
        if (!p) return IMG_ERR_ACCESS;
        std::copy(p, p + n, row.begin() + std::ptrdiff_t(x));
      } else {
        const unsigned value = in.u8();
        if (in.failed()) return IMG_ERR_ACCESS;
        std::fill_n(row.begin() + std::ptrdiff_t(x), n, static_cast<unsigned char>(value));
      }
      x += n;
    }
  }

  unsigned rle_ = 0;
  int channels_ = 1;
};

class SgiWriter : public codec::CodecWriter {
 protected:
  // The sizes must add up to kHeader: 20 bytes up to the largest value, 84 of zeros to offset 104,
  // 4 for the colour map and 404 more make 512.
  void write_header() override {
    const bool rgb = info_.color_space == IMG_RGB;
    sink_.u16be(kMagic);
    sink_.u8(0);  // verbatim
    sink_.u8(1);  // one byte per channel
    sink_.u16be(rgb ? 3 : 2);
    sink_.u16be(unsigned(info_.width));
    sink_.u16be(unsigned(info_.height));
    sink_.u16be(rgb ? 3 : 1);
    sink_.u32be(0);    // smallest value
    sink_.u32be(255);  // largest value
    sink_.zeros(4 + 80);  // reserved, name
    sink_.u32be(0);       // normal colour map
    sink_.zeros(404);
  }
  void write_body(const unsigned char* pixels) override {
    const int w = info_.width, h = info_.height, channels = info_.color_space == IMG_RGB ? 3 : 1;
    std::vector<unsigned char> row(static_cast<std::size_t>(w));
    for (int c = 0; c < channels; c++) {
      // Goes from the last row up, the mirror image of the h - 1 - y in SgiReader::decode.
      for (int y = h - 1; y >= 0; y--) {
        const unsigned char* src = pixels + std::size_t(y) * w * channels + c;
        for (int x = 0; x < w; x++) row[x] = src[std::size_t(x) * channels];
        sink_.put(row.data(), row.size());
      }
    }
  }
};

std::unique_ptr<FormatReader> open_sgi(const char* path, int* error) {
  return codec::open_reader<SgiReader>(path, error, 2, is_sgi);
}

}  // namespace

const FormatDescriptor g_format_sgi = {"SGI", "*.rgb;*.rgba;*.bw;*.sgi;", true, open_sgi,
                                       codec::create_writer<SgiWriter>};
