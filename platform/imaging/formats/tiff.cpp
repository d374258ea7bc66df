// "TIFF" through libtiff: every page of a file is one image; pages are written LZW
// compressed, one per header.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../image.h"
#include "codec_io.h"
#include "file_room.h"
#include "library_codec.h"

namespace {

void quiet_libtiff() {
  // Failures come back as error codes; libtiff's messages would only repeat them.
  static bool done = false;
  if (!done) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
  done = true;
}

// Decoding buffers for one strip or tile are capped: a legitimate file never needs more.
constexpr tmsize_t kMaxChunk = tmsize_t(256) << 20;

class TiffReader : public FormatReader {
 public:
  explicit TiffReader(TIFF* tif) : tif_(tif) { count_ = TIFFNumberOfDirectories(tif_); }
  ~TiffReader() override { TIFFClose(tif_); }

  int image_count() override { return count_; }

  std::string compression() override {
    uint16_t c = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &c);
    switch (c) {
      case COMPRESSION_NONE: return "NONE";
      case COMPRESSION_LZW: return "LZW";
      case COMPRESSION_ADOBE_DEFLATE:
      case COMPRESSION_DEFLATE: return "DEFLATE";
      case COMPRESSION_PACKBITS: return "PACKBITS";
      case COMPRESSION_JPEG:
      case COMPRESSION_OJPEG: return "JPEG";
      case COMPRESSION_CCITTRLE: return "CCITTRLE";
      case COMPRESSION_CCITTFAX3: return "CCITTFAX3";
      case COMPRESSION_CCITTFAX4: return "CCITTFAX4";
      default: return "UNKNOWN";
    }
  }

  int read_info(int index, FormatImageInfo* info) override {
    valid_ = false;
    // The next page is read on from the current one; any other is sought.
    const bool ok = (index == current_ + 1 && current_ >= 0) ? TIFFReadDirectory(tif_) == 1
                                                             : TIFFSetDirectory(tif_, tdir_t(index)) == 1;
    if (!ok) {
      current_ = -1;
      return IMG_ERR_ACCESS;
    }
    current_ = index;

    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric))
      photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (w == 0 || h == 0 || w > uint32_t(IMG_MAX_SIDE) || h > uint32_t(IMG_MAX_SIDE) || spp == 0)
      return IMG_ERR_DATA;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation);
    orientation_ = orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation
                                                                                           : ORIENTATION_TOPLEFT;

    // Orientations 5 to 8 store the columns of the upright image as rows.
    const bool turned = orientation_ >= ORIENTATION_LEFTTOP;
    info->width = int(turned ? h : w);
    info->height = int(turned ? w : h);
    info->alpha = extra_count > 0;
    info->data_type = bps == 16 ? IMG_USHORT : IMG_BYTE;
    info->palette_count = 0;
    width_ = int(w);
    height_ = int(h);
    bps_ = bps;
    spp_ = spp;
    planar_ = planar;
    photometric_ = photometric;

    const bool sample_bits_ok = format == SAMPLEFORMAT_UINT &&
                                (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16);
    if (photometric == PHOTOMETRIC_PALETTE) {
      if (!sample_bits_ok || bps > 8) return IMG_ERR_DATA;
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b)) return IMG_ERR_DATA;
      const int n = 1 << bps;
      // Some writers store 8-bit values in the 16-bit colour map.
      bool wide = false;
      for (int i = 0; i < n; i++) wide = wide || r[i] > 255 || g[i] > 255 || b[i] > 255;
      for (int i = 0; i < n; i++) {
        const int shift = wide ? 8 : 0;
        info->palette[i] = img_color_encode((unsigned char)(r[i] >> shift), (unsigned char)(g[i] >> shift),
                                            (unsigned char)(b[i] >> shift));
      }
      info->palette_count = n;
      info->color_space = IMG_MAP;
      mode_ = Mode::kSamples;
    } else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
      if (!sample_bits_ok) return IMG_ERR_DATA;
      info->color_space = bps == 1 ? IMG_BINARY : IMG_GRAY;
      mode_ = Mode::kSamples;
    } else if (photometric == PHOTOMETRIC_RGB && sample_bits_ok && spp >= 3) {
      // Read as stored: the library's RGBA reader would multiply unassociated alpha in.
      info->color_space = IMG_RGB;
      mode_ = Mode::kSamples;
    } else {
      char message[1024];
      if (!TIFFRGBAImageOK(tif_, message)) return IMG_ERR_DATA;
      switch (photometric) {
        case PHOTOMETRIC_SEPARATED: info->color_space = IMG_CMYK; break;
        case PHOTOMETRIC_YCBCR: info->color_space = IMG_YCBCR; break;
        case PHOTOMETRIC_CIELAB: info->color_space = IMG_LAB; break;
        default: info->color_space = IMG_RGB; break;
      }
      mode_ = Mode::kRgba;
    }
    space_ = info->color_space;
    valid_ = true;
    header_ = *info;
    return IMG_ERR_NONE;
  }

  int read_pixels(unsigned char* pixels, std::size_t size) override {
    if (!valid_) return IMG_ERR_ACCESS;
    if (!codec::claim_pixels(pixels, size, header_)) return IMG_ERR_DATA;
    // Pages are decoded in their stored order, then turned upright the same way for
    // every kind of page.
    std::vector<unsigned char> stored;
    if (orientation_ != ORIENTATION_TOPLEFT) stored.resize(size_t(width_) * size_t(height_) * channels());
    unsigned char* target = stored.empty() ? pixels : stored.data();
    const int err = mode_ == Mode::kRgba ? read_rgba(target) : read_samples(target);
    if (err == IMG_ERR_NONE && !stored.empty()) orient(stored.data(), pixels);
    return err;
  }

 private:
  enum class Mode { kSamples, kRgba };

  size_t channels() const { return codec::one_byte_per_pixel(space_) ? 1 : 3; }

  // Moves the stored pixels (width_ x height_, row 0 first) to their upright places.
  void orient(const unsigned char* stored, unsigned char* upright) const {
    const size_t w = size_t(width_), h = size_t(height_), ch = channels();
    const bool turned = orientation_ >= ORIENTATION_LEFTTOP;
    const size_t upright_width = turned ? h : w;
    for (size_t r = 0; r < h; r++) {
      for (size_t c = 0; c < w; c++) {
        size_t x = c, y = r;  // where stored row r, column c shows
        switch (orientation_) {
          case ORIENTATION_TOPRIGHT: x = w - 1 - c; break;
          case ORIENTATION_BOTRIGHT: x = w - 1 - c, y = h - 1 - r; break;
          case ORIENTATION_BOTLEFT: y = h - 1 - r; break;
          case ORIENTATION_LEFTTOP: x = r, y = c; break;
          case ORIENTATION_RIGHTTOP: x = h - 1 - r, y = c; break;
          case ORIENTATION_RIGHTBOT: x = h - 1 - r, y = w - 1 - c; break;
          case ORIENTATION_LEFTBOT: x = r, y = w - 1 - c; break;
          default: break;
        }
        std::memcpy(upright + (y * upright_width + x) * ch, stored + (r * w + c) * ch, ch);
      }
    }
  }

  int read_rgba(unsigned char* pixels) {
    const size_t n = size_t(width_) * size_t(height_);
    if (std::int64_t(n) * 4 > IMG_MAX_BYTES) return IMG_ERR_MEM;
    std::vector<uint32_t> raster(n);
    // Asked for in the page's own orientation, the library gives the rows as stored.
    if (TIFFReadRGBAImageOriented(tif_, uint32_t(width_), uint32_t(height_), raster.data(),
                                  orientation_, 1) != 1)
      return IMG_ERR_ACCESS;
    for (size_t i = 0; i < n; i++) {
      pixels[3 * i] = TIFFGetR(raster[i]);
      pixels[3 * i + 1] = TIFFGetG(raster[i]);
      pixels[3 * i + 2] = TIFFGetB(raster[i]);
    }
    return IMG_ERR_NONE;
  }

  // Sample 'index' of a row of packed samples of bps bits, as a byte value.
  unsigned sample(const unsigned char* row, size_t index) const {
    switch (bps_) {
      case 8: return row[index];
      case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);  // libtiff gives native byte order
        return (unsigned(v) * 255u + 32895u) >> 16;  // rounded to the nearest byte level
      }
      default: {
        const size_t bit = index * bps_;
        const unsigned shift = 8 - bps_ - unsigned(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << bps_) - 1);
      }
    }
  }

  // Bytes from the samples as stored: one per pixel from the first sample (palette
  // indices, grey levels, 0/1), or R, G, B from the first three.
  int read_samples(unsigned char* pixels) {
    const bool separate = planar_ == PLANARCONFIG_SEPARATE;
    const size_t step = separate ? 1 : spp_;
    const size_t ch = channels();
    const bool tiled = TIFFIsTiled(tif_);
    uint32_t chunk_w = uint32_t(width_), chunk_h = 0;
    tmsize_t chunk_size, row_bytes;
    if (tiled) {
      TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &chunk_w);
      TIFFGetField(tif_, TIFFTAG_TILELENGTH, &chunk_h);
      chunk_size = TIFFTileSize(tif_);
      row_bytes = TIFFTileRowSize(tif_);
    } else {
      TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &chunk_h);
      if (chunk_h > uint32_t(height_)) chunk_h = uint32_t(height_);
      chunk_size = TIFFStripSize(tif_);
      row_bytes = TIFFScanlineSize(tif_);
    }
    if (chunk_w == 0 || chunk_h == 0 || chunk_size <= 0 || chunk_size > kMaxChunk || row_bytes <= 0)
      return IMG_ERR_DATA;
    // The row of a chunk must hold chunk_w pixels of 'step' samples.
    if (std::int64_t(row_bytes) * 8 < std::int64_t(chunk_w) * std::int64_t(step) * bps_ ||
        std::int64_t(row_bytes) * chunk_h > chunk_size)
      return IMG_ERR_DATA;

    std::vector<unsigned char> chunk(static_cast<size_t>(chunk_size));
    const unsigned max = (1u << (bps_ == 16 ? 8 : bps_)) - 1;
    const bool invert = photometric_ == PHOTOMETRIC_MINISWHITE;
    // Separate planes hold one sample each; contiguous chunks all of a pixel's samples.
    const size_t planes = separate ? ch : 1;
    for (size_t plane = 0; plane < planes; plane++) {
      const uint16_t sample_index = uint16_t(plane);
      for (uint32_t y0 = 0; y0 < uint32_t(height_); y0 += chunk_h) {
        for (uint32_t x0 = 0; x0 < uint32_t(width_); x0 += chunk_w) {
          std::memset(chunk.data(), 0, chunk.size());
          const tmsize_t got =
              tiled ? TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x0, y0, 0, sample_index), chunk.data(), chunk_size)
                    : TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y0, sample_index), chunk.data(), chunk_size);
          if (got < 0) return IMG_ERR_ACCESS;
          const uint32_t rows = std::min(chunk_h, uint32_t(height_) - y0);
          const uint32_t cols = std::min(chunk_w, uint32_t(width_) - x0);
          const size_t first = separate ? plane : 0, last = separate ? plane + 1 : ch;
          for (uint32_t r = 0; r < rows; r++) {
            const unsigned char* row = chunk.data() + size_t(r) * size_t(row_bytes);
            unsigned char* out = pixels + ((size_t(y0) + r) * size_t(width_) + x0) * ch;
            for (uint32_t c = 0; c < cols; c++) {
              for (size_t k = first; k < last; k++) {
                unsigned v = sample(row, size_t(c) * step + (separate ? 0 : k));
                if (space_ != IMG_MAP) {
                  if (invert) v = max - v;
                  if (space_ != IMG_BINARY) v = v * 255 / max;
                }
                out[size_t(c) * ch + k] = (unsigned char)v;
              }
            }
          }
          if (!tiled) break;
        }
      }
    }
    return IMG_ERR_NONE;
  }

  TIFF* tif_;
  int count_ = 0;
  int current_ = -1;
  bool valid_ = false;
  FormatImageInfo header_;  // what read_info gave for the page while valid_
  Mode mode_ = Mode::kSamples;
  int width_ = 0, height_ = 0, space_ = IMG_RGB;
  unsigned bps_ = 8;
  unsigned spp_ = 1;
  uint16_t planar_ = PLANARCONFIG_CONTIG, photometric_ = PHOTOMETRIC_MINISBLACK;
  uint16_t orientation_ = ORIENTATION_TOPLEFT;
};

std::unique_ptr<FormatReader> open_tiff(const char* path, int* error) {
  quiet_libtiff();
  // libtiff sizes its own buffers from the header; cap them as ours are capped, so that a
  // few hundred hostile bytes cannot ask for gigabytes.
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    *error = IMG_ERR_MEM;
    return nullptr;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxChunk);
  // Read, not memory-mapped ("m"): a file cut shorter while open (a snapshot saved over
  // the playing video) would fault on its vanished pages instead of reading short.
  TIFF* tif = TIFFOpenExt(path, "rm", options);
  TIFFOpenOptionsFree(options);
  if (!tif) {
    *error = IMG_ERR_FORMAT;
    return nullptr;
  }
  auto reader = std::make_unique<TiffReader>(tif);
  if (reader->image_count() <= 0) {
    *error = IMG_ERR_ACCESS;
    return nullptr;
  }
  return reader;
}

// The page chain of a classic TIFF file cut to size bytes: the first pointer (in the
// header or in a directory) to a directory that is not whole within the file becomes 0,
// so that readers find exactly the pages before it.
bool end_chain_within(int fd, std::int64_t size) {
  unsigned char head[8];
  if (pread(fd, head, 8, 0) != 8) return false;
  const bool little = head[0] == 'I';
  auto u16 = [little](const unsigned char* b) { return little ? b[0] | b[1] << 8 : b[0] << 8 | b[1]; };
  auto u32 = [little](const unsigned char* b) {
    return little ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24
                  : std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 |
                        std::uint32_t(b[3]);
  };
  std::int64_t pointer_at = 4;
  std::uint32_t next = u32(head + 4);
  // Directories follow each other forwards; a pointer back would be a loop.
  while (next != 0 && next > pointer_at) {
    unsigned char count[2];
    bool whole = next + 2 <= size && pread(fd, count, 2, off_t(next)) == 2;
    const std::int64_t next_at = std::int64_t(next) + 2 + 12 * std::int64_t(whole ? u16(count) : 0);
    unsigned char b[4];
    whole = whole && next_at + 4 <= size && pread(fd, b, 4, off_t(next_at)) == 4;
    if (!whole) {
      static const unsigned char zero[4] = {};
      return codec::write_at(fd, zero, 4, pointer_at);
    }
    pointer_at = next_at;
    next = u32(b);
  }
  return true;
}

class TiffWriter : public FormatWriter {
 public:
  TiffWriter(TIFF* tif, int fd) : tif_(tif), fd_(fd), whole_end_(codec::file_size(fd)) {}
  ~TiffWriter() override { finish(); }

  int check(int, int, int color_space, bool alpha, int data_type) override {
    return codec::check_byte_image(color_space, alpha, data_type, {IMG_RGB, IMG_MAP, IMG_GRAY, IMG_BINARY});
  }

  int write_info(const FormatImageInfo& info) override {
    info_ = info;
    return IMG_ERR_NONE;
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!tif_ || failed_) return IMG_ERR_ACCESS;
    const int err = write_page(pixels);
    // Past the 4 GiB of a classic TIFF file as at a full disk: the page is not written.
    if (err == IMG_ERR_NONE) whole_end_ = codec::file_size(fd_);
    else failed_ = true;
    return err;
  }

  int finish() override {
    if (!tif_) return IMG_ERR_NONE;
    if (!failed_) {
      TIFFClose(tif_);
      tif_ = nullptr;
      return IMG_ERR_NONE;
    }
    // Closing would write the directory of the page that failed: the file is cut back to
    // the last whole page instead.
    TIFFCleanup(tif_);
    tif_ = nullptr;
    int err = codec::cut_file(fd_, whole_end_);
    if (whole_end_ >= 8 && !end_chain_within(fd_, whole_end_)) err = IMG_ERR_ACCESS;
    if (close(fd_) != 0) err = IMG_ERR_ACCESS;
    return err;
  }

 private:
  int write_page(const unsigned char* pixels) {
    const uint32_t w = uint32_t(info_.width), h = uint32_t(info_.height);
    const int space = info_.color_space;
    const bool binary = space == IMG_BINARY;
    TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, binary ? 1 : 8);
    TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, space == IMG_RGB ? 3 : 1);
    TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC,
                 space == IMG_RGB ? PHOTOMETRIC_RGB
                                  : space == IMG_MAP ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK);
    std::vector<uint16_t> map(3 * 256, 0);
    if (space == IMG_MAP) {
      for (int i = 0; i < info_.palette_count && i < 256; i++) {
        map[size_t(i)] = uint16_t(((info_.palette[i] >> 16) & 0xFF) * 257);
        map[size_t(256 + i)] = uint16_t(((info_.palette[i] >> 8) & 0xFF) * 257);
        map[size_t(512 + i)] = uint16_t((info_.palette[i] & 0xFF) * 257);
      }
      TIFFSetField(tif_, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0));

    const size_t in_row = size_t(w) * (space == IMG_RGB ? 3 : 1);
    std::vector<unsigned char> row(binary ? (w + 7) / 8 : in_row);
    for (uint32_t y = 0; y < h; y++) {
      const unsigned char* src = pixels + size_t(y) * in_row;
      if (binary) {
        std::fill(row.begin(), row.end(), 0);
        for (uint32_t x = 0; x < w; x++)
          if (src[x]) row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
      } else {
        std::memcpy(row.data(), src, in_row);
      }
      if (TIFFWriteScanline(tif_, row.data(), y, 0) != 1) return IMG_ERR_ACCESS;
    }
    return TIFFWriteDirectory(tif_) == 1 ? IMG_ERR_NONE : IMG_ERR_ACCESS;
  }

  TIFF* tif_;
  int fd_;
  std::int64_t whole_end_;  // the file up to here holds whole pages only
  bool failed_ = false;
  FormatImageInfo info_;
};

std::unique_ptr<FormatWriter> create_tiff(int fd, int* error) {
  quiet_libtiff();
  TIFF* tif = TIFFFdOpen(fd, "recording", "w");
  if (!tif) {
    close(fd);
    *error = IMG_ERR_OPEN;
    return nullptr;
  }
  return std::make_unique<TiffWriter>(tif, fd);
}

}  // namespace

const FormatDescriptor g_format_tiff = {"TIFF", "*.tif;*.tiff;", true, open_tiff, create_tiff};
