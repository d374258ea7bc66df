// "JPEG" through libjpeg-turbo, its Exif block through libexif. One image per file:
// grey, colour (Y'CbCr decoded to RGB) and CMYK.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include "library_codec.h"

namespace {

// A hostile progressive file can hold thousands of tiny scans; no real one needs more.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void error_exit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// libjpeg only warns when the data ends early or is corrupt, and fills the lost pixels
// grey: such a file must come back as an error, and decoding the rest is wasted.
void note_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:         // the file ends
    case JWRN_HIT_MARKER:       // the data of a scan ends before its pixels
    case JWRN_MUST_RESYNC:      // a restart interval lost
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      error_exit(cinfo);
      break;
    default:
      break;
  }
}
void no_output(j_common_ptr) {}

void limit_scans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) error_exit(cinfo);
}

void init_errors(ErrorManager* err) {
  jpeg_std_error(&err->base);
  err->base.error_exit = error_exit;
  err->base.emit_message = note_message;
  err->base.output_message = no_output;
}

// One decompression of the file from its start; reads the header, and the pixels when
// 'pixels' is not null.
class Decoder {
 public:
  Decoder() {
    init_errors(&err_);
    cinfo_.err = &err_.base;
    progress_.progress_monitor = limit_scans;
  }
  ~Decoder() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

  // Returns an error code; info gets the header. exif, when not null, receives the
  // Exif block parsed (the caller owns it).
  int run(std::FILE* f, FormatImageInfo* info, const codec::PixelDestination* destination, ExifData** exif) {
    if (setjmp(err_.jump)) return started_ ? IMG_ERR_ACCESS : IMG_ERR_FORMAT;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.progress = &progress_;
    cinfo_.mem->max_memory_to_use = 512L << 20;
    jpeg_stdio_src(&cinfo_, f);
    jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo_, TRUE) != JPEG_HEADER_OK) return IMG_ERR_FORMAT;
    started_ = true;
    if (exif) *exif = parse_exif();

    info->width = int(cinfo_.image_width);
    info->height = int(cinfo_.image_height);
    info->data_type = IMG_BYTE;
    info->alpha = false;
    info->palette_count = 0;
    if (cinfo_.image_width == 0 || cinfo_.image_height == 0 ||
        cinfo_.image_width > JDIMENSION(IMG_MAX_SIDE) || cinfo_.image_height > JDIMENSION(IMG_MAX_SIDE))
      return IMG_ERR_DATA;
    const bool cmyk = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo_.jpeg_color_space == JCS_GRAYSCALE;
    if (!cmyk && !grey && cinfo_.num_components != 3) return IMG_ERR_DATA;
    info->color_space = grey ? IMG_GRAY : cmyk ? IMG_CMYK : IMG_RGB;
    if (!destination) return IMG_ERR_NONE;
    unsigned char* pixels = destination->claim(*info);
    if (!pixels) return IMG_ERR_ACCESS;

    cinfo_.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo_);
    const size_t w = cinfo_.output_width;
    const size_t comps = size_t(cinfo_.output_components);
    const size_t out_comps = grey ? 1 : 3;
    row_.resize(w * comps);
    // Adobe's CMYK files store the inks inverted.
    const bool inverted = cmyk && cinfo_.saw_Adobe_marker;
    while (cinfo_.output_scanline < cinfo_.output_height) {
      unsigned char* out = pixels + size_t(cinfo_.output_scanline) * w * out_comps;
      JSAMPROW rows[1] = {grey || !cmyk ? out : row_.data()};
      if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) return IMG_ERR_ACCESS;
      if (cmyk) {
        for (size_t x = 0; x < w; x++) {
          const unsigned char* p = row_.data() + 4 * x;
          const unsigned k = inverted ? p[3] : 255u - p[3];
          for (int c = 0; c < 3; c++) {
            const unsigned v = inverted ? p[c] : 255u - p[c];
            out[3 * x + size_t(c)] = (unsigned char)((v * k + 127) / 255);
          }
        }
      }
    }
    jpeg_finish_decompress(&cinfo_);
    return IMG_ERR_NONE;
  }

 private:
  ExifData* parse_exif() {
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m; m = m->next)
      if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
        return exif_data_new_from_data(m->data, m->data_length);
    return nullptr;
  }

  ErrorManager err_;
  std::vector<unsigned char> row_;  // a member: a long jump must not skip its destructor
  jpeg_decompress_struct cinfo_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  bool started_ = false;
};

class JpegReader : public codec::TwoPassReader {
 public:
  ~JpegReader() override {
    if (exif_) exif_data_unref(exif_);
  }
  std::string compression() override { return "JPEG"; }

 private:
  int decode(std::FILE* file, FormatImageInfo* info, const codec::PixelDestination* pixels) override {
    Decoder d;
    return d.run(file, info, pixels, pixels ? nullptr : &exif_);
  }

  ExifData* exif_ = nullptr;  // kept with the file; nothing the layer reports depends on it
};

class JpegWriter : public codec::StdioImageWriter {
 public:
  using StdioImageWriter::StdioImageWriter;

  int check(int, int, int color_space, bool alpha, int data_type) override {
    return check_one_image(color_space, alpha, data_type, {IMG_RGB, IMG_GRAY, IMG_BINARY});
  }

  int write_pixels(const unsigned char* pixels) override {
    if (!file_) return IMG_ERR_ACCESS;
    const bool colour = info_.color_space == IMG_RGB;
    const size_t row_bytes = size_t(info_.width) * (colour ? 3 : 1);
    std::vector<unsigned char> row(row_bytes);
    ErrorManager err;
    init_errors(&err);
    jpeg_compress_struct cinfo{};
    cinfo.err = &err.base;
    if (setjmp(err.jump)) {
      jpeg_destroy_compress(&cinfo);
      return IMG_ERR_ACCESS;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file_);
    cinfo.image_width = JDIMENSION(info_.width);
    cinfo.image_height = JDIMENSION(info_.height);
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (size_t y = 0; y < size_t(info_.height); y++) {
      std::memcpy(row.data(), pixels + y * row_bytes, row_bytes);
      if (info_.color_space == IMG_BINARY)
        for (unsigned char& v : row) v = v ? 255 : 0;
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return codec::flush_image(file_);
  }
};

}  // namespace

const FormatDescriptor g_format_jpeg = {"JPEG", "*.jpg;*.jpeg;*.jpe;*.jfif;", true,
                                        codec::open_with<JpegReader>,
                                        codec::create_stdio_writer<JpegWriter>};
