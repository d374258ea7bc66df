// Hostile input: truncated, corrupted and oversized files give error codes, never a
// write outside the pixel buffer, never pixels made up from missing data.
#include <gtest/gtest.h>

#include <cctype>

#include "reader_inputs.h"
#include "tools/codec_samples.h"

namespace {

using namespace codec_test;
using namespace codec_samples;

constexpr std::size_t kGuard = 64;
constexpr std::int64_t kMostPixels = 1 << 20;  // decodes beyond this are left out of the sweeps

// Decodes every image of a file as bytes, checking the contract on the way: error codes
// within the layer's set, sizes within its limits, nothing written past the pixels.
struct Outcome {
  int open_error = IMG_ERR_NONE;
  std::vector<int> errors;  // per image
  std::vector<Bytes> pixels;
};

Outcome decode_all(const FormatDescriptor& format, const std::string& path) {
  Outcome out;
  int error = -1;
  auto reader = format.open(path.c_str(), &error);
  if (!reader) {
    EXPECT_GE(error, IMG_ERR_OPEN);
    EXPECT_LE(error, IMG_ERR_ABORTED);
    out.open_error = error;
    return out;
  }
  const int count = reader->image_count();
  EXPECT_GE(count, 1);
  for (int i = 0; i < count && i < 8; i++) {
    FormatImageInfo info;
    int code = reader->read_info(i, &info);
    Bytes pixels;
    if (code == IMG_ERR_NONE) {
      EXPECT_GT(info.width, 0);
      EXPECT_GT(info.height, 0);
      EXPECT_LE(info.width, IMG_MAX_SIDE);
      EXPECT_LE(info.height, IMG_MAX_SIDE);
      EXPECT_LE(info.palette_count, 256);
      const bool one = info.color_space == IMG_MAP || info.color_space == IMG_GRAY || info.color_space == IMG_BINARY;
      const std::size_t size = std::size_t(info.width) * info.height * (one ? 1 : 3);
      if (std::int64_t(info.width) * info.height <= kMostPixels) {
        pixels.assign(size + kGuard, 0xA5);
        code = reader->read_pixels(pixels.data(), size);
        for (std::size_t g = size; g < pixels.size(); g++) {
          if (pixels[g] != 0xA5) {
            ADD_FAILURE() << "pixel buffer overrun at " << g - size;
            break;
          }
        }
        pixels.resize(size);
      }
    }
    EXPECT_GE(code, IMG_ERR_NONE);
    EXPECT_LE(code, IMG_ERR_ABORTED);
    out.errors.push_back(code);
    out.pixels.push_back(code == IMG_ERR_NONE ? pixels : Bytes());
  }
  return out;
}

// Files of every format: what our writers make, and the hand-made variants.
std::vector<Input> inputs(const ScratchDir& dir) {
  std::vector<Input> in;
  const FormatDescriptor* writable[] = {&g_format_bmp, &g_format_ras, &g_format_sgi, &g_format_pcx,
                                        &g_format_tga, &g_format_pnm, &g_format_ico, &g_format_led};
  for (const FormatDescriptor* f : writable)
    for (bool rgb : {true, false}) EXPECT_EQ(add_written(&in, *f, rgb, dir), IMG_ERR_NONE) << f->name;
  add_hand_made(&in);
  return in;
}

TEST(CodecHostile, TruncatedFilesFailOrGiveTheirTruePixels) {
  ScratchDir dir;
  for (const Input& input : inputs(dir)) {
    SCOPED_TRACE(input.name);
    const std::string path = dir.file("cut");
    write_bytes(path, input.file);
    const Outcome full = decode_all(*input.format, path);
    ASSERT_EQ(full.open_error, IMG_ERR_NONE);
    for (std::size_t length = 0; length < input.file.size(); length++) {
      SCOPED_TRACE(length);
      write_bytes(path, Bytes(input.file.begin(), input.file.begin() + std::ptrdiff_t(length)));
      const Outcome cut = decode_all(*input.format, path);
      // A text number cut at the end of the file is a whole number of its own.
      const bool text_number_cut = (input.format == &g_format_pnm || input.format == &g_format_krn) &&
                                   length > 0 && std::isdigit(input.file[length - 1]) &&
                                   std::isdigit(input.file[length]);
      for (std::size_t i = 0; i < cut.errors.size() && i < full.pixels.size() && !text_number_cut; i++) {
        if (cut.errors[i] == IMG_ERR_NONE) {
          ASSERT_EQ(cut.pixels[i], full.pixels[i]);
        }
      }
    }
  }
}

TEST(CodecHostile, CorruptedBytesNeverBreakTheContract) {
  ScratchDir dir;
  for (const Input& input : inputs(dir)) {
    SCOPED_TRACE(input.name);
    const std::string path = dir.file("bad");
    // Headers are where corruption matters: every byte there, every fifth beyond.
    for (std::size_t at = 0; at < input.file.size(); at += at < 600 ? 1 : 5) {
      for (int change = 0; change < 4; change++) {
        Bytes bad = input.file;
        const unsigned char was = bad[at];
        bad[at] = change == 0 ? 0x00 : change == 1 ? 0xFF : change == 2 ? was ^ 0x01 : was ^ 0x80;
        write_bytes(path, bad);
        decode_all(*input.format, path);
        if (HasFailure()) FAIL() << "byte " << at << " change " << change;
      }
    }
  }
}

TEST(CodecHostile, OversizedHeadersAreRefusedBeforeAnyAllocation) {
  ScratchDir dir;
  struct Case {
    const FormatDescriptor* format;
    const char* name;
    Bytes file;
    int error;
  };
  Build bmp_wide = bmp_head(20000, 1, 24, 0, 0, 54);
  Build bmp_huge = bmp_head(16384, 16384, 24, 0, 0, 54);  // a legal size, but no pixels in the file
  Build tga;
  tga.u8(0).u8(0).u8(3).zeros(9).le16(20000).le16(1).u8(8).u8(0).zeros(16);
  Build tga_short;
  tga_short.u8(0).u8(0).u8(2).zeros(9).le16(16384).le16(16384).u8(24).u8(0).zeros(16);
  Build pcx;
  pcx.u8(0x0A).u8(5).u8(1).u8(8).le16(0).le16(0).le16(19999).le16(0).zeros(4 + 48 + 1).u8(1).le16(20000).zeros(60);
  Build sgi;
  sgi.be16(474).u8(0).u8(1).be16(2).be16(20000).be16(1).be16(1).zeros(500);
  Build sgi_short;
  sgi_short.be16(474).u8(1).u8(1).be16(3).be16(16384).be16(16384).be16(3).zeros(500);
  Build ras;
  ras.be32(0x59A66A95).be32(1u << 30).be32(1).be32(8).be32(0).be32(1).be32(0).be32(0);
  Build ras_short;
  ras_short.be32(0x59A66A95).be32(16384).be32(16384).be32(32).be32(0).be32(1).be32(0).be32(0);
  Build pnm;
  pnm.text("P5 20000 1 255\n").zeros(8);
  Build pnm_maxval;
  pnm_maxval.text("P5 1 1 65536\n").zeros(8);
  Build krn;
  krn.text("IMKERNEL\n20000 1 int\n0\n");
  Build ico;
  ico.le16(0).le16(1).le16(1).zeros(8).le32(40).le32(22);
  ico.le32(40).le32(20000).le32(2).le16(1).le16(24).zeros(24);
  Build ras_map;  // a colour map longer than the file
  ras_map.be32(0x59A66A95).be32(1).be32(1).be32(8).be32(2).be32(1).be32(1).be32(0x7FFFFFFF).zeros(8);
  Build bmp_palette;  // a palette that runs past the end of the file
  bmp_palette = bmp_head(1, 1, 8, 0, 256, 54);
  const Case cases[] = {
      {&g_format_bmp, "wide bmp", bmp_wide.b, IMG_ERR_DATA},
      {&g_format_bmp, "pixel-less bmp", bmp_huge.b, IMG_ERR_ACCESS},
      {&g_format_bmp, "palette past the end", bmp_palette.b, IMG_ERR_ACCESS},
      {&g_format_tga, "wide tga", tga.b, IMG_ERR_DATA},
      {&g_format_tga, "pixel-less tga", tga_short.b, IMG_ERR_ACCESS},
      {&g_format_pcx, "wide pcx", pcx.b, IMG_ERR_DATA},
      {&g_format_sgi, "wide sgi", sgi.b, IMG_ERR_DATA},
      {&g_format_sgi, "sgi without row tables", sgi_short.b, IMG_ERR_ACCESS},
      {&g_format_ras, "wide ras", ras.b, IMG_ERR_DATA},
      {&g_format_ras, "pixel-less ras", ras_short.b, IMG_ERR_ACCESS},
      {&g_format_ras, "colour map past the end", ras_map.b, IMG_ERR_ACCESS},
      {&g_format_pnm, "wide pnm", pnm.b, IMG_ERR_DATA},
      {&g_format_pnm, "maxval above 16 bits", pnm_maxval.b, IMG_ERR_DATA},
      {&g_format_krn, "wide kernel", krn.b, IMG_ERR_DATA},
      {&g_format_ico, "wide icon entry", ico.b, IMG_ERR_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file("big"), c.file);
    const Decoded d = read_picture(*c.format, dir.file("big"));
    EXPECT_EQ(d.error, c.error);
  }
}

TEST(CodecHostile, CorruptStreamsAreErrors) {
  ScratchDir dir;
  struct Case {
    const FormatDescriptor* format;
    const char* name;
    Bytes file;
  };
  Build tga_index;  // index 1 lies below the colour map's first entry
  tga_index.u8(0).u8(1).u8(1).le16(2).le16(2).u8(24).zeros(4).le16(1).le16(1).u8(8).u8(0).zeros(6).u8(1);
  Build sgi_overrun;  // a run longer than the row
  sgi_overrun.be16(474).u8(1).u8(1).be16(2).be16(2).be16(1).be16(1).zeros(500).be32(520).be32(3).u8(0x05).u8(1).u8(0);
  Build sgi_offset;  // a row beyond the end of the file
  sgi_offset.be16(474).u8(1).u8(1).be16(2).be16(2).be16(1).be16(1).zeros(500).be32(0xFFFFFF00u).be32(3);
  Build rle_bmp;  // absolute run cut off by the end of the file
  rle_bmp = bmp_head(4, 1, 8, 1, 2, 62);
  rle_bmp.zeros(8).u8(0).u8(4).u8(1);
  Build pcx_cut;  // RLE data ends in the middle of the second line
  pcx_cut.u8(0x0A).u8(5).u8(1).u8(8).le16(0).le16(0).le16(3).le16(1).zeros(4 + 48 + 1).u8(1).le16(4).zeros(60);
  pcx_cut.u8(0xC6).u8(9);
  Build ras_cut;  // an escape without its value
  ras_cut.be32(0x59A66A95).be32(4).be32(1).be32(8).be32(3).be32(2).be32(0).be32(0).u8(0x80).u8(5);
  const Case cases[] = {{&g_format_tga, "index outside the colour map", tga_index.b},
                        {&g_format_sgi, "RLE run past the row", sgi_overrun.b},
                        {&g_format_sgi, "RLE row offset past the file", sgi_offset.b},
                        {&g_format_bmp, "cut RLE8", rle_bmp.b},
                        {&g_format_pcx, "cut PCX run", pcx_cut.b},
                        {&g_format_ras, "cut RAS escape", ras_cut.b}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file("corrupt"), c.file);
    EXPECT_EQ(read_picture(*c.format, dir.file("corrupt")).error, IMG_ERR_ACCESS);
  }
}

}  // namespace
