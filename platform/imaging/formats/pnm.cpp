// "PNM": portable bitmaps, greymaps and pixmaps, plain (P1-P3) and raw (P4-P6), with
// maxval up to 65535 reduced to bytes; concatenated images are the images of the file.
// Written raw with maxval 255: P5 for Gray, P6 for RGB, one image per header.
#include <vector>

#include "codec_io.h"

namespace {

bool is_pnm(const unsigned char* p, std::size_t size) {
  return size >= 2 && p[0] == 'P' && p[1] >= '1' && p[1] <= '6';
}

struct PnmImage {
  int kind = 0;  // 1 to 6, as in the magic number
  int width = 0, height = 0;
  unsigned maxval = 1;
  std::size_t data_at = 0;
  int channels() const { return kind == 3 || kind == 6 ? 3 : 1; }
  bool plain() const { return kind <= 3; }
  bool bitmap() const { return kind == 1 || kind == 4; }
};

// The text of a file from pos, with its '#' comments.
codec::TextCursor text_at(const std::vector<unsigned char>& bytes, std::size_t pos) {
  return codec::TextCursor(bytes.data(), bytes.size(), pos, '#');
}

// One pixel of a plain bitmap: '0' or '1', which need no separating space.
bool plain_bit(codec::TextCursor& text, std::uint32_t* value) {
  text.skip_space();
  const unsigned char c = text.peek();
  if (text.at_end() || (c != '0' && c != '1')) return false;
  text.advance();
  *value = c - '0';
  return true;
}

// One sample of a plain image.
bool plain_sample(codec::TextCursor& text, const PnmImage& image, std::uint32_t* value) {
  return image.bitmap() ? plain_bit(text, value) : text.number(0xFFFFFFFFu, value);
}

// More images than any real file holds; past it the rest of a file is not listed,
// so that a file of tiny images cannot make the list many times its own size.
constexpr std::size_t kMaxImages = std::size_t(1) << 20;

unsigned char scaled(std::uint32_t v, unsigned maxval) {
  if (v > maxval) v = maxval;
  if (maxval == 255) return static_cast<unsigned char>(v);
  return static_cast<unsigned char>((std::uint64_t(v) * 255 + maxval / 2) / maxval);
}

class PnmReader : public codec::CodecReader {
 public:
  int image_count() override { return int(images_.size()); }

  // Finds every image: each header, then the end of its raster.
  int on_open() override {
    std::size_t pos = 0;
    while (pos + 2 <= bytes.size() && is_pnm(&bytes[pos], 2) && images_.size() < kMaxImages) {
      PnmImage image;
      const int code = header(pos, &image);
      if (code != IMG_ERR_NONE) {
        if (images_.empty()) return code;
        break;
      }
      std::size_t end = 0;
      // A truncated image ends the list, unlisted: every index below the count must be
      // readable.
      if (!raster_end(image, &end)) break;
      images_.push_back(image);
      codec::TextCursor text = text_at(bytes, end);
      text.skip_space();
      pos = text.pos();
    }
    return images_.empty() ? IMG_ERR_ACCESS : IMG_ERR_NONE;
  }

 protected:
  int parse(int index, FormatImageInfo* info) override {
    const PnmImage& image = images_[std::size_t(index)];
    info->width = image.width;
    info->height = image.height;
    info->color_space = image.bitmap() ? IMG_BINARY : image.channels() == 3 ? IMG_RGB : IMG_GRAY;
    info->data_type = image.maxval > 255 ? IMG_USHORT : IMG_BYTE;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    const PnmImage& image = images_[std::size_t(current_)];
    const std::size_t samples = std::size_t(image.width) * image.height * image.channels();
    if (image.plain()) {
      codec::TextCursor text = text_at(bytes, image.data_at);
      for (std::size_t i = 0; i < samples; i++) {
        std::uint32_t v = 0;
        if (!plain_sample(text, image, &v)) return IMG_ERR_ACCESS;
        pixels[i] = image.bitmap() ? static_cast<unsigned char>(!v) : scaled(v, image.maxval);
      }
      return IMG_ERR_NONE;
    }
    codec::Cursor in(bytes.data(), bytes.size(), image.data_at);
    if (image.bitmap()) {
      const std::size_t row_bytes = (std::size_t(image.width) + 7) / 8;
      for (int y = 0; y < image.height; y++) {
        const unsigned char* row = in.take(row_bytes);
        if (!row) return IMG_ERR_ACCESS;
        unsigned char* dst = pixels + std::size_t(y) * image.width;
        for (int x = 0; x < image.width; x++) dst[x] = !((row[x / 8] >> (7 - x % 8)) & 1);  // 1 is black
      }
      return IMG_ERR_NONE;
    }
    const bool wide = image.maxval > 255;
    const unsigned char* p = in.take(samples * (wide ? 2 : 1));
    if (!p) return IMG_ERR_ACCESS;
    for (std::size_t i = 0; i < samples; i++)
      pixels[i] = scaled(wide ? std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1] : p[i], image.maxval);
    return IMG_ERR_NONE;
  }

 private:
  int header(std::size_t pos, PnmImage* image) const {
    image->kind = bytes[pos + 1] - '0';
    codec::TextCursor text = text_at(bytes, pos + 2);
    std::uint32_t width = 0, height = 0, maxval = 1;
    if (!text.number(1u << 30, &width) || !text.number(1u << 30, &height)) return IMG_ERR_ACCESS;
    if (!image->bitmap() && !text.number(1u << 30, &maxval)) return IMG_ERR_ACCESS;
    if (maxval == 0 || maxval > 65535) return IMG_ERR_DATA;
    const int code = codec::check_size(width, height, image->channels());
    if (code != IMG_ERR_NONE) return code;
    // One white-space byte ends the header of a raw image; its raster may begin with any byte.
    if (!codec::is_text_space(text.peek()) || text.at_end()) return IMG_ERR_ACCESS;
    text.advance();
    image->width = int(width);
    image->height = int(height);
    image->maxval = maxval;
    image->data_at = text.pos();
    return IMG_ERR_NONE;
  }

  // Where the raster of image ends; false when the file ends before it.
  bool raster_end(const PnmImage& image, std::size_t* end) const {
    const std::size_t samples = std::size_t(image.width) * image.height * image.channels();
    if (image.plain()) {
      codec::TextCursor text = text_at(bytes, image.data_at);
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < samples; i++)
        if (!plain_sample(text, image, &v)) return false;
      *end = text.pos();
      return true;
    }
    const std::size_t size = image.bitmap() ? (std::size_t(image.width) + 7) / 8 * image.height
                                            : samples * (image.maxval > 255 ? 2 : 1);
    if (size > bytes.size() - image.data_at) return false;
    *end = image.data_at + size;
    return true;
  }

  std::vector<PnmImage> images_;
};

class PnmWriter : public codec::CodecWriter {
 public:
  PnmWriter() : CodecWriter(true) {}

 protected:
  void write_header() override {
    sink_.text((info_.color_space == IMG_RGB ? "P6\n" : "P5\n") + std::to_string(info_.width) + " " +
               std::to_string(info_.height) + "\n255\n");
  }
  void write_body(const unsigned char* pixels) override {
    sink_.put(pixels, codec::pixel_bytes(info_));
  }
};

std::unique_ptr<FormatReader> open_pnm(const char* path, int* error) {
  return codec::open_reader<PnmReader>(path, error, 2, is_pnm);
}

}  // namespace

const FormatDescriptor g_format_pnm = {"PNM", "*.pnm;*.pbm;*.pgm;*.ppm;", true, open_pnm,
                                       codec::create_writer<PnmWriter>};
