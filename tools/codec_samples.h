// Small hand-made files of the variants that our writers never make (top-down and RLE
// bitmaps, 16-bit and right-to-left Targa, 1-bit PCX and Sun raster, RLE Sun raster,
// SGI with alpha and shared RLE rows, plain PNM with comments, ...), each with the
// pixels it holds. The codec tests check them; the hostile-input tests and the fuzz
// seeds (fuzz_seeds) start from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/imaging/formats/format.h"

namespace codec_samples {

using Bytes = std::vector<unsigned char>;

// Little- and big-endian byte builders.
struct Build {
  Bytes b;
  Build& u8(unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Build& le16(unsigned v) { return u8(v).u8(v >> 8); }
  Build& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Build& be16(unsigned v) { return u8(v >> 8).u8(v); }
  Build& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Build& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Build& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Build& zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

struct Sample {
  const FormatDescriptor* format;
  std::string name;
  Bytes file;
  int width, height, color_space;
  Bytes rgb;  // packed R, G, B, top row first (Map resolved through the palette)
};

// A BMP file header and a 40-byte info header; height negative for top-down rows.
inline Build bmp_head(int width, int height, int bits, int compression, int colors, std::uint32_t pixel_offset) {
  Build f;
  f.text("BM").le32(0).le32(0).le32(pixel_offset);
  f.le32(40).le32(std::uint32_t(width)).le32(std::uint32_t(height)).le16(1).le16(unsigned(bits));
  f.le32(unsigned(compression)).le32(0).le32(0).le32(0).le32(unsigned(colors)).le32(0);
  return f;
}

inline Build& grey_palette(Build& f, int entries) {
  for (int i = 0; i < entries; i++) f.u8(i * 10).u8(i * 10).u8(i * 10).u8(0);
  return f;
}

inline Bytes greys(std::initializer_list<int> levels) {
  Bytes out;
  for (int v : levels) out.insert(out.end(), 3, static_cast<unsigned char>(v));
  return out;
}

inline std::vector<Sample> samples() {
  std::vector<Sample> s;
  {  // 24-bit, rows top row first (negative height)
    Build f = bmp_head(2, -2, 24, 0, 0, 54);
    f.u8(3).u8(2).u8(1).u8(6).u8(5).u8(4).zeros(2).u8(9).u8(8).u8(7).u8(12).u8(11).u8(10).zeros(2);
    s.push_back({&g_format_bmp, "top-down 24-bit bmp", f.b, 2, 2, IMG_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
  }
  {  // 16-bit 5-6-5 bit fields after a 40-byte header
    Build f = bmp_head(4, 1, 16, 3, 0, 66);
    f.le32(0xF800).le32(0x07E0).le32(0x001F);
    f.le16(0xF800).le16(0x07E0).le16(0x001F).le16(0x8410);
    s.push_back({&g_format_bmp, "565 bmp", f.b, 4, 1, IMG_RGB, {255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 130, 132}});
  }
  {  // RLE4: encoded run, end of line, absolute run, encoded run, end of bitmap
    Build f = bmp_head(5, 2, 4, 2, 16, 54 + 64);
    grey_palette(f, 16);
    f.u8(5).u8(0x12).u8(0).u8(0).u8(0).u8(3).u8(0x34).u8(0x50).u8(2).u8(0x66).u8(0).u8(1);
    s.push_back({&g_format_bmp, "rle4 bmp", f.b, 5, 2, IMG_MAP,
                 greys({30, 40, 50, 60, 60, 10, 20, 10, 20, 10})});
  }
  {  // RLE8 with a delta, a run cut at the row end and an early end of bitmap
    Build f = bmp_head(4, 3, 8, 1, 10, 54 + 40);
    grey_palette(f, 10);
    f.u8(6).u8(7).u8(0).u8(0).u8(0).u8(2).u8(1).u8(1).u8(2).u8(9).u8(0).u8(1);
    s.push_back({&g_format_bmp, "rle8 bmp", f.b, 4, 3, IMG_MAP,
                 greys({0, 90, 90, 0, 0, 0, 0, 0, 70, 70, 70, 70})});
  }
  {  // OS/2 core header, 1 bit, three-byte palette entries
    Build f;
    f.text("BM").le32(0).le32(0).le32(14 + 12 + 6);
    f.le32(12).le16(3).le16(1).le16(1).le16(1);
    f.u8(0).u8(0).u8(0).u8(0).u8(0).u8(255);  // black, red (B, G, R)
    f.u8(0xA0).zeros(3);
    s.push_back({&g_format_bmp, "core 1-bit bmp", f.b, 3, 1, IMG_MAP, {255, 0, 0, 0, 0, 0, 255, 0, 0}});
  }
  {  // Targa 16-bit, stored top row first and right to left
    Build f;
    f.u8(0).u8(0).u8(2).zeros(5).zeros(4).le16(2).le16(1).u8(16).u8(0x30);
    f.le16(0x7C00).le16(0x001F);
    s.push_back({&g_format_tga, "16-bit right-to-left tga", f.b, 2, 1, IMG_RGB, {0, 0, 255, 255, 0, 0}});
  }
  {  // Targa colour map that starts at index 2, with an RLE packet running across rows
    Build f;
    f.u8(0).u8(1).u8(9).le16(2).le16(2).u8(24).zeros(4).le16(2).le16(2).u8(8).u8(0x20);
    f.u8(30).u8(20).u8(10).u8(3).u8(2).u8(1);  // entries 2 and 3 (B, G, R)
    f.u8(0x82).u8(2).u8(0x00).u8(3);           // three of index 2, then one 3
    s.push_back({&g_format_tga, "mapped rle tga", f.b, 2, 2, IMG_MAP,
                 {10, 20, 30, 10, 20, 30, 10, 20, 30, 1, 2, 3}});
  }
  {  // PCX 1 bit: 10 pixels in 2 bytes per line
    Build f;
    f.u8(0x0A).u8(5).u8(1).u8(1).le16(0).le16(0).le16(9).le16(1).le16(72).le16(72).zeros(48).u8(0);
    f.u8(1).le16(2).le16(1).zeros(58);
    f.u8(0xC1).u8(0xFF).u8(0xC1).u8(0xC0).u8(0x0F).u8(0xC1).u8(0x80);
    s.push_back({&g_format_pcx, "1-bit pcx", f.b, 10, 2, IMG_BINARY,
                 greys({255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0})});
  }
  {  // PCX 8-bit grey without palette, one run across both scan lines
    Build f;
    f.u8(0x0A).u8(5).u8(1).u8(8).le16(0).le16(0).le16(2).le16(1).le16(72).le16(72).zeros(48).u8(0);
    f.u8(1).le16(4).le16(2).zeros(58);
    f.u8(0xC8).u8(5);
    s.push_back({&g_format_pcx, "run across lines pcx", f.b, 3, 2, IMG_GRAY, greys({5, 5, 5, 5, 5, 5})});
  }
  {  // SGI grey with alpha, verbatim: the alpha plane is not read
    Build f;
    f.be16(474).u8(0).u8(1).be16(3).be16(2).be16(1).be16(2).be32(0).be32(255).zeros(4 + 80).be32(0).zeros(404);
    f.u8(40).u8(50).u8(255).u8(0);
    s.push_back({&g_format_sgi, "grey alpha sgi", f.b, 2, 1, IMG_GRAY, greys({40, 50})});
  }
  {  // SGI RLE whose two rows share one run
    Build f;
    f.be16(474).u8(1).u8(1).be16(2).be16(3).be16(2).be16(1).be32(0).be32(255).zeros(4 + 80).be32(0).zeros(404);
    f.be32(528).be32(528).be32(4).be32(4);
    f.u8(0x02).u8(77).u8(0x81).u8(9).u8(0);  // two of 77, one literal 9, end
    s.push_back({&g_format_sgi, "shared rows sgi", f.b, 3, 2, IMG_GRAY, greys({77, 77, 9, 77, 77, 9})});
  }
  {  // Sun raster 1 bit without colour map: a set bit is black
    Build f;
    f.be32(0x59A66A95).be32(3).be32(1).be32(1).be32(2).be32(1).be32(0).be32(0);
    f.u8(0xA0).u8(0);
    s.push_back({&g_format_ras, "1-bit ras", f.b, 3, 1, IMG_BINARY, greys({0, 255, 0})});
  }
  {  // Sun raster byte-encoded: a run, an escaped 0x80 and a literal
    Build f;
    f.be32(0x59A66A95).be32(6).be32(1).be32(8).be32(6).be32(2).be32(0).be32(0);
    f.u8(0x80).u8(3).u8(7).u8(0x80).u8(0).u8(5);
    s.push_back({&g_format_ras, "rle ras", f.b, 6, 1, IMG_GRAY, greys({7, 7, 7, 7, 128, 5})});
  }
  {  // Sun raster 32 bits, pad byte then B, G, R
    Build f;
    f.be32(0x59A66A95).be32(1).be32(1).be32(32).be32(4).be32(1).be32(0).be32(0);
    f.u8(0xEE).u8(3).u8(2).u8(1);
    s.push_back({&g_format_ras, "32-bit ras", f.b, 1, 1, IMG_RGB, {1, 2, 3}});
  }
  {  // plain bitmap with comments and digits without separators
    Build f;
    f.text("P1\n# made by hand\n3 # width\n2\n010\n1 0 1\n");
    s.push_back({&g_format_pnm, "plain pbm", f.b, 3, 2, IMG_BINARY, greys({255, 0, 255, 0, 255, 0})});
  }
  {  // plain greymap of maxval 1000, scaled to bytes with rounding
    Build f;
    f.text("P2 3 1 1000 0 500 1000\n");
    s.push_back({&g_format_pnm, "maxval 1000 pgm", f.b, 3, 1, IMG_GRAY, greys({0, 128, 255})});
  }
  {  // raw bitmap: 1 is black
    Build f;
    f.text("P4\n9 1\n").u8(0x55).u8(0x80);
    s.push_back({&g_format_pnm, "raw pbm", f.b, 9, 1, IMG_BINARY, greys({255, 0, 255, 0, 255, 0, 255, 0, 0})});
  }
  return s;
}

}  // namespace codec_samples
