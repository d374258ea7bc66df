// The two text formats: the "LED" layout byte for byte, and "KRN" kernels, which the
// writer refuses for both frame kinds.
#include <gtest/gtest.h>

#include "codec_fixture.h"

namespace {

using namespace codec_test;

// Compares the files the two writers leave with literal text, and gives the readers hand-typed
// files, both valid and malformed. Files are compared as whole strings, so line ends and the
// absence of a final newline count. Reader cases go through a scratch file and read_picture. Their
// expected errors separate IMG_ERR_ACCESS, for text that ends early or holds an unusable value,
// from IMG_ERR_DATA, for a size or type word that is not accepted.
std::string text_of(const std::string& path) {
  const Bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

// Builds the palette text between the brackets, with entry 1 reading 1 = "1 1 1". The separator
// precedes each entry except the first, so no comma follows entry 255.
std::string grey_ramp_entries() {
  std::string s;
  for (int i = 0; i < 256; i++) {
    const std::string v = std::to_string(i);
    s += (i ? ",\n" : "") + v + " = \"" + v + " " + v + " " + v + "\"";
  }
  return s;
}

TEST(LedFormat, SnapshotOfATwoByOneFrameIsExact) {
  ScratchDir dir;
  const std::string path = dir.file("frame.led");
  int error = -1;
  auto writer = create_codec_writer(g_format_led, path, &error);
  ASSERT_NE(writer, nullptr);
  // The signature is there as soon as the file exists.
  EXPECT_EQ(text_of(path), "LEDImage = IMAGE");

  Picture p{2, 1, false, {10, 20}};
  const FormatImageInfo info = info_of(p);
  ASSERT_EQ(writer->write_info(info), IMG_ERR_NONE);
  ASSERT_EQ(writer->write_pixels(p.pixels.data()), IMG_ERR_NONE);
  ASSERT_EQ(writer->finish(), IMG_ERR_NONE);
  // The bracket continues the line begun by the signature. After the size, each row starts on a
  // new line and each pixel has a comma before it, including the first; nothing follows the
  // closing parenthesis.
  const std::string expected = "LEDImage = IMAGE[\n" + grey_ramp_entries() + "]\n(2, 1\n,10,20\n)";
  EXPECT_EQ(text_of(path), expected);
  // The expected text above comes from a helper, so this check spells out the first two entries by
  // hand: 18 characters up to the first line end, 13 for entry 0 with its separator and 11 for
  // entry 1.
  EXPECT_EQ(text_of(path).substr(0, 42), "LEDImage = IMAGE[\n0 = \"0 0 0\",\n1 = \"1 1 1\"");
}

TEST(LedFormat, ColourFrameWritesRedComponentsRowByRowFromTheTop) {
  ScratchDir dir;
  const std::string path = dir.file("colour.led");
  // 2 x 2, top row first: red levels 1 2 / 3 4, other components that must not appear.
  Picture p{2, 2, true, {1, 90, 91, 2, 92, 93, 3, 94, 95, 4, 96, 97}};
  ASSERT_EQ(write_picture(g_format_led, path, p), IMG_ERR_NONE);
  const std::string text = text_of(path);
  // The tail is 19 characters long, from the bracket that ends the palette to the closing
  // parenthesis.
  EXPECT_EQ(text.substr(text.size() - 19), "]\n(2, 2\n,1,2\n,3,4\n)");
}

TEST(LedFormat, MalformedFilesGiveErrors) {
  ScratchDir dir;
  const std::string good = "LEDImage = IMAGE[\n0 = \"0 0 0\",\n1 = \"9 8 7\"]\n(2, 1\n,1,0\n)";
  const Decoded d = [&] {
    write_bytes(dir.file("good.led"), Bytes(good.begin(), good.end()));
    return read_picture(g_format_led, dir.file("good.led"));
  }();
  ASSERT_EQ(d.error, IMG_ERR_NONE);
  EXPECT_EQ(d.info.palette_count, 2);
  // Pixels are palette indices: 1 gives 9 8 7 and 0 gives black. Two entries are enough because no
  // pixel goes beyond them.
  EXPECT_EQ(d.rgb, (Bytes{9, 8, 7, 0, 0, 0}));

  struct Bad {
    const char* text;
    int error;
  };
  // 9000 x 9000 passes the side limit that stops 16385, and fails because its 81 million pixels
  // cannot be in so short a text. The last case is the bare signature, the state a writer leaves
  // before its first header.
  const Bad bad[] = {
      {"LEDImage = IMAGE[\n0 = \"0 0 0\"]\n(2, 1\n,1\n)", IMG_ERR_ACCESS},           // a pixel short
      {"LEDImage = IMAGE[\n0 = \"0 0 0\"]\n(2, 1\n,1,0\n", IMG_ERR_ACCESS},          // no closing parenthesis
      {"LEDImage = IMAGE[\n0 = \"0 0 0\"]\n(2, 1\n,1,300\n)", IMG_ERR_ACCESS},       // value above a byte
      {"LEDImage = IMAGE[\n256 = \"0 0 0\"]\n(1, 1\n,0\n)", IMG_ERR_ACCESS},         // index beyond the palette
      {"LEDImage = IMAGE[\n0 = \"0 0\"]\n(1, 1\n,0\n)", IMG_ERR_ACCESS},             // entry without blue
      {"LEDImage = IMAGE[\n]\n(0, 1\n)", IMG_ERR_DATA},                              // no pixels
      {"LEDImage = IMAGE[\n]\n(16385, 1\n", IMG_ERR_DATA},                           // too wide
      {"LEDImage = IMAGE[\n]\n(9000, 9000\n,0\n)", IMG_ERR_ACCESS},                  // far too short for its size
      {"LEDImage = IMAGE[", IMG_ERR_ACCESS},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    const std::string t = b.text;
    write_bytes(dir.file("bad.led"), Bytes(t.begin(), t.end()));
    EXPECT_EQ(read_picture(g_format_led, dir.file("bad.led")).error, b.error);
  }
}

TEST(KrnFormat, RefusesBothFrameKindsAndKeepsOnlyItsSignature) {
  ScratchDir dir;
  const std::string path = dir.file("k.krn");
  int error = -1;
  auto writer = create_codec_writer(g_format_krn, path, &error);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->check(320, 240, IMG_RGB, false, IMG_BYTE), IMG_ERR_DATA);
  EXPECT_EQ(writer->check(320, 240, IMG_GRAY, false, IMG_BYTE), IMG_ERR_DATA);
  FormatImageInfo info;
  // The frame is tiny, so its size cannot be the reason for the refusal.
  info.width = 3, info.height = 3, info.color_space = IMG_GRAY;
  EXPECT_EQ(writer->write_info(info), IMG_ERR_DATA);
  // Finishing without any image is no error, and it adds nothing to the signature.
  EXPECT_EQ(writer->finish(), IMG_ERR_NONE);
  EXPECT_EQ(text_of(path), "IMKERNEL\n");
  EXPECT_EQ(read_bytes(path).size(), 9u);
}

TEST(KrnFormat, ReadsIntAndFloatKernelsClampedToBytes) {
  ScratchDir dir;
  struct Case {
    const char* text;
    int data_type;
    Bytes pixels;
  };
  // Values below 0 become 0 and those above 255 become 255, so -4 and 300 give 0 and 255.
  // Fractions are cut, not rounded: 2.75 gives 2 and 254.99 gives 254. A nan becomes 0. The last
  // case shows that a CRLF after the signature, a header on one line and a missing final newline
  // are all accepted.
  const Case cases[] = {
      {"IMKERNEL\n3 2\nint\n1 2 1\n-4 300 +7\n", IMG_INT, {1, 2, 1, 0, 255, 7}},
      {"IMKERNEL\n2 2\nfloat\n0.5 2.75\n-1e3 nan\n", IMG_FLOAT, {0, 2, 0, 0}},
      {"IMKERNEL\r\n1 1 float 254.99", IMG_FLOAT, {254}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    write_bytes(dir.file("k.krn"), Bytes(t.begin(), t.end()));
    const Decoded d = read_picture(g_format_krn, dir.file("k.krn"));
    ASSERT_EQ(d.error, IMG_ERR_NONE);
    EXPECT_EQ(d.info.color_space, IMG_GRAY);
    // The type named in the file is reported, although the decoded pixels are bytes.
    EXPECT_EQ(d.info.data_type, c.data_type);
    EXPECT_EQ(d.pixels, c.pixels);
  }
  struct Bad {
    const char* text;
    int error;
  };
  // An exponent of 99999 fails for both types instead of being clamped like 300 above. A missing
  // height counts as text that ends early, while a width of 0 is read properly and then refused as
  // data.
  const Bad bad[] = {
      {"IMKERNEL\n2 1\nint\n1\n", IMG_ERR_ACCESS},      // a value short
      {"IMKERNEL\n2 1\nint\n1 x\n", IMG_ERR_ACCESS},    // not a number
      {"IMKERNEL\n2 1\nint\n1 1e99999\n", IMG_ERR_ACCESS},
      {"IMKERNEL\n2 1\nfloat\n1 1e99999\n", IMG_ERR_ACCESS},  // beyond double
      {"IMKERNEL\n2 1\nbyte\n1 1\n", IMG_ERR_DATA},     // neither int nor float
      {"IMKERNEL\n2\n", IMG_ERR_ACCESS},
      {"IMKERNEL\n0 3 int\n", IMG_ERR_DATA},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    const std::string t = b.text;
    write_bytes(dir.file("bad.krn"), Bytes(t.begin(), t.end()));
    EXPECT_EQ(read_picture(g_format_krn, dir.file("bad.krn")).error, b.error);
  }
}

}  // namespace
