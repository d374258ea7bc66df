// Damaged and hostile files: cut-off files, sizes past the limits, and the inputs the
// fuzzers found. Every one ends in an error code or in the right pixels, never a crash.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Every image of a file as read; error holds the open error when the file did not open.
struct Contents {
  int open_error = 0;
  std::vector<ReadImage> images;
};

Contents read_all(const std::string& path) {
  Contents c;
  FileCloser f{img_file_open(path.c_str(), &c.open_error)};
  if (!f.file) return c;
  int count = 0;
  img_file_get_info(f.file, nullptr, nullptr, &count);
  for (int i = 0; i < count; i++) c.images.push_back(read_from(f.file, i));
  return c;
}

bool is_error_code(int e) { return e >= IMG_ERR_OPEN && e <= IMG_ERR_ABORTED; }

// A written file of each library-backed format, with more than one image where it can.
std::string make_file(const ScratchDir& dir, const char* format) {
  const std::string path = dir.file(std::string("whole.") + format);
  int error = 0;
  FileCloser f{img_file_create(path.c_str(), format, &error)};
  const bool multi = std::string(format) == "TIFF" || format == std::string("GIF") || format == std::string("AVI");
  const bool colour = std::string(format) != "GIF";
  for (int i = 0; i < (multi ? 3 : 1); i++) {
    const std::vector<unsigned char> p = colour ? rgb_pattern(40, 30, i) : gray_pattern(40, 30, i);
    img_file_write_info(f.file, 40, 30, colour ? IMG_RGB | IMG_PACKED : IMG_GRAY, IMG_BYTE);
    img_file_write_data(f.file, p.data());
  }
  return path;
}

// A cut-off file never gives wrong pixels as a success: each image either reads exactly
// as in the whole file or reports an error code.
TEST(HostileFiles, CutOffFilesGiveErrorsNotWrongPixels) {
  ScratchDir dir;
  for (const char* format : {"TIFF", "JPEG", "PNG", "GIF", "AVI"}) {
    const std::string whole_path = make_file(dir, format);
    const Contents whole = read_all(whole_path);
    ASSERT_EQ(whole.open_error, IMG_ERR_NONE) << format;
    ASSERT_FALSE(whole.images.empty()) << format;
    for (const ReadImage& r : whole.images) ASSERT_EQ(r.error, IMG_ERR_NONE) << format;

    const Bytes data = bytes_of(whole_path);
    std::vector<size_t> cuts = {0, 1, 5, 8, 13, 30, 100};
    for (int part = 1; part < 16; part++) cuts.push_back(data.size() * size_t(part) / 16);
    cuts.push_back(data.size() - 1);
    int errors = 0;
    for (size_t cut : cuts) {
      if (cut >= data.size()) continue;
      const std::string what = std::string(format) + " cut at " + std::to_string(cut) + " of " +
                               std::to_string(data.size());
      const std::string path = dir.file(std::string("cut.") + format);
      write_bytes(path, Bytes(data.begin(), data.begin() + std::ptrdiff_t(cut)));
      const Contents c = read_all(path);
      if (c.open_error != IMG_ERR_NONE) {
        EXPECT_TRUE(is_error_code(c.open_error)) << what;
        errors++;
        continue;
      }
      EXPECT_LE(c.images.size(), whole.images.size()) << what;
      for (size_t i = 0; i < c.images.size() && i < whole.images.size(); i++) {
        const ReadImage& r = c.images[i];
        if (r.error != IMG_ERR_NONE) {
          EXPECT_TRUE(is_error_code(r.error)) << what << " image " << i;
          errors++;
          continue;
        }
        EXPECT_EQ(r.width, whole.images[i].width) << what << " image " << i;
        EXPECT_EQ(r.pixels, whole.images[i].pixels) << what << " image " << i << " read as a success";
      }
      if (c.images.size() < whole.images.size()) errors++;
    }
    EXPECT_GT(errors, int(cuts.size()) / 2) << format << ": most cuts must show";
  }
}

void put_be16(Bytes& b, size_t at, unsigned v) {
  b[at] = (unsigned char)(v >> 8);
  b[at + 1] = (unsigned char)v;
}
void put_le16(Bytes& b, size_t at, unsigned v) {
  b[at] = (unsigned char)v;
  b[at + 1] = (unsigned char)(v >> 8);
}
void put_be32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = (unsigned char)(v >> (24 - 8 * i));
}
std::uint32_t crc32(const unsigned char* p, size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Headers that claim more than 16384 pixels a side are refused before anything that
// size is allocated.
TEST(HostileFiles, OversizedHeadersAreRefused) {
  ScratchDir dir;
  const struct {
    const char* format;
    void (*patch)(Bytes&);
  } cases[] = {
      {"PNG",
       [](Bytes& b) {
         put_be32(b, 16, 20000);
         put_be32(b, 20, 20000);
         put_be32(b, 29, crc32(&b[12], 17));
       }},
      {"JPEG",
       [](Bytes& b) {
         for (size_t i = 2; i + 9 < b.size(); i++)
           if (b[i] == 0xFF && b[i + 1] == 0xC0) {
             put_be16(b, i + 5, 30000);
             put_be16(b, i + 7, 30000);
             return;
           }
       }},
      {"GIF",
       [](Bytes& b) {
         put_le16(b, 6, 40000);
         put_le16(b, 8, 40000);
         for (size_t i = 13; i + 9 < b.size(); i++)
           if (b[i] == ',') {
             put_le16(b, i + 5, 40000);
             put_le16(b, i + 7, 40000);
             return;
           }
       }},
      {"TIFF",
       [](Bytes& b) {
         // Little-endian IFD: width (256) and length (257) entries.
         const size_t ifd = size_t(b[4]) | size_t(b[5]) << 8 | size_t(b[6]) << 16 | size_t(b[7]) << 24;
         const unsigned entries = unsigned(b[ifd]) | unsigned(b[ifd + 1]) << 8;
         for (unsigned e = 0; e < entries; e++) {
           const size_t at = ifd + 2 + 12 * e;
           const unsigned tag = unsigned(b[at]) | unsigned(b[at + 1]) << 8;
           if (tag == 256 || tag == 257) put_le16(b, at + 8, 60000);
         }
       }},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(std::string("big.") + c.format);
    ASSERT_EQ(write_image(path, c.format, 16, 16, IMG_GRAY, gray_pattern(16, 16)), IMG_ERR_NONE);
    Bytes b = bytes_of(path);
    c.patch(b);
    write_bytes(path, b);
    const Contents r = read_all(path);
    bool refused = r.open_error != IMG_ERR_NONE;
    for (const ReadImage& image : r.images) {
      EXPECT_NE(image.error, IMG_ERR_NONE) << c.format << " read a " << image.width << " x " << image.height << " image";
      refused = refused || image.error != IMG_ERR_NONE;
    }
    EXPECT_TRUE(refused) << c.format;
  }
}

// Where the entropy-coded data of a JPEG file begins: after its first SOS segment.
size_t jpeg_scan_data(const Bytes& b) {
  for (size_t i = 2; i + 4 < b.size(); i++)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) return i + 2 + (size_t(b[i + 2]) << 8 | b[i + 3]);
  return 0;
}

// A JPEG whose compressed data stops early but still ends with an end-of-image marker:
// libjpeg only warns and fills the rest grey, which must not read as a good image. So
// must a tiny file whose header declares the largest size the layer takes.
TEST(HostileFiles, JpegDataEndingBeforeItsEndMarkerIsAnError) {
  ScratchDir dir;
  const struct {
    const char* what;
    int width, height, mode;
    std::vector<unsigned char> pixels;
    int side;  // patched into the frame header when not 0
  } cases[] = {
      {"colour, half its data", 64, 48, IMG_RGB | IMG_PACKED, rgb_pattern(64, 48), 0},
      {"grey, half its data", 64, 48, IMG_GRAY, gray_pattern(64, 48), 0},
      {"16 x 16 declared 16384 x 16384", 16, 16, IMG_GRAY, gray_pattern(16, 16), IMG_MAX_SIDE},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("early.jpg");
    ASSERT_EQ(write_image(path, "JPEG", c.width, c.height, c.mode, c.pixels), IMG_ERR_NONE) << c.what;
    Bytes b = bytes_of(path);
    const size_t data = jpeg_scan_data(b);
    ASSERT_GT(data, 0u) << c.what;
    if (c.side != 0) {
      for (size_t i = 2; i + 9 < b.size(); i++)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
          put_be16(b, i + 5, unsigned(c.side));
          put_be16(b, i + 7, unsigned(c.side));
          break;
        }
    } else {
      b.resize(data + (b.size() - 2 - data) / 2);
      b.push_back(0xFF);
      b.push_back(0xD9);
    }
    write_bytes(path, b);
    ASSERT_LT(b.size(), 4096u) << c.what;
    const Contents r = read_all(path);
    ASSERT_EQ(r.open_error, IMG_ERR_NONE) << c.what;
    ASSERT_EQ(r.images.size(), 1u) << c.what;
    EXPECT_EQ(r.images[0].error, IMG_ERR_ACCESS) << c.what << " read as a " << r.images[0].width << " x "
                                                 << r.images[0].height << " image";
  }
}

// Inputs that made a reader fail under the fuzzer (fuzz_cases/, named <format>-<what>):
// each ends cleanly here, and fuzz/run replays them under its memory limit.
TEST(HostileFiles, InputsFoundByTheFuzzers) {
  std::string root = __FILE__;
  root = root.substr(0, root.find_last_of('/')) + "/fuzz_cases";
  DIR* d = opendir(root.c_str());
  ASSERT_NE(d, nullptr) << root;
  int files = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.') continue;
    const Contents c = read_all(root + "/" + name);
    bool failed = c.open_error != IMG_ERR_NONE;
    if (failed) {
      EXPECT_TRUE(is_error_code(c.open_error)) << name;
    }
    for (const ReadImage& r : c.images) {
      if (r.error == IMG_ERR_NONE) continue;
      EXPECT_TRUE(is_error_code(r.error)) << name;
      failed = true;
    }
    EXPECT_TRUE(failed) << name << " is damaged: some step must report it";
    files++;
  }
  closedir(d);
  EXPECT_GT(files, 0);
}

}  // namespace
