// "BMP": Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bottom-up and
// top-down. Written uncompressed: 24 bits for RGB, 8 bits with the grey palette for Gray.
#include "codec_io.h"
#include "dib.h"

namespace {

// The DIB code counts from the end of this header, so these 14 bytes are added wherever one of its
// positions becomes a file offset.
constexpr std::uint32_t kFileHeader = 14;

bool is_bmp(const unsigned char* head, std::size_t size) {
  return size >= 2 && head[0] == 'B' && head[1] == 'M';
}

class BmpReader : public codec::CodecReader {
 public:
  // Any code other than 1 or 2, bit fields included, reads as "NONE".
  std::string compression() override {
    if (dib_.compression == 1) return "RLE8";
    if (dib_.compression == 2) return "RLE4";
    return "NONE";
  }

 protected:
  // Leaves the header in dib_ and the pixel position in pixel_offset_, which decode() works from,
  // so it has to succeed first. The index is ignored.
  int parse(int, FormatImageInfo* info) override {
    if (bytes.size() < kFileHeader) return IMG_ERR_ACCESS;
    // The pixel offset sits at byte 10, after the two letters, the four-byte file size and four
    // reserved bytes. The stored file size is not consulted.
    codec::Cursor head(bytes.data(), bytes.size(), 10);
    pixel_offset_ = head.u32le();
    if (head.failed()) return IMG_ERR_ACCESS;
    const int code = codec::dib_parse(bytes.data() + kFileHeader, bytes.size() - kFileHeader, false, &dib_);
    if (code != IMG_ERR_NONE) return code;
    // Some writers leave the offset 0; the pixels then follow the palette.
    if (pixel_offset_ == 0) pixel_offset_ = kFileHeader + dib_.header_end;
    const int data = codec::dib_check_data(dib_, bytes.size(), pixel_offset_);
    if (data != IMG_ERR_NONE) return data;
    *info = dib_.info;
    return IMG_ERR_NONE;
  }
  int decode(unsigned char* pixels) override {
    return codec::dib_decode(dib_, bytes.data(), bytes.size(), pixel_offset_, pixels);
  }

 private:
  codec::Dib dib_;
  std::uint64_t pixel_offset_ = 0;
};

class BmpWriter : public codec::CodecWriter {
 protected:
  void write_header() override {
    // Both the offset and the file size rest on dib_header_bytes(), which must agree with what
    // dib_write_header() puts out, or readers would look for the pixels in the wrong place.
    const std::uint32_t offset = kFileHeader + codec::dib_header_bytes(info_);
    sink_.put("BM", 2);
    sink_.u32le(offset + codec::dib_pixel_bytes(info_, false));
    // Two reserved 16-bit fields, written as one zero.
    sink_.u32le(0);
    sink_.u32le(offset);
    codec::dib_write_header(sink_, info_, false);
  }
  void write_body(const unsigned char* pixels) override {
    codec::dib_write_pixels(sink_, info_, pixels, false);
  }
};

std::unique_ptr<FormatReader> open_bmp(const char* path, int* error) {
  return codec::open_reader<BmpReader>(path, error, 2, is_bmp);
}

}  // namespace

const FormatDescriptor g_format_bmp = {"BMP", "*.bmp;*.dib;", true, open_bmp,
                                       codec::create_writer<BmpWriter>};
