// "LED": our own text layout. The file begins "LEDImage = IMAGE"; the image is a
// palette of "index = "r g b"" entries in brackets, then "(width, height" and the
// pixels, top row first, each after a comma, and a closing parenthesis. Gray frames are
// written as they are, colour frames by their red component; the palette written is
// the grey ramp. Read back as a Map image with the palette of the file.
#include <string>

#include "../image.h"
#include "codec_io.h"

namespace {

const char kSignature[] = "LEDImage = IMAGE";

bool is_led(const unsigned char* p, std::size_t size) {
  return size >= 8 && std::string(reinterpret_cast<const char*>(p), 8) == "LEDImage";
}

class LedReader : public codec::CodecReader {
 protected:
  int parse(int, FormatImageInfo* info) override {
    codec::TextCursor text(bytes.data(), bytes.size(), 0);
    if (!text.literal("LEDImage") || !text.literal("=") || !text.literal("IMAGE") || !text.literal("["))
      return IMG_ERR_ACCESS;
    FormatImageInfo found;
    found.color_space = IMG_MAP;
    if (!text.literal("]")) {
      do {
        std::uint32_t index = 0, r = 0, g = 0, b = 0;
        if (!text.number(255, &index) || !text.literal("=") || !text.literal("\"") || !text.number(255, &r) ||
            !text.number(255, &g) || !text.number(255, &b) || !text.literal("\""))
          return IMG_ERR_ACCESS;
        found.palette[index] = img_color_encode(r, g, b);
        if (int(index) >= found.palette_count) found.palette_count = int(index) + 1;
      } while (text.literal(","));
      if (!text.literal("]")) return IMG_ERR_ACCESS;
    }
    std::uint32_t width = 0, height = 0;
    if (!text.literal("(") || !text.number(1u << 30, &width) || !text.literal(",") ||
        !text.number(1u << 30, &height))
      return IMG_ERR_ACCESS;
    const int code = codec::check_size(width, height, 1);
    if (code != IMG_ERR_NONE) return code;
    found.width = int(width);
    found.height = int(height);
    pixels_at_ = text.pos();
    // Every pixel takes at least a comma and a digit.
    if (std::size_t(width) * height * 2 > bytes.size() - pixels_at_) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    codec::TextCursor text(bytes.data(), bytes.size(), pixels_at_);
    const std::size_t count = codec::pixel_bytes(info_);
    for (std::size_t i = 0; i < count; i++) {
      std::uint32_t v = 0;
      if (!text.literal(",") || !text.number(255, &v)) return IMG_ERR_ACCESS;
      pixels[i] = static_cast<unsigned char>(v);
    }
    return text.literal(")") ? IMG_ERR_NONE : IMG_ERR_ACCESS;
  }

 private:
  std::size_t pixels_at_ = 0;
};

class LedWriter : public codec::CodecWriter {
 public:
  void on_create() override { sink_.put(kSignature, sizeof kSignature - 1); }

 protected:
  void write_header() override {
    std::string text = "[\n";
    for (int i = 0; i < 256; i++) {
      const std::string v = std::to_string(i);
      text += v + " = \"" + v + " " + v + " " + v + "\"";
      if (i < 255) text += ",\n";
    }
    text += "]\n(" + std::to_string(info_.width) + ", " + std::to_string(info_.height) + "\n";
    sink_.text(text);
  }
  void write_body(const unsigned char* pixels) override {
    const std::size_t step = info_.color_space == IMG_RGB ? 3 : 1;  // red is the first of R, G, B
    std::string row;
    for (int y = 0; y < info_.height; y++) {
      row.clear();
      const unsigned char* src = pixels + std::size_t(y) * info_.width * step;
      for (int x = 0; x < info_.width; x++) row += "," + std::to_string(src[x * step]);
      row += "\n";
      sink_.text(row);
    }
    sink_.put(")", 1);
  }
};

std::unique_ptr<FormatReader> open_led(const char* path, int* error) {
  return codec::open_reader<LedReader>(path, error, 8, is_led);
}

}  // namespace

const FormatDescriptor g_format_led = {"LED", "*.led;", true, open_led, codec::create_writer<LedWriter>};
