// libFuzzer target for one format's reader (FUZZ_DESCRIPTOR names its descriptor): the
// input is written to a file, opened, and every image's header and pixels are read.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string& path = scratch_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  int error = 0;
  std::unique_ptr<FormatReader> reader = FUZZ_DESCRIPTOR.open(path.c_str(), &error);
  if (!reader) return 0;
  const int count = reader->image_count();
  std::vector<unsigned char> pixels;
  for (int i = 0; i < count && i < kMaxImages; i++) {
    FormatImageInfo info;
    if (reader->read_info(i, &info) != IMG_ERR_NONE) continue;
    if (info.width <= 0 || info.height <= 0 || std::int64_t(info.width) * info.height > kMaxPixels) continue;
    const bool one_byte =
        info.color_space == IMG_MAP || info.color_space == IMG_GRAY || info.color_space == IMG_BINARY;
    pixels.assign(size_t(info.width) * size_t(info.height) * (one_byte ? 1 : 3), 0);
    reader->read_pixels(pixels.data());
  }
  // Out-of-order access after the pass above.
  FormatImageInfo info;
  if (count > 1) reader->read_info(0, &info);
  return 0;
}
