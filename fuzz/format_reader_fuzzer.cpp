// libFuzzer target for one format's reader (FUZZ_DESCRIPTOR names its descriptor): the
// input is written to a file, opened, and every image's header and pixels are read.
// With FUZZ_REPLACED the input holds two files, a 4-byte little-endian length and the
// file present at opening, then the file that replaces it in place (as a snapshot saved
// over an open input does) once the first header has been read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/formats/format.h"

namespace {

// Enough images and pixels to reach every path; the readers' own limits are larger.
constexpr int kMaxImages = 64;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 24;

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/talmora-fuzz-" + std::to_string(getpid());
    std::atexit([] { std::remove(scratch_path().c_str()); });
    return p;
  }();
  return path;
}

// Replaces the contents of the scratch file, keeping the file itself.
void write_scratch(const std::uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(scratch_path().c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Reads the pixels of the header read last into a buffer of exactly its size.
void read_pixels(FormatReader& reader, const FormatImageInfo& info, std::vector<unsigned char>* pixels) {
  if (info.width <= 0 || info.height <= 0 || std::int64_t(info.width) * info.height > kMaxPixels) return;
  const bool one_byte =
      info.color_space == IMG_MAP || info.color_space == IMG_GRAY || info.color_space == IMG_BINARY;
  pixels->assign(size_t(info.width) * size_t(info.height) * (one_byte ? 1 : 3), 0);
  pixels->shrink_to_fit();  // so that the sanitizer sees a write past the header's size
  reader.read_pixels(pixels->data(), pixels->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::uint8_t* replacement = nullptr;
  size_t replacement_size = 0;
#ifdef FUZZ_REPLACED
  if (size < 4) return 0;
  const size_t first = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  data += 4;
  size -= 4;
  if (first <= size) {
    replacement = data + first;
    replacement_size = size - first;
    size = first;
  }
#endif
  write_scratch(data, size);

  int error = 0;
  std::unique_ptr<FormatReader> reader = FUZZ_DESCRIPTOR.open(scratch_path().c_str(), &error);
  if (!reader) return 0;
  const int count = reader->image_count();
  std::vector<unsigned char> pixels;
  for (int i = 0; i < count && i < kMaxImages; i++) {
    FormatImageInfo info;
    const int err = reader->read_info(i, &info);
    if (i == 0 && replacement) write_scratch(replacement, replacement_size);
    if (err == IMG_ERR_NONE) read_pixels(*reader, info, &pixels);
  }
  // Out-of-order access after the pass above.
  FormatImageInfo info;
  if ((count > 1 || replacement) && reader->read_info(0, &info) == IMG_ERR_NONE && replacement)
    read_pixels(*reader, info, &pixels);
  return 0;
}
