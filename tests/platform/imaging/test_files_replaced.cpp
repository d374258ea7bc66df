// Files that change while they are open: another program (or this one, saving a snapshot
// over its own input video) replaces the file between the header read and the pixels.
// Every read then either fails with an error code or gives the pixels of one whole file
// with the header it reported, never bytes past that header's buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

// The first file spans several pages of memory, which a reader that maps the file must not
// touch once a shorter file has replaced it.
constexpr int kWidth = 120, kHeight = 90;  // and twice that within an icon's 255

// Grey noise: compressed formats keep it at its full size, over several pages.
std::vector<unsigned char> first_pixels() { return gray_noise(kWidth, kHeight); }

// The file as a fresh open reads its first image.
ReadImage reference(const std::string& path) { return read_image(path, 0); }

bool same_header(const ReadImage& a, const ReadImage& b) {
  return a.width == b.width && a.height == b.height && a.mode == b.mode;
}

// The image that replaces the first file: colour where the format keeps colour (LED keeps
// only the red levels), else grey of twice the size.
struct Replacement {
  bool colour;
  int width, height;
  int write(const std::string& path, const char* format) const {
    return colour ? write_image(path, format, width, height, IMG_RGB | IMG_PACKED, rgb_pattern(width, height, 3))
                  : write_image(path, format, width, height, IMG_GRAY, gray_pattern(width, height, 3));
  }
};

Replacement replacement_for(const std::string& path, const char* format, int scale, const ReadImage& first) {
  Replacement colour{true, kWidth * scale / 8, kHeight * scale / 8};
  if (colour.write(path, format) == IMG_ERR_NONE && !same_header(read_image(path), first)) return colour;
  return Replacement{false, kWidth * scale / 4, kHeight * scale / 4};
}

// The bytes of a read after the change: an error code, or one whole file's pixels under
// the header the read reported.
void expect_error_or_whole_file(const ReadImage& got, const ReadImage& first, const ReadImage& second,
                                const std::string& what) {
  if (got.error != IMG_ERR_NONE) {
    EXPECT_GE(got.error, IMG_ERR_OPEN) << what;
    EXPECT_LE(got.error, IMG_ERR_ABORTED) << what;
    return;
  }
  if (same_header(got, first) && got.pixels == first.pixels) return;
  if (same_header(got, second) && got.pixels == second.pixels) return;
  ADD_FAILURE() << what << ": read as a success a " << got.width << " x " << got.height << " image of mode "
                << got.mode << " that is neither file";
}

enum class Moment { kBeforeHeader, kBeforePixels };
enum class How { kRewritten, kRenamedOver };

struct Swap {
  Moment moment;
  How how;
  int scale;  // the replacement's size in eighths of the first file's
};

const Swap kSwaps[] = {
    {Moment::kBeforeHeader, How::kRewritten, 8}, {Moment::kBeforeHeader, How::kRewritten, 16},
    {Moment::kBeforePixels, How::kRewritten, 8}, {Moment::kBeforePixels, How::kRewritten, 16},
    {Moment::kBeforeHeader, How::kRewritten, 1}, {Moment::kBeforePixels, How::kRewritten, 1},
    {Moment::kBeforeHeader, How::kRenamedOver, 16}, {Moment::kBeforePixels, How::kRenamedOver, 16},
};

// Every format that can write a grey image, each replaced in place (as a snapshot over the
// same name does) by a larger and by a much smaller file, and by a rename, before its
// header and between header and pixels.
TEST(ReplacedWhileOpen, EveryFormatGivesAnErrorOrOneWholeFile) {
  ScratchDir dir;
  const char* names[50];
  int count = 0;
  img_register_avi_format();
  img_format_list(names, &count);
  int formats = 0;
  for (int f = 0; f < count; f++) {
    const char* format = names[f];
    const std::string path = dir.file(std::string("open.") + format);
    const std::string other = dir.file(std::string("other.") + format);
    if (write_image(path, format, kWidth, kHeight, IMG_GRAY, first_pixels()) != IMG_ERR_NONE)
      continue;  // KRN stores kernels only
    formats++;
    for (const Swap& s : kSwaps) {
      const std::string what = std::string(format) +
                               (s.moment == Moment::kBeforeHeader ? " before the header" : " before the pixels") +
                               (s.how == How::kRewritten ? ", rewritten" : ", renamed over") + ", size " +
                               std::to_string(s.scale) + "/8";
      ASSERT_EQ(write_image(path, format, kWidth, kHeight, IMG_GRAY, first_pixels()), IMG_ERR_NONE);
      const ReadImage first = reference(path);
      ASSERT_EQ(first.error, IMG_ERR_NONE) << what;
      const Replacement replacement = replacement_for(other, format, s.scale, first);
      ASSERT_EQ(replacement.write(other, format), IMG_ERR_NONE) << what;
      const ReadImage second = reference(other);
      ASSERT_EQ(second.error, IMG_ERR_NONE) << what;
      ASSERT_FALSE(same_header(first, second)) << what;

      int error = 0;
      FileCloser open{img_file_open(path.c_str(), &error)};
      ASSERT_NE(open.file, nullptr) << what;
      auto replace = [&] {
        if (s.how == How::kRenamedOver) {
          ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        } else {
          ASSERT_EQ(replacement.write(path, format), IMG_ERR_NONE);
        }
      };
      ReadImage got;
      if (s.moment == Moment::kBeforeHeader) {
        replace();
        got = read_from(open.file, 0);
      } else {
        // read_from with the change between its two steps.
        got.error = img_file_read_info(open.file, 0, &got.width, &got.height, &got.mode, &got.type);
        ASSERT_EQ(got.error, IMG_ERR_NONE) << what;
        replace();
        got.pixels.assign(size_t(got.width) * size_t(got.height) * size_t(got.channels()), 0xCD);
        got.error = img_file_read_data(open.file, got.pixels.data(), 1, IMG_PACKED);
      }
      expect_error_or_whole_file(got, first, second, what);
      // Reading on never fails worse: the next header and pixels keep the same rule.
      const ReadImage again = read_from(open.file, 0);
      expect_error_or_whole_file(again, first, second, what + ", read again");
    }
  }
  EXPECT_EQ(formats, 13);
}

}  // namespace
