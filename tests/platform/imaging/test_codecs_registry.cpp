// The own codecs behind the public file operations: frames written and read back with
// the layer's row order and kinds, every format found by its content, and the refusals
// the program relies on.
#include <gtest/gtest.h>

#include "codec_fixture.h"

namespace {

using namespace imaging_test;

// Writes synthetic frames by format name and path, then reads them back with no format given, so
// choosing a writer and recognising a file are both exercised. One table of format and file names
// drives the looping tests, which compare error, mode and pixels with the source pattern. LED and
// KRN stay out of that table because LED drops two colour components and KRN takes neither kind of
// frame.
struct Format {
  const char* name;
  const char* file;
};

const Format kFormats[] = {{"BMP", "f.bmp"}, {"RAS", "f.ras"}, {"SGI", "f.rgb"}, {"PCX", "f.pcx"},
                           {"TGA", "f.tga"}, {"PNM", "f.pnm"}, {"ICO", "f.ico"}};

TEST(CodecFiles, ColourAndProcessedFramesRoundTripThroughTheLayer) {
  ScratchDir dir;
  // Both sides are odd: a row is 69 bytes in colour and 23 in grey, so a format that pads rows to
  // an even length must drop the padding again on reading.
  const int w = 23, h = 11;
  const std::vector<unsigned char> colour = rgb_pattern(w, h), grey = gray_pattern(w, h);
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(f.file);
    ASSERT_EQ(write_image(path, f.name, w, h, IMG_RGB | IMG_PACKED, colour), IMG_ERR_NONE);
    ReadImage r = read_image(path);
    ASSERT_EQ(r.error, IMG_ERR_NONE);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    // The write passes IMG_PACKED as well, but the mode read back must equal IMG_RGB alone.
    EXPECT_EQ(r.mode, IMG_RGB);
    EXPECT_EQ(r.type, IMG_BYTE);
    EXPECT_EQ(r.pixels, colour);

    // The path still holds the colour file, so this write must replace it completely.
    ASSERT_EQ(write_image(path, f.name, w, h, IMG_GRAY, grey), IMG_ERR_NONE);
    r = read_image(path);
    ASSERT_EQ(r.error, IMG_ERR_NONE);
    EXPECT_EQ(r.mode, IMG_GRAY);
    EXPECT_EQ(r.pixels, grey);
    ASSERT_EQ(r.palette.size(), 256u);
    // Entry 200 is 0xC8 in all three components; the size is asserted first so that this index
    // exists.
    EXPECT_EQ(r.palette[200], 0xC8C8C8u);
  }
}

TEST(CodecFiles, LedSnapshotsReadBackAsGrey) {
  ScratchDir dir;
  const std::vector<unsigned char> colour = rgb_pattern(4, 3);
  ASSERT_EQ(write_image(dir.file("c.led"), "LED", 4, 3, IMG_RGB | IMG_PACKED, colour), IMG_ERR_NONE);
  const ReadImage r = read_image(dir.file("c.led"));
  ASSERT_EQ(r.error, IMG_ERR_NONE);
  EXPECT_EQ(r.mode, IMG_GRAY);
  // Pixel i is compared with the first sample of its triple, so pixel 5 must equal colour[15].
  for (int i = 0; i < 12; i++) EXPECT_EQ(r.pixels[i], colour[i * 3]) << i;
}

TEST(CodecFiles, EveryFormatIsFoundByItsContentWhateverTheName) {
  ScratchDir dir;
  const std::vector<unsigned char> grey = gray_pattern(5, 4);
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    // All formats share one name whose extension belongs to none of them.
    const std::string path = dir.file("no-extension.bin");
    ASSERT_EQ(write_image(path, f.name, 5, 4, IMG_GRAY, grey), IMG_ERR_NONE);
    EXPECT_EQ(format_of(path), f.name);
    EXPECT_EQ(read_image(path).pixels, grey);
  }
  ASSERT_EQ(write_image(dir.file("x.bin"), "LED", 5, 4, IMG_GRAY, grey), IMG_ERR_NONE);
  EXPECT_EQ(format_of(dir.file("x.bin")), "LED");
}

TEST(CodecFiles, KrnRefusesBothFrameKindsAndKeepsNineBytes) {
  ScratchDir dir;
  const std::string path = dir.file("k.krn");
  // The refusal comes after the file was created, which is why the signature is found below.
  EXPECT_EQ(write_image(path, "KRN", 4, 3, IMG_RGB | IMG_PACKED, rgb_pattern(4, 3)), IMG_ERR_DATA);
  EXPECT_EQ(write_image(path, "KRN", 4, 3, IMG_GRAY, gray_pattern(4, 3)), IMG_ERR_DATA);
  const codec_test::Bytes bytes = codec_test::read_bytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "IMKERNEL\n");
}

TEST(CodecFiles, IconsRefuseSidesOf256OrMore) {
  ScratchDir dir;
  struct Case {
    int width, height, error;
  };
  // An icon directory entry has one byte for each side, so 255 is the largest that fits. In 320 x
  // 240 the width alone is enough for a refusal.
  const Case cases[] = {{256, 16, IMG_ERR_DATA}, {16, 256, IMG_ERR_DATA}, {320, 240, IMG_ERR_DATA},
                        {255, 255, IMG_ERR_NONE}, {1, 1, IMG_ERR_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    for (bool colour : {true, false}) {
      const std::string path = dir.file("i.ico");
      const int err = colour ? write_image(path, "ICO", c.width, c.height, IMG_RGB | IMG_PACKED,
                                           rgb_pattern(c.width, c.height))
                             : write_image(path, "ICO", c.width, c.height, IMG_GRAY,
                                           gray_pattern(c.width, c.height));
      EXPECT_EQ(err, c.error);
      if (c.error == IMG_ERR_NONE) {
        const ReadImage r = read_image(path);
        EXPECT_EQ(r.error, IMG_ERR_NONE);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.pixels, colour ? rgb_pattern(c.width, c.height) : gray_pattern(c.width, c.height));
      }
    }
  }
}

}  // namespace
