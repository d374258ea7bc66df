// TIFF pages as other programs write them: every Orientation on every kind of page, and
// colour with unassociated alpha, built byte by byte so that each tag is exactly as named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "platform/imaging/image_file.h"
#include "tools/codec_samples.h"

using namespace imaging_test;

namespace {

using codec_samples::Build;
using codec_test::Bytes;
using codec_test::write_bytes;

struct Page {
  int width = 0, height = 0;
  unsigned photometric = 1;  // 1 BlackIsZero, 2 RGB, 3 Palette, 5 CMYK
  unsigned bits = 8;
  unsigned samples = 1;
  unsigned extra = 0;        // ExtraSamples value (1 associated, 2 unassociated alpha), 0: none
  bool planar = false;       // one strip per sample instead of samples side by side
  unsigned orientation = 1;
  std::vector<unsigned> colour_map;  // 3 x 2^bits entries: reds, greens, blues
  std::vector<Bytes> strips;         // one, or one per sample when planar
};

// A little-endian file of one page: header, directory, the values that do not fit in an
// entry, then the strips.
Bytes tiff_file(const Page& p) {
  struct Entry {
    unsigned tag, type;  // type 3 SHORT, 4 LONG
    std::vector<std::uint32_t> values;
  };
  const std::vector<std::uint32_t> strip_count(p.strips.size(), 0);
  std::vector<Entry> entries = {
      {256, 4, {std::uint32_t(p.width)}}, {257, 4, {std::uint32_t(p.height)}},
      {258, 3, std::vector<std::uint32_t>(p.samples, p.bits)}, {259, 3, {1}}, {262, 3, {p.photometric}},
      {273, 4, strip_count}, {274, 3, {p.orientation}}, {277, 3, {p.samples}},
      {278, 4, {std::uint32_t(p.height)}}, {279, 4, strip_count}, {284, 3, {p.planar ? 2u : 1u}},
  };
  if (!p.colour_map.empty()) entries.push_back({320, 3, {p.colour_map.begin(), p.colour_map.end()}});
  if (p.extra != 0) entries.push_back({338, 3, {p.extra}});
  auto size_of = [](const Entry& e) { return std::uint32_t(e.values.size()) * (e.type == 3 ? 2 : 4); };
  const std::uint32_t after = 8 + 2 + 12 * std::uint32_t(entries.size()) + 4;
  std::uint32_t strips_at = after;
  for (const Entry& e : entries)
    if (size_of(e) > 4) strips_at += size_of(e);
  for (Entry& e : entries) {
    std::uint32_t at = strips_at;
    for (size_t i = 0; i < p.strips.size(); i++) {
      if (e.tag == 273) e.values[i] = at;
      if (e.tag == 279) e.values[i] = std::uint32_t(p.strips[i].size());
      at += std::uint32_t(p.strips[i].size());
    }
  }
  Build f, values;
  f.text("II").le16(42).le32(8).le16(unsigned(entries.size()));
  for (const Entry& e : entries) {
    f.le16(e.tag).le16(e.type).le32(std::uint32_t(e.values.size()));
    Build v;
    for (std::uint32_t x : e.values) e.type == 3 ? v.le16(x) : v.le32(x);
    if (v.b.size() <= 4) {
      f.bytes(v.zeros(4 - v.b.size()).b);
    } else {
      f.le32(after + std::uint32_t(values.b.size()));
      values.bytes(v.b);
    }
  }
  f.le32(0).bytes(values.b);
  for (const Bytes& s : p.strips) f.bytes(s);
  return f.b;
}

// Stored pixels a..f of a 3 x 2 page, row by row, as cells 0..5.
constexpr int kCells = 6;

// Each kind of page with six cell values (bilevel: a pattern that no flip or turn repeats).
Page page_of_kind(const std::string& kind) {
  Page p;
  p.width = 3;
  p.height = 2;
  if (kind == "rgb") {
    p.photometric = 2;
    p.samples = 3;
    Bytes s;
    for (int c = 0; c < kCells; c++)
      s.insert(s.end(), {(unsigned char)(c * 40), (unsigned char)(250 - c * 30), (unsigned char)(c * 7 + 1)});
    p.strips = {s};
  } else if (kind == "cmyk") {
    p.photometric = 5;
    p.samples = 4;
    Bytes s;
    for (int c = 0; c < kCells; c++)
      s.insert(s.end(), {(unsigned char)(c * 40), (unsigned char)(250 - c * 30), (unsigned char)(c * 7 + 1), 0});
    p.strips = {s};
  } else if (kind == "grey") {
    p.strips = {{10, 50, 90, 130, 170, 210}};
  } else if (kind == "palette") {
    p.photometric = 3;
    p.bits = 4;
    p.colour_map.assign(3 * 16, 0);
    for (int i = 0; i < 16; i++) {
      p.colour_map[size_t(i)] = unsigned(i * 4000);
      p.colour_map[size_t(16 + i)] = unsigned(65535 - i * 3000);
      p.colour_map[size_t(32 + i)] = unsigned((i * 7919) % 65536);
    }
    p.strips = {{0x01, 0x20, 0x34, 0x50}};  // rows of 4-bit indices 0 1 2 / 3 4 5, padded to bytes
  } else {
    p.bits = 1;
    p.strips = {{0xC0, 0x80}};  // 1 1 0 / 1 0 0
  }
  return p;
}

// Where each cell of the stored page shows, row by row from the top, for Orientation 1..8
// (row 0 of the file at the top, at the right, at the bottom or at the left).
const char* const kShown[9] = {
    nullptr,
    "abc/def",     // 1: top left
    "cba/fed",     // 2: mirrored
    "fed/cba",     // 3: turned half round
    "def/abc",     // 4: upside down
    "ad/be/cf",    // 5: transposed
    "da/eb/fc",    // 6: turned a quarter clockwise
    "fc/eb/da",    // 7: transposed the other way
    "cf/be/ad",    // 8: turned a quarter anticlockwise
};

// The bytes of pixel (x, y from the top) of an image read.
std::vector<int> pixel(const ReadImage& r, int x, int y) {
  std::vector<int> v;
  for (int c = 0; c < r.channels(); c++) v.push_back(r.at(x, y, c));
  return v;
}

TEST(TiffPages, EveryOrientationOnEveryKindOfPage) {
  ScratchDir dir;
  // CMYK pages take the library's colour conversion, the others are read from their samples.
  for (const char* kind : {"rgb", "cmyk", "grey", "palette", "bilevel"}) {
    Page p = page_of_kind(kind);
    const std::string path = dir.file(std::string(kind) + ".tif");
    write_bytes(path, tiff_file(p));
    const ReadImage upright = read_image(path);
    ASSERT_EQ(upright.error, IMG_ERR_NONE) << kind;
    ASSERT_EQ(upright.width, 3) << kind;
    std::vector<std::vector<int>> cell;
    for (int c = 0; c < kCells; c++) cell.push_back(pixel(upright, c % 3, c / 3));
    if (std::string(kind) == "grey") {
      EXPECT_EQ(cell, (std::vector<std::vector<int>>{{10}, {50}, {90}, {130}, {170}, {210}}));
    } else if (std::string(kind) == "bilevel") {
      EXPECT_EQ(cell, (std::vector<std::vector<int>>{{1}, {1}, {0}, {1}, {0}, {0}}));
    }

    for (unsigned o = 1; o <= 8; o++) {
      p.orientation = o;
      write_bytes(path, tiff_file(p));
      const ReadImage r = read_image(path);
      const std::string what = std::string(kind) + " orientation " + std::to_string(o);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << what;
      EXPECT_EQ(r.mode, upright.mode) << what;
      const std::string shown = kShown[o];
      const int rows = int(std::count(shown.begin(), shown.end(), '/')) + 1;
      const int columns = int(shown.find('/'));
      ASSERT_EQ(r.width, columns) << what;
      ASSERT_EQ(r.height, rows) << what;
      for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
          EXPECT_EQ(pixel(r, x, y), cell[size_t(shown[size_t(y * (columns + 1) + x)] - 'a')])
              << what << " at " << x << ", " << y;
    }
  }
}

// Colour with alpha comes back as stored, alpha dropped, whether the alpha is associated
// (the colour already multiplied) or not, and in every sample layout.
TEST(TiffPages, ColourWithAlphaReadsAsStored) {
  ScratchDir dir;
  // Two pixels: (200, 100, 50) at alpha 128, (10, 20, 30) fully transparent.
  const unsigned rgba[2][4] = {{200, 100, 50, 128}, {10, 20, 30, 0}};
  const struct {
    const char* what;
    unsigned extra;
    unsigned bits;
    bool planar;
  } cases[] = {
      {"unassociated, 8 bits", 2, 8, false},
      {"unassociated, 8 bits, one strip per sample", 2, 8, true},
      {"unassociated, 16 bits", 2, 16, false},
      {"associated, 8 bits", 1, 8, false},
  };
  for (const auto& c : cases) {
    Page p;
    p.width = 2;
    p.height = 1;
    p.photometric = 2;
    p.samples = 4;
    p.bits = c.bits;
    p.extra = c.extra;
    p.planar = c.planar;
    Build contiguous;
    std::vector<Build> planes(4);
    for (const auto& px : rgba)
      for (int s = 0; s < 4; s++) {
        Build& to = c.planar ? planes[size_t(s)] : contiguous;
        c.bits == 16 ? to.le16(px[s] * 257) : to.u8(px[s]);
      }
    if (c.planar) {
      for (const Build& b : planes) p.strips.push_back(b.b);
    } else {
      p.strips = {contiguous.b};
    }
    const std::string path = dir.file("alpha.tif");
    write_bytes(path, tiff_file(p));
    const ReadImage r = read_image(path);
    ASSERT_EQ(r.error, IMG_ERR_NONE) << c.what;
    EXPECT_EQ(r.mode, IMG_RGB | IMG_ALPHA) << c.what;
    EXPECT_EQ(pixel(r, 0, 0), (std::vector<int>{200, 100, 50})) << c.what;
    EXPECT_EQ(pixel(r, 1, 0), (std::vector<int>{10, 20, 30})) << c.what;
  }
}

}  // namespace
