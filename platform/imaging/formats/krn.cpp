// "KRN": convolution kernels as text. After the line "IMKERNEL" come the width and the
// height, the type "int" or "float", and the values, top row first, separated by white
// space. Kernels are grey images of int or float values; read as bytes, each value is
// clamped to 0..255 (and truncated). A byte image has no place in such a file, so the
// writer refuses every image and the file keeps the 9 bytes written when it was created.
#include <cmath>
#include <cstring>

#include "codec_io.h"

namespace {

const char kSignature[] = "IMKERNEL\n";
constexpr std::size_t kSignatureBytes = sizeof kSignature - 1;

bool is_krn(const unsigned char* p, std::size_t size) {
  // The line end may be CR LF as well.
  return size >= 8 && std::memcmp(p, kSignature, 8) == 0;
}

class KrnReader : public codec::CodecReader {
 protected:
  int parse(int, FormatImageInfo* info) override {
    codec::TextCursor text(bytes.data(), bytes.size(), 8);
    std::uint32_t width = 0, height = 0;
    std::string type;
    if (!text.number(1u << 30, &width) || !text.number(1u << 30, &height) || !text.word(&type))
      return IMG_ERR_ACCESS;
    FormatImageInfo found;
    found.color_space = IMG_GRAY;
    if (type == "int") {
      found.data_type = IMG_INT;
    } else if (type == "float") {
      found.data_type = IMG_FLOAT;
    } else {
      return IMG_ERR_DATA;
    }
    const int code = codec::check_size(width, height, 1);
    if (code != IMG_ERR_NONE) return code;
    found.width = int(width);
    found.height = int(height);
    values_at_ = text.pos();
    // Every value takes at least a digit and a separator.
    if (std::size_t(width) * height * 2 - 1 > bytes.size() - values_at_) return IMG_ERR_ACCESS;
    *info = found;
    return IMG_ERR_NONE;
  }

  int decode(unsigned char* pixels) override {
    codec::TextCursor text(bytes.data(), bytes.size(), values_at_);
    const std::size_t count = codec::pixel_bytes(info_);
    for (std::size_t i = 0; i < count; i++) {
      double v = 0;
      if (info_.data_type == IMG_INT) {
        int n = 0;
        if (!text.integer(&n)) return IMG_ERR_ACCESS;
        v = n;
      } else if (!text.real(&v)) {
        return IMG_ERR_ACCESS;
      }
      if (!text.at_end() && !codec::is_text_space(text.peek())) return IMG_ERR_ACCESS;  // "1e5" as int, "2x"
      // A value that is not a number has no byte; it reads as 0.
      pixels[i] = std::isnan(v) ? 0 : static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return IMG_ERR_NONE;
  }

 private:
  std::size_t values_at_ = 0;
};

class KrnWriter : public codec::CodecWriter {
 public:
  int check(int, int, int, bool, int) override { return IMG_ERR_DATA; }
  void on_create() override { sink_.put(kSignature, kSignatureBytes); }

 protected:
  void write_header() override {}
  void write_body(const unsigned char*) override {}
};

std::unique_ptr<FormatReader> open_krn(const char* path, int* error) {
  return codec::open_reader<KrnReader>(path, error, 8, is_krn);
}

}  // namespace

const FormatDescriptor g_format_krn = {"KRN", "*.krn;", true, open_krn, codec::create_writer<KrnWriter>};
