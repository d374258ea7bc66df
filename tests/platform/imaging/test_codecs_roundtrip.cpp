// Every writable codec reads back what it wrote, for the colour and the processed frame.
#include <gtest/gtest.h>

#include "codec_fixture.h"

namespace {

using namespace codec_test;

// Exercises the codecs directly through their FormatDescriptor objects, without finding them by
// name or content. A writer takes write_info, then write_pixels, then finish, while check asks
// about a frame kind beforehand; a reader is opened from the descriptor and decoded by image
// index. write_picture and read_picture cover whole files, and tests that look at a single step
// hold the writer or reader themselves.
struct Case {
  const FormatDescriptor* format;
  const char* file;
};

const Case kCases[] = {{&g_format_bmp, "a.bmp"}, {&g_format_ras, "a.ras"}, {&g_format_sgi, "a.sgi"},
                       {&g_format_pcx, "a.pcx"}, {&g_format_tga, "a.tga"}, {&g_format_pnm, "a.pnm"},
                       {&g_format_ico, "a.ico"}};

struct Size {
  int width, height;
};
// Odd widths test row padding, 1 x 1 the smallest image, 130 wide runs longer than one RLE packet.
const Size kSizes[] = {{5, 3}, {1, 1}, {130, 2}, {7, 9}};

TEST(CodecRoundTrip, ColourAndGreyFramesComeBackUnchanged) {
  ScratchDir dir;
  for (const Case& c : kCases) {
    for (const Size& s : kSizes) {
      for (bool rgb : {true, false}) {
        // The trace names format, kind and size, because a failed ASSERT ends the whole test and
        // leaves the remaining combinations untried.
        SCOPED_TRACE(std::string(c.format->name) + (rgb ? " rgb " : " grey ") + std::to_string(s.width) + "x" +
                     std::to_string(s.height));
        const Picture p = pattern(s.width, s.height, rgb);
        const std::string path = dir.file(c.file);
        ASSERT_EQ(write_picture(*c.format, path, p), IMG_ERR_NONE);
        const Decoded d = read_picture(*c.format, path);
        ASSERT_EQ(d.error, IMG_ERR_NONE);
        EXPECT_EQ(d.info.width, s.width);
        EXPECT_EQ(d.info.height, s.height);
        EXPECT_EQ(d.info.data_type, IMG_BYTE);
        EXPECT_FALSE(d.info.alpha);
        if (rgb) {
          EXPECT_EQ(d.info.color_space, IMG_RGB);
          EXPECT_EQ(d.rgb, p.pixels);
        } else {
          // Formats without a grey kind store a grey palette; the registry reports it as Gray.
          EXPECT_TRUE(d.info.color_space == IMG_GRAY || d.info.color_space == IMG_MAP);
          EXPECT_EQ(d.grey, p.pixels);
          // The second and third samples of each triple must equal the grey value, so a stored
          // palette with tinted entries fails even where d.grey matches.
          for (std::size_t i = 0; i < d.grey.size(); i++) {
            ASSERT_EQ(d.rgb[i * 3 + 1], d.grey[i]);
            ASSERT_EQ(d.rgb[i * 3 + 2], d.grey[i]);
          }
        }
      }
    }
  }
}

TEST(CodecRoundTrip, LedKeepsTheRedComponentWithTheGreyRamp) {
  ScratchDir dir;
  const Picture p = pattern(5, 3, true);
  ASSERT_EQ(write_picture(g_format_led, dir.file("a.led"), p), IMG_ERR_NONE);
  const Decoded d = read_picture(g_format_led, dir.file("a.led"));
  ASSERT_EQ(d.error, IMG_ERR_NONE);
  EXPECT_EQ(d.info.color_space, IMG_MAP);
  ASSERT_EQ(d.info.palette_count, 256);
  // Entry 10, for example, must be 0x0A0A0A. With this ramp a palette index equals its grey level,
  // which lets the raw pixels be compared with the red samples below.
  for (std::uint32_t i = 0; i < 256; i++) ASSERT_EQ(d.info.palette[i], i << 16 | i << 8 | i);
  Bytes red;
  // The step of 3 takes the first sample of each pixel: 45 samples of the 5 x 3 frame give 15
  // bytes.
  for (std::size_t i = 0; i < p.pixels.size(); i += 3) red.push_back(p.pixels[i]);
  EXPECT_EQ(d.pixels, red);

  const Picture g = pattern(4, 2, false);
  ASSERT_EQ(write_picture(g_format_led, dir.file("g.led"), g), IMG_ERR_NONE);
  EXPECT_EQ(read_picture(g_format_led, dir.file("g.led")).pixels, g.pixels);
}

TEST(CodecRoundTrip, WritersRefuseWhatTheyCannotStore) {
  ScratchDir dir;
  const FormatDescriptor* all[] = {&g_format_bmp, &g_format_ras, &g_format_sgi, &g_format_pcx, &g_format_tga,
                                   &g_format_pnm, &g_format_ico, &g_format_led};
  struct Kind {
    int color_space;
    bool alpha;
    int data_type;
  };
  // IMG_MAP is refused on writing even though a reader may report it, as LED does: callers hand
  // over grey or RGB, and a palette is the codec's own way of storing grey.
  const Kind refused[] = {{IMG_CMYK, false, IMG_BYTE}, {IMG_RGB, true, IMG_BYTE}, {IMG_GRAY, false, IMG_FLOAT},
                          {IMG_RGB, false, IMG_USHORT}, {IMG_MAP, false, IMG_BYTE}};
  for (const FormatDescriptor* f : all) {
    SCOPED_TRACE(f->name);
    int error = -1;
    auto writer = create_codec_writer(*f, dir.file("x"), &error);
    ASSERT_NE(writer, nullptr);
    for (const Kind& k : refused) EXPECT_EQ(writer->check(8, 8, k.color_space, k.alpha, k.data_type), IMG_ERR_DATA);
    EXPECT_EQ(writer->check(0, 8, IMG_GRAY, false, IMG_BYTE), IMG_ERR_DATA);
    // The same writer has just refused six queries, so a refusal by check must not stick to it.
    EXPECT_EQ(writer->check(8, 8, IMG_GRAY, false, IMG_BYTE), IMG_ERR_NONE);
    EXPECT_EQ(writer->check(8, 8, IMG_RGB, false, IMG_BYTE), IMG_ERR_NONE);
    // Pixels before any header have nowhere to go.
    const unsigned char pixel[3] = {};
    // The accepted checks above do not open an image; that takes write_info. The test asks for a
    // failure without fixing its code.
    EXPECT_NE(writer->write_pixels(pixel), IMG_ERR_NONE);
  }
}

TEST(CodecRoundTrip, SingleImageFormatsRefuseASecondHeader) {
  ScratchDir dir;
  // PNM is left out because a further header is valid there, as the next test shows.
  const FormatDescriptor* single[] = {&g_format_bmp, &g_format_ras, &g_format_sgi, &g_format_pcx,
                                      &g_format_tga, &g_format_ico, &g_format_led};
  for (const FormatDescriptor* f : single) {
    SCOPED_TRACE(f->name);
    int error = -1;
    auto writer = create_codec_writer(*f, dir.file("one"), &error);
    ASSERT_NE(writer, nullptr);
    const Picture p = pattern(3, 2, false);
    const FormatImageInfo info = info_of(p);
    ASSERT_EQ(writer->write_info(info), IMG_ERR_NONE);
    ASSERT_EQ(writer->write_pixels(p.pixels.data()), IMG_ERR_NONE);
    // The refusal must hold even though the first image is already complete.
    EXPECT_EQ(writer->write_info(info), IMG_ERR_DATA);
    // finish must succeed despite the refused header and put everything into the file by itself:
    // the writer still exists when the file is read back below, so no data may wait for its
    // destructor.
    EXPECT_EQ(writer->finish(), IMG_ERR_NONE);
    // The first image is intact.
    EXPECT_EQ(read_picture(*f, dir.file("one")).grey, p.pixels);
  }
}

TEST(CodecRoundTrip, PnmHeadersEachBeginANewImage) {
  ScratchDir dir;
  const std::string path = dir.file("multi.pnm");
  int error = -1;
  auto writer = create_codec_writer(g_format_pnm, path, &error);
  ASSERT_NE(writer, nullptr);
  // The frames differ in size and kind, so a reader that mixes up their offsets or keeps state
  // from another image is noticed.
  const Picture frames[] = {pattern(4, 3, true), pattern(2, 5, false), pattern(6, 1, true)};
  for (const Picture& p : frames) {
    const FormatImageInfo info = info_of(p);
    ASSERT_EQ(writer->write_info(info), IMG_ERR_NONE);
    ASSERT_EQ(writer->write_pixels(p.pixels.data()), IMG_ERR_NONE);
  }
  ASSERT_EQ(writer->finish(), IMG_ERR_NONE);

  auto reader = g_format_pnm.open(path.c_str(), &error);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->image_count(), 3);
  // Any index, in any order, any number of times.
  for (int index : {2, 0, 1, 2}) {
    // Going from index 2 back to 0 makes the reader return to earlier data, and the second visit
    // to 2 must give the same result as the first.
    const Decoded d = decode_image(*reader, index);
    ASSERT_EQ(d.error, IMG_ERR_NONE);
    EXPECT_EQ(d.info.width, frames[index].width);
    EXPECT_EQ(frames[index].rgb ? d.rgb : d.grey, frames[index].pixels);
  }
  FormatImageInfo info;
  // Valid indices are 0 to 2; these two calls try the first value beyond either end.
  EXPECT_NE(reader->read_info(3, &info), IMG_ERR_NONE);
  EXPECT_NE(reader->read_info(-1, &info), IMG_ERR_NONE);
}

TEST(CodecRoundTrip, AFullDiskIsAnErrorOfThePixelWrite) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format->name);
    int error = -1;
    // On Linux /dev/full can be opened, but writes to it fail as on a disk without space, so
    // creation succeeds for a codec that has not yet pushed out any data.
    auto writer = create_codec_writer(*c.format, "/dev/full", &error);
    ASSERT_NE(writer, nullptr);
    const Picture p = pattern(5, 3, true);
    const FormatImageInfo info = info_of(p);
    ASSERT_EQ(writer->write_info(info), IMG_ERR_NONE);
    // The frame has just 45 bytes of samples, which could sit in an output buffer. The error
    // appears here only if the writer pushes its data out before write_pixels returns, rather than
    // leaving that to finish.
    EXPECT_EQ(writer->write_pixels(p.pixels.data()), IMG_ERR_ACCESS);
  }
  // The text formats write at creation already.
  int error = -1;
  EXPECT_EQ(create_codec_writer(g_format_led, "/dev/full", &error), nullptr);
  // There is no writer to ask, so the reason has to come through the out parameter.
  EXPECT_EQ(error, IMG_ERR_ACCESS);
}

TEST(CodecRoundTrip, CreatingReplacesAnExistingFile) {
  ScratchDir dir;
  const std::string path = dir.file("old.tga");
  write_bytes(path, Bytes(5000, 0x55));
  ASSERT_EQ(write_picture(g_format_tga, path, pattern(2, 2, false)), IMG_ERR_NONE);
  // A Targa header takes 18 bytes and the 2 x 2 grey frame 4, so 22 in total shows that nothing of
  // the 5000 old bytes is left at the end.
  EXPECT_EQ(read_bytes(path).size(), 18u + 4u);
}

}  // namespace
