// Variants that our writers never make, read from small hand-made files, and the
// multi-image cases of PNM and ICO.
#include <gtest/gtest.h>

#include "codec_fixture.h"
#include "tools/codec_samples.h"

namespace {

using namespace codec_test;
using namespace codec_samples;

TEST(CodecVariants, HandMadeFilesReadWithTheirPixels) {
  ScratchDir dir;
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    write_bytes(dir.file("sample"), s.file);
    const Decoded d = read_picture(*s.format, dir.file("sample"));
    ASSERT_EQ(d.error, IMG_ERR_NONE);
    EXPECT_EQ(d.info.width, s.width);
    EXPECT_EQ(d.info.height, s.height);
    EXPECT_EQ(d.info.color_space, s.color_space);
    EXPECT_EQ(d.rgb, s.rgb);
  }
}

TEST(CodecVariants, SgiAlphaAndTargaAttributesAreReported) {
  ScratchDir dir;
  for (const Sample& s : samples()) {
    if (s.name != "grey alpha sgi") continue;
    write_bytes(dir.file("a.sgi"), s.file);
    EXPECT_TRUE(read_picture(g_format_sgi, dir.file("a.sgi")).info.alpha);
  }
  Build tga;
  tga.u8(0).u8(0).u8(2).zeros(9).le16(1).le16(1).u8(32).u8(8).u8(1).u8(2).u8(3).u8(128);
  write_bytes(dir.file("a.tga"), tga.b);
  const Decoded d = read_picture(g_format_tga, dir.file("a.tga"));
  ASSERT_EQ(d.error, IMG_ERR_NONE);
  EXPECT_TRUE(d.info.alpha);
  EXPECT_EQ(d.rgb, (Bytes{3, 2, 1}));
}

TEST(CodecVariants, ConcatenatedPnmImagesAndATruncatedLastOne) {
  ScratchDir dir;
  Build f;
  f.text("P5 2 1 255\n").u8(10).u8(20).text("\n\nP3\n1 1\n255\n1 2 3\n").text("P6 4 4 255\n").u8(1);
  write_bytes(dir.file("m.pnm"), f.b);
  int error = -1;
  auto reader = g_format_pnm.open(dir.file("m.pnm").c_str(), &error);
  ASSERT_NE(reader, nullptr);
  // The cut-off third image is not counted: every index below the count reads.
  ASSERT_EQ(reader->image_count(), 2);
  EXPECT_EQ(decode_image(*reader, 1).rgb, (Bytes{1, 2, 3}));
  EXPECT_EQ(decode_image(*reader, 0).grey, (Bytes{10, 20}));
  EXPECT_NE(decode_image(*reader, 2).error, IMG_ERR_NONE);
}

TEST(CodecVariants, IconEntriesMayBePngOrBitmap) {
  ScratchDir dir;
  // Our own single-entry icon gives a bitmap entry, the PNG codec a PNG entry.
  const Picture p = pattern(6, 4, true), q = pattern(5, 3, true);
  ASSERT_EQ(write_picture(g_format_ico, dir.file("one.ico"), p), IMG_ERR_NONE);
  ASSERT_EQ(write_picture(g_format_png, dir.file("q.png"), q), IMG_ERR_NONE);
  const Bytes one = read_bytes(dir.file("one.ico"));
  const Bytes bitmap(one.begin() + 22, one.end());
  const Bytes png = read_bytes(dir.file("q.png"));
  const Bytes broken(png.begin(), png.begin() + 30);  // signature and a cut header
  const Bytes* entries[] = {&png, &bitmap, &broken};
  Build f;
  f.le16(0).le16(1).le16(3);
  std::uint32_t at = 6 + 16 * 3;
  for (const Bytes* e : entries) {
    f.zeros(4).le16(1).le16(32).le32(std::uint32_t(e->size())).le32(at);
    at += std::uint32_t(e->size());
  }
  for (const Bytes* e : entries) f.bytes(*e);
  write_bytes(dir.file("three.ico"), f.b);

  int error = -1;
  auto reader = g_format_ico.open(dir.file("three.ico").c_str(), &error);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->image_count(), 3);
  // Out of order, and back to the PNG after the bitmap.
  for (int index : {1, 0, 2, 0}) {
    SCOPED_TRACE(index);
    const Decoded d = decode_image(*reader, index);
    if (index == 2) {
      EXPECT_NE(d.error, IMG_ERR_NONE);
      continue;
    }
    ASSERT_EQ(d.error, IMG_ERR_NONE);
    EXPECT_EQ(d.rgb, index == 0 ? q.pixels : p.pixels);
  }
}

}  // namespace
