/*
 * Runs the two passes of a reader and the stream handling of a writer. open() decodes just the
 * header and keeps it with the path; read_pixels() reopens that path and decodes again, passing
 * the buffer on through a PixelDestination. On the writing side, write_info() raises the count
 * that check_one_image() tests.
 */
#include "library_codec.h"

#include <algorithm>

#include "codec_io.h"

namespace codec {

namespace {
struct FileCloser {
  std::FILE* f;
  // The guard is built before the result of fopen is tested, so f may be null here.
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};
}  // namespace

int check_byte_image(int color_space, bool alpha, int data_type, std::initializer_list<int> spaces) {
  if (data_type != IMG_BYTE || alpha) return IMG_ERR_DATA;
  return std::find(spaces.begin(), spaces.end(), color_space) != spaces.end() ? IMG_ERR_NONE : IMG_ERR_DATA;
}

int flush_image(std::FILE* file) {
  // ferror also reports an earlier failed write, which a successful fflush would not show.
  return std::fflush(file) != 0 || std::ferror(file) ? IMG_ERR_ACCESS : IMG_ERR_NONE;
}

int TwoPassReader::open(const char* path) {
  path_ = path;
  FileCloser f{std::fopen(path, "rb")};
  if (!f.f) return IMG_ERR_OPEN;
  return decode(f.f, &info_, nullptr);
}

int TwoPassReader::read_info(int index, FormatImageInfo* info) {
  if (index != 0) return IMG_ERR_ACCESS;
  *info = info_;
  return IMG_ERR_NONE;
}

unsigned char* PixelDestination::claim(const FormatImageInfo& found) const {
  return same_header(found, sized_for_) ? claim_pixels(pixels_, size_, found) : nullptr;
}

int TwoPassReader::read_pixels(unsigned char* pixels, std::size_t size) {
  if (!claim_pixels(pixels, size, info_)) return IMG_ERR_DATA;
  FileCloser f{std::fopen(path_.c_str(), "rb")};
  if (!f.f) return IMG_ERR_ACCESS;
  // The file may have changed since it was opened: one that no longer decodes, or
  // decodes to another image, cannot give the pixels the header promised.
  FormatImageInfo again;
  const PixelDestination destination(pixels, size, info_);
  const int err = decode(f.f, &again, &destination);
  // open() has already accepted the format, so a mismatch now counts as a failed read.
  return err == IMG_ERR_FORMAT ? IMG_ERR_ACCESS : err;
}

int StdioImageWriter::write_info(const FormatImageInfo& info) {
  info_ = info;
  images_++;
  return IMG_ERR_NONE;
}

int StdioImageWriter::check_one_image(int color_space, bool alpha, int data_type,
                                      std::initializer_list<int> spaces) const {
  if (images_ > 0) return IMG_ERR_DATA;
  return check_byte_image(color_space, alpha, data_type, spaces);
}

int StdioImageWriter::close_file() {
  int err = IMG_ERR_NONE;
  if (file_ && std::fclose(file_) != 0) err = IMG_ERR_ACCESS;
  // Cleared even when fclose fails, because the destructor calls this again after finish() and
  // must not close the stream twice.
  file_ = nullptr;
  return err;
}

}  // namespace codec
