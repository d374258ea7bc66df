// Files made by ImageMagick read with the right size, kind and pixels, and ImageMagick
// reads every file these codecs write. ImageMagick's own decoding of each file is the
// reference for its pixels; it keeps Targa rows in file order and only notes their
// orientation, so every decoding is asked for with that orientation applied.
#include <gtest/gtest.h>

#include "codec_fixture.h"

namespace {

using namespace codec_test;

using imaging_test::run;

// The source pictures, written as plain PPM bytes so that no codec under test makes them.
void write_ppm(const std::string& path, const Picture& p) {
  // The maximum value of 255 means one byte per sample, so the pixels follow the header unchanged.
  // A 13 x 7 colour picture gets the 12 bytes "P6\n13 7\n255\n" and then 13 * 7 * 3 = 273 pixel
  // bytes.
  const std::string head = std::string(p.rgb ? "P6\n" : "P5\n") + std::to_string(p.width) + " " +
                           std::to_string(p.height) + "\n255\n";
  Bytes bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), p.pixels.begin(), p.pixels.end());
  write_bytes(path, bytes);
}

// Forty colours: more than 4-bit palettes hold, so "Palette" gives 8-bit files.
Picture many_colours(int width, int height) {
  Picture p{width, height, true, {}};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // At 21 x 9 the index peaks at 20 / 2 + 8 * 3 = 34, so 35 colours occur, still above the 16
      // that four bits can number.
      const int c = (x / 2 + y * 3) % 40;
      // Red alone tells the colours apart: c * 6 stays at or below 234, so it never wraps. Only
      // blue wraps, as with c = 7, where 259 becomes 3.
      p.pixels.push_back(static_cast<unsigned char>(c * 6));
      p.pixels.push_back(static_cast<unsigned char>(255 - c * 5));
      p.pixels.push_back(static_cast<unsigned char>((c * 37) % 256));
    }
  return p;
}

// Each test gets its own scratch folder with freshly written source pictures, so files left by one
// test can't reach another.
class ImageMagick : public ::testing::Test {
 protected:
  void SetUp() override {
    imaging_test::require_tool("convert");
    // A fatal assertion inside require_tool returns only from that helper, so SetUp has to look
    // for the failure itself. GoogleTest then skips the test body.
    if (HasFatalFailure()) return;
    // An odd width makes row padding matter: 13 pixels of 24 bits take 39 bytes, which BMP pads to
    // 40.
    write_ppm(dir_.file("few.ppm"), pattern(13, 7, true));
    write_ppm(dir_.file("many.ppm"), many_colours(21, 9));
    // The last column adds 7 to its level, which gives 12 grey levels in all, few enough for a
    // 4-bit palette.
    write_ppm(dir_.file("grey.pgm"), pattern(13, 7, false));
  }
  // ImageMagick's packed R, G, B of image index of path.
  Bytes reference(const std::string& path, int index = 0) {
    const std::string out = dir_.file("reference.rgb");
    // The output name is shared by all calls. Without this, a failed convert would leave the
    // previous picture to be compared as if it were the new one.
    std::remove(out.c_str());
    // Dropping alpha keeps the output at three bytes per pixel, the layout of Decoded::rgb. The
    // quotes keep the shell from treating the [index] suffix as a file pattern.
    EXPECT_TRUE(run("convert '" + path + "[" + std::to_string(index) + "]' -auto-orient -alpha off -depth 8 rgb:" + out));
    return read_bytes(out);
  }
  ScratchDir dir_;
};

struct Made {
  const char* source;     // few.ppm, many.ppm or grey.pgm
  // Pasted into the command unquoted, so the shell splits it into words; parentheses therefore
  // need their backslashes.
  const char* options;    // convert options before the output
  const char* output;     // with its coder prefix
  const FormatDescriptor* format;
  // Checked for the first image only.
  int color_space;        // as our reader reports it
  const char* compression;
  int images;
};

const Made kMade[] = {
    {"few.ppm", "", "BMP3:b24.bmp", &g_format_bmp, IMG_RGB, "NONE", 1},
    {"few.ppm", "", "b24v5.bmp", &g_format_bmp, IMG_RGB, "NONE", 1},
    {"many.ppm", "-type Palette -compress None", "BMP3:b8.bmp", &g_format_bmp, IMG_MAP, "NONE", 1},
    {"few.ppm", "-type Palette", "BMP3:b4.bmp", &g_format_bmp, IMG_MAP, "NONE", 1},
    {"many.ppm", "-type Palette -compress RLE", "BMP3:rle8.bmp", &g_format_bmp, IMG_MAP, "RLE8", 1},
    {"few.ppm", "-monochrome", "BMP3:b1.bmp", &g_format_bmp, IMG_MAP, "NONE", 1},
    {"few.ppm", "-alpha set", "b32.bmp", &g_format_bmp, IMG_RGB, "NONE", 1},
    {"grey.pgm", "-type Palette -compress None", "BMP3:g4.bmp", &g_format_bmp, IMG_MAP, "NONE", 1},
    {"few.ppm", "-compress None", "t.tga", &g_format_tga, IMG_RGB, "NONE", 1},
    {"few.ppm", "-compress RLE", "rle.tga", &g_format_tga, IMG_RGB, "RLE", 1},
    {"many.ppm", "-type Palette", "map.tga", &g_format_tga, IMG_MAP, "NONE", 1},
    {"many.ppm", "-type Palette -compress RLE", "maprle.tga", &g_format_tga, IMG_MAP, "RLE", 1},
    {"grey.pgm", "", "grey.tga", &g_format_tga, IMG_GRAY, "NONE", 1},
    {"few.ppm", "-alpha set", "a32.tga", &g_format_tga, IMG_RGB, "NONE", 1},
    {"few.ppm", "", "p24.pcx", &g_format_pcx, IMG_RGB, "RLE", 1},
    {"many.ppm", "-type Palette", "p8.pcx", &g_format_pcx, IMG_MAP, "RLE", 1},
    {"few.ppm", "-compress RLE", "s.sgi", &g_format_sgi, IMG_RGB, "RLE", 1},
    {"few.ppm", "-compress None", "plain.sgi", &g_format_sgi, IMG_RGB, "NONE", 1},
    {"grey.pgm", "-compress RLE", "g.sgi", &g_format_sgi, IMG_GRAY, "RLE", 1},
    {"few.ppm", "-alpha set -compress RLE", "a.sgi", &g_format_sgi, IMG_RGB, "RLE", 1},
    {"few.ppm", "", "r24.ras", &g_format_ras, IMG_RGB, "NONE", 1},
    {"many.ppm", "-type Palette", "r8.ras", &g_format_ras, IMG_MAP, "NONE", 1},
    {"few.ppm", "", "p6.ppm", &g_format_pnm, IMG_RGB, "NONE", 1},
    {"grey.pgm", "", "p5.pgm", &g_format_pnm, IMG_GRAY, "NONE", 1},
    {"few.ppm", "-compress None", "p3.ppm", &g_format_pnm, IMG_RGB, "NONE", 1},
    {"grey.pgm", "-compress None", "p2.pgm", &g_format_pnm, IMG_GRAY, "NONE", 1},
    {"few.ppm", "-monochrome", "p4.pbm", &g_format_pnm, IMG_BINARY, "NONE", 1},
    {"few.ppm", "-monochrome -compress None", "p1.pbm", &g_format_pnm, IMG_BINARY, "NONE", 1},
    {"many.ppm", "-depth 16", "p6w.ppm", &g_format_pnm, IMG_RGB, "NONE", 1},
    {"few.ppm", "", "i.ico", &g_format_ico, IMG_RGB, "NONE", 1},
    {"many.ppm", "\\( +clone -resize 8x5! \\) \\( +clone -resize 3x3! \\)", "multi.ico", &g_format_ico,
     IMG_RGB, "NONE", 3},
};

TEST_F(ImageMagick, FilesItMakesReadWithTheirSizeKindAndPixels) {
  for (const Made& m : kMade) {
    SCOPED_TRACE(m.output);
    const std::string output = m.output;
    // With no prefix, find gives npos, and npos + 1 wraps to 0, so the whole string is the file
    // name. "BMP3:b24.bmp" gives b24.bmp here and the coder "BMP3:" below.
    const std::string file = dir_.file(output.substr(output.find(':') + 1));
    const std::string coder = output.find(':') == std::string::npos ? "" : output.substr(0, output.find(':') + 1);
    ASSERT_TRUE(run("convert " + dir_.file(m.source) + " " + m.options + " " + coder + file));
    int error = -1;
    auto reader = m.format->open(file.c_str(), &error);
    ASSERT_NE(reader, nullptr) << "error " << error;
    EXPECT_EQ(reader->compression(), m.compression);
    ASSERT_EQ(reader->image_count(), m.images);
    for (int index = 0; index < m.images; index++) {
      const Decoded d = decode_image(*reader, index);
      ASSERT_EQ(d.error, IMG_ERR_NONE);
      const Bytes expected = reference(file, index);
      ASSERT_EQ(expected.size(), std::size_t(d.info.width) * d.info.height * 3);
      // Only the first image keeps the source's size; the other two in multi.ico are 8 x 5 and 3 x
      // 3.
      if (index == 0) {
        const bool few = std::string(m.source) != "many.ppm";
        EXPECT_EQ(d.info.width, few ? 13 : 21);
        EXPECT_EQ(d.info.height, few ? 7 : 9);
        EXPECT_EQ(d.info.color_space, m.color_space);
      }
      // Comparing resolved colours lets palettes differ in order as long as each pixel comes out
      // the same.
      EXPECT_EQ(d.rgb, expected);
    }
  }
}

TEST_F(ImageMagick, IconsOf256PixelsHoldPng) {
  const std::string file = dir_.file("big.ico");
  ASSERT_TRUE(run("convert " + dir_.file("many.ppm") + " -resize 256x256! " + file));
  const Bytes bytes = read_bytes(file);
  // The 6-byte icon header and one 16-byte entry put the image data at byte 22, and the 8-byte PNG
  // signature ends at byte 30.
  ASSERT_GT(bytes.size(), 30u);
  ASSERT_EQ(bytes[22 + 1], 'P');  // the entry is a PNG
  const Decoded d = read_picture(g_format_ico, file);
  ASSERT_EQ(d.error, IMG_ERR_NONE);
  // An icon entry has one byte for each side and stores 256 as 0.
  EXPECT_EQ(d.info.width, 256);
  EXPECT_EQ(d.info.height, 256);
  EXPECT_EQ(d.rgb, reference(file));
}

TEST_F(ImageMagick, SixteenBitSamplesAreReducedToBytes) {
  const std::string file = dir_.file("wide.pgm");
  ASSERT_TRUE(run("convert " + dir_.file("grey.pgm") + " -depth 16 " + file));
  const Decoded d = read_picture(g_format_pnm, file);
  ASSERT_EQ(d.error, IMG_ERR_NONE);
  // The info keeps the file's sample type, although read_pixels delivers one byte per sample.
  EXPECT_EQ(d.info.data_type, IMG_USHORT);
  // SetUp wrote this same pattern to grey.pgm. Widening scales a level by 257, so 40 becomes 10280
  // and must come back as 40.
  EXPECT_EQ(d.pixels, pattern(13, 7, false).pixels);
}

struct Written {
  const FormatDescriptor* format;
  const char* file;
};

// convert picks its decoder with the help of the extension, so each name has to suit its format.
const Written kWritten[] = {{&g_format_bmp, "w.bmp"}, {&g_format_ras, "w.ras"}, {&g_format_sgi, "w.sgi"},
                            {&g_format_pcx, "w.pcx"}, {&g_format_tga, "w.tga"}, {&g_format_pnm, "w.pnm"},
                            {&g_format_ico, "w.ico"}};

TEST_F(ImageMagick, ReadsEveryFileWeWrite) {
  for (const Written& w : kWritten) {
    for (bool rgb : {true, false}) {
      SCOPED_TRACE(std::string(w.file) + (rgb ? " rgb" : " grey"));
      const Picture p = pattern(13, 7, rgb);
      // Both passes use one name; create_codec_writer truncates the file, so nothing of the colour
      // version remains under the grey one.
      const std::string file = dir_.file(w.file);
      ASSERT_EQ(write_picture(*w.format, file, p), IMG_ERR_NONE);
      const std::string out = dir_.file("back.raw");
      std::remove(out.c_str());
      // The raw output matches the layout of p.pixels: 273 bytes as rgb, 91 as gray.
      ASSERT_TRUE(run("convert " + file + " -auto-orient -depth 8 " + (rgb ? "rgb:" : "gray:") + out));
      EXPECT_EQ(read_bytes(out), p.pixels);
    }
  }
}

}  // namespace
