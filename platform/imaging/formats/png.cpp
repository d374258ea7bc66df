// "PNG" through libpng: one image per file; grey, palette, RGB, each with or without
// alpha (alpha is dropped on reading).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../image.h"
#include "library_codec.h"

namespace {

// Reads and writes PNG files through libpng, whose errors come back by a long jump to the setjmp
// point in Decoder::run or PngWriter::write_pixels and turn into an error code there. Reading
// makes a fresh Decoder for each call: without a destination it stops after the header, otherwise
// it claims the pixel buffer, sets the transformations and reads the rows straight into it.
// Writing goes from row pointers and palette to header, pixels and flush. Row pointer vectors are
// members so that a jump cannot leak them.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped; with no handler given, libpng would normally print them to stderr.
void on_warning(png_structp, png_const_charp) {}

// One pass over the file: the header, and the pixels when 'pixels' is not null.
class Decoder {
 public:
  // Frees the libpng structures on each way out of run, including a return after a long jump.
  // info_ is still null if its creation failed.
  ~Decoder() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }

  int run(std::FILE* f, FormatImageInfo* out, const codec::PixelDestination* destination) {
    unsigned char sig[8];
    if (std::fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) return IMG_ERR_FORMAT;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png_) return IMG_ERR_MEM;
    info_ = png_create_info_struct(png_);
    if (!info_) return IMG_ERR_MEM;
    // From here on a libpng error lands on this line and ends the call with IMG_ERR_ACCESS, so the
    // limits and reads below need no checks of their own.
    if (setjmp(png_jmpbuf(png_))) return IMG_ERR_ACCESS;
    // Larger sides make png_read_info fail, before any pixel buffer is claimed.
    png_set_user_limits(png_, IMG_MAX_SIDE, IMG_MAX_SIDE);
    // Caps the memory one chunk may ask for at 64 MiB.
    png_set_chunk_malloc_max(png_, 64u << 20);
    png_init_io(png_, f);
    // The signature was already read from the file above, so libpng must be told not to expect it
    // again.
    png_set_sig_bytes(png_, 8);
    png_read_info(png_, info_);

    const png_uint_32 w = png_get_image_width(png_, info_), h = png_get_image_height(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    const int type = png_get_color_type(png_, info_);
    out->width = int(w);
    out->height = int(h);
    // Describes the file, not the buffer: 16-bit samples are still delivered as bytes.
    out->data_type = depth == 16 ? IMG_USHORT : IMG_BYTE;
    out->alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
    out->palette_count = 0;
    // The palette type must be tested first, since its value also contains the colour bit and
    // would pass for RGB below.
    if (type == PNG_COLOR_TYPE_PALETTE) {
      png_colorp palette = nullptr;
      int count = 0;
      if (!png_get_PLTE(png_, info_, &palette, &count) || count <= 0) return IMG_ERR_DATA;
      for (int i = 0; i < count && i < 256; i++)
        out->palette[i] = img_color_encode(palette[i].red, palette[i].green, palette[i].blue);
      out->palette_count = count > 256 ? 256 : count;
      out->color_space = IMG_MAP;
    } else if (type & PNG_COLOR_MASK_COLOR) {
      out->color_space = IMG_RGB;
    } else {
      out->color_space = depth == 1 ? IMG_BINARY : IMG_GRAY;
    }
    if (!destination) return IMG_ERR_NONE;
    unsigned char* pixels = destination->claim(*out);
    if (!pixels) return IMG_ERR_ACCESS;

    // Everything arrives as one byte per sample without alpha: indices, levels, 0/1 or RGB.
    if (depth == 16) png_set_scale_16(png_);
    // Grey levels are stretched to the full range, so a 2-bit sample of 2 becomes 170. Palette
    // indices and 1-bit pixels are only unpacked, because their values must not change.
    if (depth < 8) {
      if (out->color_space == IMG_GRAY) png_set_expand_gray_1_2_4_to_8(png_);
      else png_set_packing(png_);
    }
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png_);
    png_set_interlace_handling(png_);
    // Applies the transformations to info_, so that the row size read next is that of the output
    // rows.
    png_read_update_info(png_, info_);
    const size_t row_bytes = png_get_rowbytes(png_, info_);
    const size_t expected = size_t(w) * (out->color_space == IMG_RGB ? 3 : 1);
    // The row pointers step by row_bytes through a buffer laid out for w pixels of 1 or 3 bytes;
    // any other row size would write outside it.
    if (row_bytes != expected) return IMG_ERR_DATA;
    rows_.resize(h);
    for (png_uint_32 y = 0; y < h; y++) rows_[y] = pixels + size_t(y) * row_bytes;
    png_read_image(png_, rows_.data());
    // Reads on to the end of the file, so damage after the pixels also makes the call fail.
    png_read_end(png_, nullptr);
    return IMG_ERR_NONE;
  }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<png_bytep> rows_;  // a member: a long jump must not skip its destructor
};

class PngReader : public codec::TwoPassReader {
 public:
  std::string compression() override { return "DEFLATE"; }

 private:
  int decode(std::FILE* file, FormatImageInfo* info, const codec::PixelDestination* pixels) override {
    // Starts again at the signature, so the file must be positioned at its beginning on each call.
    Decoder d;
    return d.run(file, info, pixels);
  }
};

class PngWriter : public codec::StdioImageWriter {
 public:
  using StdioImageWriter::StdioImageWriter;

  int check(int, int, int color_space, bool alpha, int data_type) override {
    return check_one_image(color_space, alpha, data_type, {IMG_RGB, IMG_MAP, IMG_GRAY, IMG_BINARY});
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!file_) return IMG_ERR_ACCESS;
    const int space = info_.color_space;
    const size_t w = size_t(info_.width), h = size_t(info_.height);
    const size_t row_bytes = w * (space == IMG_RGB ? 3 : 1);
    // Rows and palette size are settled before setjmp, since locals changed between it and a long
    // jump have no reliable value afterwards.
    rows_.resize(h);
    for (size_t y = 0; y < h; y++) rows_[y] = const_cast<png_bytep>(pixels + y * row_bytes);
    // Every index must have its palette entry.
    int entries = info_.palette_count;
    if (space == IMG_MAP)
      for (size_t i = 0, n = w * h; i < n; i++)
        if (pixels[i] >= entries) entries = pixels[i] + 1;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return IMG_ERR_MEM;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return IMG_ERR_ACCESS;
    }
    png_init_io(png, file_);
    const int type = space == IMG_RGB ? PNG_COLOR_TYPE_RGB
                                      : space == IMG_MAP ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), space == IMG_BINARY ? 1 : 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixels are bytes, so the largest index, 255, raises entries to 256, just the size of this
    // array.
    png_color palette[256] = {};
    if (space == IMG_MAP) {
      for (int i = 0; i < entries; i++) {
        palette[i].red = png_byte(info_.palette[i] >> 16);
        palette[i].green = png_byte(info_.palette[i] >> 8);
        palette[i].blue = png_byte(info_.palette[i]);
      }
      png_set_PLTE(png, info, palette, entries);
    }
    png_write_info(png, info);
    // Binary pixels arrive as one byte each, while the header promises 1 bit; libpng packs them
    // eight to a byte.
    if (space == IMG_BINARY) png_set_packing(png);
    png_write_image(png, rows_.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return codec::flush_image(file_);
  }

 private:
  // A member for the same reason as in Decoder: write_pixels can be left by a long jump.
  std::vector<png_bytep> rows_;
};

}  // namespace

const FormatDescriptor g_format_png = {"PNG", "*.png;", true, codec::open_with<PngReader>,
                                       codec::create_stdio_writer<PngWriter>};
