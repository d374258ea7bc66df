// What each library-backed format writes comes back: pixels, colour mode, image count,
// and the refusals of the format table.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

std::vector<unsigned char> pixels_for(int space, int w, int h, int seed) {
  if (space == IMG_RGB) return rgb_pattern(w, h, seed);
  std::vector<unsigned char> p = gray_pattern(w, h, seed);
  if (space == IMG_BINARY)
    for (auto& v : p) v = v & 1;
  if (space == IMG_MAP)
    for (auto& v : p) v = v % 5;
  return p;
}

std::vector<unsigned char> smooth_pattern(int w, int h, int channels) {
  std::vector<unsigned char> p;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < channels; c++) p.push_back((unsigned char)(40 + 3 * x + 2 * y + 30 * c));
  return p;
}

const std::vector<std::uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x102030};

int mode_of(int space) { return space == IMG_RGB ? IMG_RGB | IMG_PACKED : space; }

// Lossless formats give every kind back exactly; JPEG within its tolerance.
TEST(FormatRoundTrip, EveryKindEachFormatAccepts) {
  const struct {
    const char* format;
    int space;
    int read_space;  // as it is reported back
    bool lossy;
  } cases[] = {
      {"TIFF", IMG_RGB, IMG_RGB, false},   {"TIFF", IMG_GRAY, IMG_GRAY, false},
      {"TIFF", IMG_MAP, IMG_MAP, false},   {"TIFF", IMG_BINARY, IMG_BINARY, false},
      {"PNG", IMG_RGB, IMG_RGB, false},    {"PNG", IMG_GRAY, IMG_GRAY, false},
      {"PNG", IMG_MAP, IMG_MAP, false},    {"PNG", IMG_BINARY, IMG_BINARY, false},
      {"GIF", IMG_GRAY, IMG_GRAY, false},  {"GIF", IMG_MAP, IMG_MAP, false},
      {"GIF", IMG_BINARY, IMG_BINARY, false},
      {"JPEG", IMG_RGB, IMG_RGB, true},    {"JPEG", IMG_GRAY, IMG_GRAY, true},
      {"AVI", IMG_RGB, IMG_RGB, false},    {"AVI", IMG_GRAY, IMG_GRAY, false},
      {"AVI", IMG_MAP, IMG_MAP, false},
      // A video palette always has 256 entries: black and white frames come back grey.
      {"AVI", IMG_BINARY, IMG_GRAY, false},
  };
  ScratchDir dir;
  // Odd sizes catch row padding; 33 x 17 is not a multiple of any block size.
  const int w = 33, h = 17;
  for (const auto& c : cases) {
    const std::string what = std::string(c.format) + " space " + std::to_string(c.space);
    const std::string path = dir.file("round");
    // Lossy codecs get a smooth picture, which they keep within a few levels.
    const std::vector<unsigned char> pixels =
        c.lossy ? smooth_pattern(w, h, c.space == IMG_RGB ? 3 : 1) : pixels_for(c.space, w, h, 1);
    ASSERT_EQ(write_image(path, c.format, w, h, mode_of(c.space), pixels,
                          c.space == IMG_MAP ? kColours : std::vector<std::uint32_t>{}),
              IMG_ERR_NONE)
        << what;
    EXPECT_EQ(format_of(path), c.format) << what;
    const ReadImage r = read_image(path);
    ASSERT_EQ(r.error, IMG_ERR_NONE) << what;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
    EXPECT_EQ(r.mode & 0xFF, c.read_space) << what;
    EXPECT_EQ(r.type, IMG_BYTE) << what;
    if (c.space == IMG_BINARY && c.read_space == IMG_GRAY) {
      std::vector<unsigned char> levels = pixels;
      for (auto& v : levels) v = v ? 255 : 0;
      EXPECT_EQ(r.pixels, levels) << what;
    } else if (c.lossy) {
      EXPECT_LT(mean_difference(r.pixels, pixels), 3.0) << what;
    } else {
      EXPECT_EQ(r.pixels, pixels) << what;
    }
    if (c.space == IMG_MAP) {
      ASSERT_GE(r.palette.size(), kColours.size()) << what;
      EXPECT_TRUE(std::equal(kColours.begin(), kColours.end(), r.palette.begin())) << what;
    }
  }
}

// The format table: refused kinds give 4 at the header and nothing else is written.
TEST(FormatRoundTrip, RefusedKinds) {
  const struct {
    const char* format;
    int mode;
  } refused[] = {{"GIF", IMG_RGB | IMG_PACKED}, {"GIF", IMG_RGB}, {"JPEG", IMG_MAP}};
  ScratchDir dir;
  for (const auto& r : refused) {
    int error = 0;
    FileCloser f{img_file_create(dir.file("refused").c_str(), r.format, &error)};
    ASSERT_NE(f.file, nullptr) << r.format;
    EXPECT_EQ(img_file_write_info(f.file, 8, 8, r.mode, IMG_BYTE), IMG_ERR_DATA) << r.format << " " << r.mode;
  }
}

// One-image formats take one header only.
TEST(FormatRoundTrip, SingleImageFormatsRefuseASecondImage) {
  ScratchDir dir;
  const std::vector<unsigned char> gray = gray_pattern(4, 4);
  for (const char* format : {"PNG", "JPEG"}) {
    int error = 0;
    FileCloser f{img_file_create(dir.file("one").c_str(), format, &error)};
    ASSERT_NE(f.file, nullptr);
    ASSERT_EQ(img_file_write_info(f.file, 4, 4, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
    ASSERT_EQ(img_file_write_data(f.file, gray.data()), IMG_ERR_NONE);
    EXPECT_EQ(img_file_write_info(f.file, 4, 4, IMG_GRAY, IMG_BYTE), IMG_ERR_DATA) << format;
  }
}

// Multi-image formats: every header begins an image; they come back in any order.
TEST(FormatRoundTrip, MultiImageFilesInAnyOrder) {
  const struct {
    const char* format;
    std::vector<int> spaces;
    std::vector<int> sizes;  // side of each image
  } cases[] = {
      {"TIFF", {IMG_RGB, IMG_GRAY, IMG_MAP, IMG_BINARY, IMG_RGB}, {9, 12, 5, 17, 3}},
      {"GIF", {IMG_GRAY, IMG_MAP, IMG_BINARY, IMG_GRAY}, {16, 16, 7, 16}},
      {"AVI", {IMG_RGB, IMG_RGB, IMG_RGB, IMG_RGB, IMG_RGB, IMG_RGB}, {16, 16, 16, 16, 16, 16}},
      {"AVI", {IMG_GRAY, IMG_GRAY, IMG_GRAY, IMG_GRAY}, {20, 20, 20, 20}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file("multi");
    std::vector<std::vector<unsigned char>> written;
    {
      int error = 0;
      FileCloser f{img_file_create(path.c_str(), c.format, &error)};
      ASSERT_NE(f.file, nullptr);
      for (size_t i = 0; i < c.spaces.size(); i++) {
        const int s = c.sizes[i];
        written.push_back(pixels_for(c.spaces[i], s, s + 1, int(i)));
        if (c.spaces[i] == IMG_MAP) img_file_set_palette(f.file, kColours.data(), int(kColours.size()));
        ASSERT_EQ(img_file_write_info(f.file, s, s + 1, mode_of(c.spaces[i]), IMG_BYTE), IMG_ERR_NONE)
            << c.format << " image " << i;
        ASSERT_EQ(img_file_write_data(f.file, written.back().data()), IMG_ERR_NONE) << c.format << " image " << i;
      }
    }
    int error = 0;
    FileCloser f{img_file_open(path.c_str(), &error)};
    ASSERT_NE(f.file, nullptr) << c.format;
    int count = 0;
    img_file_get_info(f.file, nullptr, nullptr, &count);
    ASSERT_EQ(count, int(c.spaces.size())) << c.format;
    const int n = count;
    // Backwards, forwards, repeated, and round again from the start.
    std::vector<int> order;
    for (int i = n - 1; i >= 0; i--) order.push_back(i);
    for (int i = 0; i < n; i++) order.push_back(i);
    order.push_back(n / 2);
    order.push_back(n / 2);
    for (int i = 0; i < n; i++) order.push_back(i);
    for (int index : order) {
      const ReadImage r = read_from(f.file, index);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << c.format << " image " << index;
      EXPECT_EQ(r.width, c.sizes[size_t(index)]) << c.format << " image " << index;
      EXPECT_EQ(r.mode & 0xFF, c.spaces[size_t(index)]) << c.format << " image " << index;
      EXPECT_EQ(r.pixels, written[size_t(index)]) << c.format << " image " << index;
    }
  }
}

TEST(FormatRoundTrip, TiffPagesAreLzwCompressed) {
  ScratchDir dir;
  ASSERT_EQ(write_image(dir.file("a.tif"), "TIFF", 10, 10, IMG_GRAY, gray_pattern(10, 10)), IMG_ERR_NONE);
  int error = 0;
  FileCloser f{img_file_open(dir.file("a.tif").c_str(), &error)};
  ASSERT_NE(f.file, nullptr);
  ASSERT_EQ(img_file_read_info(f.file, 0, nullptr, nullptr, nullptr, nullptr), IMG_ERR_NONE);
  char compression[21] = {};
  img_file_get_info(f.file, nullptr, compression, nullptr);
  EXPECT_STREQ(compression, "LZW");
}

// The one video stream is made at the first header; a frame of another size or kind is
// refused and the frames before it stay readable.
TEST(AviWriting, LaterFramesMustMatchTheFirst) {
  ScratchDir dir;
  const std::string path = dir.file("v.avi");
  const std::vector<unsigned char> rgb = rgb_pattern(16, 8);
  {
    int error = 0;
    FileCloser f{img_file_create(path.c_str(), "AVI", &error)};
    ASSERT_NE(f.file, nullptr);
    ASSERT_EQ(img_file_write_info(f.file, 16, 8, IMG_RGB | IMG_PACKED, IMG_BYTE), IMG_ERR_NONE);
    ASSERT_EQ(img_file_write_data(f.file, rgb.data()), IMG_ERR_NONE);
    EXPECT_EQ(img_file_write_info(f.file, 16, 9, IMG_RGB | IMG_PACKED, IMG_BYTE), IMG_ERR_DATA);
    EXPECT_EQ(img_file_write_info(f.file, 8, 8, IMG_RGB | IMG_PACKED, IMG_BYTE), IMG_ERR_DATA);
    EXPECT_EQ(img_file_write_info(f.file, 16, 8, IMG_GRAY, IMG_BYTE), IMG_ERR_DATA);
    EXPECT_EQ(img_file_write_info(f.file, 16, 8, IMG_RGB, IMG_BYTE), IMG_ERR_NONE) << "planar RGB is RGB";
    ASSERT_EQ(img_file_write_data(f.file, rgb_pattern(16, 8, 3).data()), IMG_ERR_NONE);
  }
  EXPECT_EQ(image_count(path), 2);
  EXPECT_EQ(read_image(path, 0).pixels, rgb);
}

// Stream header of what we write: 15 frames per second as rate 15000 over scale 1000.
TEST(AviWriting, FifteenFramesPerSecondAsRateOverScale) {
  ScratchDir dir;
  const std::string path = dir.file("v.avi");
  ASSERT_EQ(write_image(path, "AVI", 8, 8, IMG_GRAY, gray_pattern(8, 8)), IMG_ERR_NONE);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t strh = bytes.find("strh");
  while (strh != std::string::npos && bytes.compare(strh + 8, 4, "vids") != 0) strh = bytes.find("strh", strh + 1);
  ASSERT_NE(strh, std::string::npos) << "strh chunk of a video stream";
  auto u32 = [&](size_t at) {
    return unsigned((unsigned char)bytes[at]) | unsigned((unsigned char)bytes[at + 1]) << 8 |
           unsigned((unsigned char)bytes[at + 2]) << 16 | unsigned((unsigned char)bytes[at + 3]) << 24;
  };
  // strh data: type, handler, flags, priority and language, initial frames, scale, rate.
  const size_t data = strh + 8;
  EXPECT_EQ(u32(data + 20), 1000u);
  EXPECT_EQ(u32(data + 24), 15000u);
}

// An AVI that was created but never got a frame is closed without harm.
TEST(AviWriting, EmptyRecordingClosesCleanly) {
  ScratchDir dir;
  int error = 0;
  ImageFile* file = img_file_create(dir.file("empty.avi").c_str(), "AVI", &error);
  ASSERT_NE(file, nullptr);
  img_file_close(file);
  EXPECT_TRUE(run("test -e '" + dir.file("empty.avi") + "'"));
}

// A full disk shows at the write that hits it, not only when the file is closed, so that
// a recording reports its failed frame.
TEST(FormatRoundTrip, FullDiskIsReportedByTheWrite) {
  ASSERT_TRUE(run("test -w /dev/full"));
  const std::vector<unsigned char> grey = gray_pattern(64, 48);
  for (const char* format : {"AVI", "TIFF", "JPEG", "PNG", "GIF"}) {
    int error = 0;
    FileCloser f{img_file_create("/dev/full", format, &error)};
    if (!f.file) {
      EXPECT_NE(error, IMG_ERR_NONE) << format;
      continue;
    }
    error = img_file_write_info(f.file, 64, 48, IMG_GRAY, IMG_BYTE);
    if (error == IMG_ERR_NONE) error = img_file_write_data(f.file, grey.data());
    EXPECT_NE(error, IMG_ERR_NONE) << format;
  }
}

}  // namespace
