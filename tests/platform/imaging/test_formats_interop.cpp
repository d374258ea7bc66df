// Interoperability with other tools: files made by ImageMagick and ffmpeg read right,
// and the files we write are read right by ImageMagick and ffprobe/ffmpeg.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

// A picture in the top-row-first order of other tools' files.
struct Picture {
  // The pixels are packed without row padding, width * height * channels bytes: three per pixel
  // for RGB, one for grey levels or palette indices. An empty vector beside a non-zero size marks
  // a picture that parse_pnm could not read.
  int width = 0, height = 0, channels = 3;
  std::vector<unsigned char> pixels;
};

// Few colours in large blocks: palette formats keep it exactly, lossy ones nearly.
Picture blocks(int w, int h, int seed, int channels = 3) {
  Picture p{w, h, channels, {}};
  // Six colours fit any 256-entry palette, so a palette file can hold them without rounding.
  static const unsigned char colours[6][3] = {{200, 30, 30}, {30, 180, 40}, {20, 40, 210},
                                              {240, 240, 240}, {10, 10, 10}, {120, 90, 160}};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // One step right moves the colour index by 1 and one step down by 3, so touching blocks
      // differ. At x = 17, y = 9, seed = 1 the index is (2 + 3 + 1) % 6 = 0, the first red. Seeds
      // 0 to 5 give a different colour at every pixel, which exposes a mixed-up page or frame. The
      // seed must not be negative, or the index could be.
      const unsigned char* c = colours[((x / 8) + (y / 8) * 3 + seed) % 6];
      // The integer mean, as in grey_of: {200, 30, 30} gives 260 / 3 = 86. The six colours keep
      // six distinct greys, so seeds stay distinguishable in grey too.
      if (channels == 1) p.pixels.push_back((unsigned char)((c[0] + c[1] + c[2]) / 3));
      else p.pixels.insert(p.pixels.end(), c, c + 3);
    }
  return p;
}

// A smooth picture for the lossy video codecs.
Picture smooth(int w, int h, int seed) {
  Picture p{w, h, 3, {}};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Only red depends on the seed, 10 levels per step modulo 256; ReadsFfmpegVideos relies on
      // this to tell a frame from its neighbours.
      p.pixels.push_back((unsigned char)(30 + 4 * x + 10 * seed));
      p.pixels.push_back((unsigned char)(40 + 5 * y));
      p.pixels.push_back((unsigned char)(200 - 2 * x - 2 * y));
    }
  return p;
}

void write_pnm(const std::string& path, const Picture& p) {
  std::ofstream out(path, std::ios::binary);
  // The maximum of 255 means one byte per sample, and exactly one newline must separate it from
  // the pixel bytes.
  out << (p.channels == 1 ? "P5\n" : "P6\n") << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
}

void write_raw_frames(const std::string& path, const std::vector<Picture>& frames) {
  // No header is written, so whoever reads the file must be told the frame size, pixel format and
  // rate, as the ffmpeg command in ReadsFfmpegVideos does.
  std::ofstream out(path, std::ios::binary);
  for (const Picture& p : frames)
    out.write(reinterpret_cast<const char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
}

// A PPM or PGM as ImageMagick prints it.
Picture parse_pnm(const std::string& data) {
  Picture p;
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  // Drops the single whitespace byte after the maximum. A skip of all whitespace would also eat
  // leading pixels whose values happen to be 10 or 32.
  in.get();
  p.channels = magic == "P5" ? 1 : 3;
  // Empty output from the tool leaves the size at 0 x 0, so nothing is read and the failed stream
  // is caught below.
  const size_t n = size_t(p.width) * size_t(p.height) * size_t(p.channels);
  p.pixels.resize(n);
  in.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(n));
  // A short read sets the stream's fail bit, and another maximum would mean differently scaled
  // samples. Either way the pixels are emptied, so that a comparison with a real picture fails
  // instead of matching partial data.
  if (!in || maxval != 255) p.pixels.clear();
  return p;
}

Picture magick_read(const std::string& image, bool grey) {
  // Depth 8 gives the maximum of 255 that parse_pnm insists on. The quotes keep the shell from
  // expanding a page suffix such as [2], so the path itself must not contain a single quote. The
  // grey flag decides between one and three channels, and must match the picture it will be
  // compared with.
  return parse_pnm(output_of("convert '" + image + "' -depth 8 " + (grey ? "pgm:-" : "ppm:-")));
}

// The rows of pixels in the other order: the layer stores the bottom row first.
std::vector<unsigned char> rows_reversed(const std::vector<unsigned char>& pixels, int width, int height,
                                         int channels) {
  // Applying this twice gives the input back, which is why both ours and bottom_first can use it.
  // The input must hold at least width * height * channels bytes; the iterators are not checked.
  std::vector<unsigned char> out;
  const size_t row = size_t(width) * size_t(channels);
  for (int y = height - 1; y >= 0; y--)
    out.insert(out.end(), pixels.begin() + std::ptrdiff_t(size_t(y) * row),
               pixels.begin() + std::ptrdiff_t(size_t(y + 1) * row));
  return out;
}

// Our reading of an image, top row first.
Picture ours(const ReadImage& r) {
  // A palette image comes out as indices, not colours, and needs through_palette before it can be
  // compared with RGB.
  return Picture{r.width, r.height, r.channels(), rows_reversed(r.pixels, r.width, r.height, r.channels())};
}

// Bottom-row-first bytes of a picture, as the layer takes them.
std::vector<unsigned char> bottom_first(const Picture& p) {
  return rows_reversed(p.pixels, p.width, p.height, p.channels);
}

// A picture of palette indices as the RGB colours they stand for.
Picture through_palette(const Picture& indices, const std::vector<std::uint32_t>& palette) {
  Picture rgb{indices.width, indices.height, 3, {}};
  for (unsigned char i : indices.pixels) {
    // Entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xC81E1E becomes
    // 200, 30, 30. The index is not checked, so the palette must cover every value in the pixels.
    const std::uint32_t colour = palette[i];
    rgb.pixels.insert(rgb.pixels.end(),
                      {(unsigned char)(colour >> 16), (unsigned char)(colour >> 8), (unsigned char)colour});
  }
  return rgb;
}

Picture grey_of(const Picture& p) {
  if (p.channels == 1) return p;
  Picture g{p.width, p.height, 1, {}};
  // Writing the bound as i + 2 < size avoids the unsigned wrap that size - 2 would give for an
  // empty picture.
  for (size_t i = 0; i + 2 < p.pixels.size(); i += 3)
    g.pixels.push_back((unsigned char)((p.pixels[i] + p.pixels[i + 1] + p.pixels[i + 2]) / 3));
  return g;
}

// GoogleTest builds a new fixture for each test, so each gets its own directory object and file
// names may repeat between tests.
class Interop : public ::testing::Test {
 protected:
  // Runs before each test and asks for all four programs, even where a test uses only the
  // ImageMagick pair.
  void SetUp() override {
    require_tool("convert");
    require_tool("identify");
    require_tool("ffmpeg");
    require_tool("ffprobe");
  }
  ScratchDir dir;
};

// ImageMagick's TIFF variants: compression, strips and tiles, grey, palette, 16 bits,
// CMYK and JPEG-compressed Y'CbCr, all with three pages.
TEST_F(Interop, ReadsImageMagickTiffs) {
  // Sizes that divide badly on purpose of coverage: 16 x 16 tiles leave a partial column of 5 and
  // a partial row of 13, and strips of 7 rows leave a last strip of one row.
  const int w = 37, h = 29;
  std::vector<std::string> pages;
  for (int i = 0; i < 3; i++) {
    pages.push_back(dir.file("page" + std::to_string(i) + ".ppm"));
    // The page number is the seed, so the expected picture of any page can be rebuilt later with
    // blocks(w, h, page).
    write_pnm(pages.back(), blocks(w, h, i));
  }
  const std::string inputs = "'" + pages[0] + "' '" + pages[1] + "' '" + pages[2] + "'";
  const struct {
    const char* what;
    const char* options;
    // Compared with the low byte of the mode only; flags such as IMG_ALPHA lie outside it.
    int space;
    // Zero demands identical bytes, for conversions that lose nothing.
    double tolerance;  // mean difference allowed
  } cases[] = {
      {"LZW strips", "-compress lzw -define tiff:rows-per-strip=7", IMG_RGB, 0},
      {"deflate", "-compress zip", IMG_RGB, 0},
      {"uncompressed", "-compress none", IMG_RGB, 0},
      {"LZW tiles", "-compress lzw -define tiff:tile-geometry=16x16", IMG_RGB, 0},
      {"grey", "-colorspace gray -type grayscale -compress lzw", IMG_GRAY, 0},
      {"grey with alpha", "-colorspace gray -type grayscalealpha -compress zip", IMG_GRAY, 0},
      {"grey tiles", "-colorspace gray -type grayscale -define tiff:tile-geometry=16x16", IMG_GRAY, 0},
      {"palette", "-type palette -compress lzw", IMG_MAP, 0},
      {"bilevel, fax G4", "-monochrome -compress group4", IMG_BINARY, 0},
      {"16 bits", "-depth 16 -compress zip", IMG_RGB, 0},
      {"CMYK", "-colorspace cmyk -compress lzw", IMG_CMYK, 2},
      {"JPEG Y'CbCr", "-colorspace YCbCr -compress jpeg -quality 95", IMG_YCBCR, 6},
      {"Y'CbCr", "-colorspace YCbCr -compress lzw", IMG_YCBCR, 2},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("magick.tif");
    ASSERT_TRUE(run("convert " + inputs + " " + c.options + " '" + path + "'")) << c.what;
    ASSERT_EQ(image_count(path), 3) << c.what;
    // Starting with the last page means a reader that ignores the page number and gives the first
    // one fails at once.
    for (int page = 2; page >= 0; page--) {
      const ReadImage r = read_image(path, page);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << c.what << " page " << page;
      EXPECT_EQ(r.width, w) << c.what;
      EXPECT_EQ(r.height, h) << c.what;
      // ImageMagick may store a palette of greys for the grey case: either way it is Gray.
      EXPECT_EQ(r.mode & 0xFF, c.space) << c.what;
      // The mode still names the colour space stored in the file, while the pixels arrive
      // converted to three RGB channels.
      if (c.space == IMG_CMYK || c.space == IMG_YCBCR) {
        EXPECT_EQ(r.channels(), 3) << "read as RGB";
      }
      // Picks PGM only when the read gave one channel, so both sides have the same number of bytes
      // per pixel.
      const bool grey = r.channels() == 1 && (c.space == IMG_GRAY || c.space == IMG_BINARY);
      Picture expected = magick_read(path + "[" + std::to_string(page) + "]", grey);
      // The six colours survive the palette unchanged, so the source picture itself is the
      // reference here.
      if (c.space == IMG_MAP) expected = blocks(w, h, page);
      Picture got = ours(r);
      // Any non-zero level counts as white, to match the 0 and 255 of ImageMagick's PGM. The
      // reference is the tool's output because -monochrome changes the picture on its way into the
      // file.
      if (c.space == IMG_BINARY)
        for (unsigned char& v : got.pixels) v = v ? 255 : 0;
      // Palette order is up to the writer, so colours are compared and not indices.
      if (c.space == IMG_MAP) got = through_palette(got, r.palette);
      if (c.tolerance == 0) {
        EXPECT_EQ(got.pixels, expected.pixels) << c.what << " page " << page;
      } else {
        EXPECT_LT(mean_difference(got.pixels, expected.pixels), c.tolerance) << c.what << " page " << page;
      }
      // Agreement with ImageMagick shows only that both decode alike; for lossless RGB the source
      // is known, so the pixels are checked against it as well.
      if (c.space == IMG_RGB && c.tolerance == 0) {
        EXPECT_EQ(got.pixels, blocks(w, h, page).pixels) << c.what;
      }
    }
  }
}

// Each case converts one picture, then compares our decoding with ImageMagick's decoding of the
// same file. Compression loss is in both, so the tolerances cover only differences between
// decoders.
TEST_F(Interop, ReadsImageMagickPngsAndJpegs) {
  // The picture's 8-pixel blocks fit this size exactly, 5 across and 3 down, and line up with
  // JPEG's 8 x 8 grid.
  const int w = 40, h = 24;
  const std::string src = dir.file("src.ppm");
  write_pnm(src, blocks(w, h, 2));
  const struct {
    const char* what;
    const char* file;
    const char* options;
    int space;
    // Whether the mode must carry IMG_ALPHA. The reference is a PPM, which has no alpha, so the
    // RGBA case must still give three colour channels, not scaled by the 50% alpha.
    bool alpha;
    double tolerance;
  } cases[] = {
      {"PNG grey", "g.png", "-colorspace gray -type grayscale", IMG_GRAY, false, 0},
      // 16-bit levels round to bytes in one of two ways: off by one at most.
      {"PNG grey 16 bits", "g16.png", "-colorspace gray -type grayscale -depth 16", IMG_GRAY, false, 1},
      {"PNG palette", "p.png", "-type palette", IMG_MAP, false, 0},
      {"PNG RGB", "png24:c.png", "", IMG_RGB, false, 0},
      {"PNG RGBA", "png32:a.png", "-alpha set -channel A -evaluate set 50% +channel", IMG_RGB, true, 0},
      {"PNG interlaced", "png24:i.png", "-interlace png", IMG_RGB, false, 0},
      {"JPEG grey", "g.jpg", "-colorspace gray -quality 95", IMG_GRAY, false, 3},
      {"JPEG colour", "c.jpg", "-quality 95", IMG_RGB, false, 4},
      {"JPEG progressive", "p.jpg", "-interlace jpeg -quality 95", IMG_RGB, false, 4},
      {"JPEG CMYK", "k.jpg", "-colorspace cmyk -quality 95", IMG_CMYK, false, 4},
  };
  for (const auto& c : cases) {
    // ImageMagick takes a "png24:"-like prefix to fix the kind of PNG it writes.
    const std::string entry = c.file;
    const size_t colon = entry.find(':');
    // The prefix belongs before the whole path, not inside it: "png24:c.png" splits into c.png,
    // placed in the scratch directory, and "png24:", put in front of the full path in the command.
    // Reading uses the path without the prefix.
    const std::string path = dir.file(colon == std::string::npos ? entry : entry.substr(colon + 1));
    const std::string prefix = colon == std::string::npos ? "" : entry.substr(0, colon + 1);
    ASSERT_TRUE(run("convert '" + src + "' " + c.options + " '" + prefix + path + "'")) << c.what;
    const ReadImage r = read_image(path);
    ASSERT_EQ(r.error, IMG_ERR_NONE) << c.what;
    EXPECT_EQ(r.width, w) << c.what;
    EXPECT_EQ(r.height, h) << c.what;
    EXPECT_EQ(r.mode & 0xFF, c.space) << c.what;
    EXPECT_EQ((r.mode & IMG_ALPHA) != 0, c.alpha) << c.what;
    Picture got = ours(r);
    if (c.space == IMG_MAP) got = through_palette(got, r.palette);
    // What ImageMagick itself sees in the file (CMYK through its own conversion).
    const Picture expected = magick_read(path, c.space == IMG_GRAY);
    if (c.tolerance == 0) {
      EXPECT_EQ(got.pixels, expected.pixels) << c.what;
    } else {
      EXPECT_LT(mean_difference(got.pixels, expected.pixels), c.tolerance) << c.what;
    }
  }
}

TEST_F(Interop, ReadsImageMagickGifWithSeveralFrames) {
  const int w = 32, h = 24;
  std::string inputs;
  for (int i = 0; i < 4; i++) {
    const std::string f = dir.file("f" + std::to_string(i) + ".ppm");
    write_pnm(f, blocks(w, h, i));
    inputs += " '" + f + "'";
  }
  const std::string path = dir.file("anim.gif");
  ASSERT_TRUE(run("convert -delay 10" + inputs + " '" + path + "'"));
  ASSERT_EQ(image_count(path), 4);
  // Jumps forwards and backwards, so the index alone must decide which frame comes back.
  for (int i : {3, 0, 2, 1}) {
    const ReadImage r = read_image(path, i);
    ASSERT_EQ(r.error, IMG_ERR_NONE) << "frame " << i;
    ASSERT_EQ(r.mode & 0xFF, IMG_MAP);
    std::vector<unsigned char> rgb;
    for (unsigned char index : ours(r).pixels) {
      // The palette is taken from the same read as the indices, since a GIF frame may carry its
      // own colour table.
      const std::uint32_t colour = r.palette[index];
      rgb.insert(rgb.end(), {(unsigned char)(colour >> 16), (unsigned char)(colour >> 8), (unsigned char)colour});
    }
    EXPECT_EQ(rgb, blocks(w, h, i).pixels) << "frame " << i;
  }
}

// Videos made by ffmpeg: uncompressed and MJPEG AVI, MPEG-4 in MP4; every frame by index,
// in order, out of order, and round again.
TEST_F(Interop, ReadsFfmpegVideos) {
  const int w = 48, h = 32, n = 12;
  std::vector<Picture> frames;
  for (int i = 0; i < n; i++) frames.push_back(smooth(w, h, i));
  const std::string raw = dir.file("frames.rgb");
  write_raw_frames(raw, frames);
  // Size, pixel format and rate describe the headerless input, so they must stand before -i. The
  // trailing space lets each case append its output options.
  const std::string input = "ffmpeg -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                            std::to_string(h) + " -r 15 -i '" + raw + "' ";
  // The shell reports grep's exit status for the pipe, so this is true only when the encoder is
  // listed.
  const bool have_x264 = run("ffmpeg -hide_banner -encoders | grep -q libx264");
  const struct {
    const char* what;
    const char* file;
    // With -bf 2 the encoder may use B-frames, which are stored in another order than they are
    // shown, and -g 5 limits the distance between key frames. Both make reaching a frame by index
    // harder than counting packets.
    std::string options;
    double tolerance;
  } cases[] = {
      {"rawvideo AVI", "raw.avi", "-c:v rawvideo -pix_fmt bgr24", 0},
      {"MJPEG AVI", "mjpeg.avi", "-c:v mjpeg -q:v 2", 5},
      {"MPEG-4 MP4", "mpeg4.mp4", "-c:v mpeg4 -q:v 2 -bf 2", 6},
      {"MPEG-4 AVI with B-frames", "mpeg4.avi", "-c:v mpeg4 -q:v 2 -bf 2 -g 5", 6},
      {"H.264 MP4", "h264.mp4", have_x264 ? "-c:v libx264 -crf 10 -pix_fmt yuv420p" : "", 6},
      {"MPEG-4 MKV", "mpeg4.mkv", "-c:v mpeg4 -q:v 2", 6},
  };
  for (const auto& c : cases) {
    if (c.options.empty()) continue;  // that encoder is not in this ffmpeg
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(run(input + c.options + " '" + path + "'")) << c.what;
    int error = 0;
    // The file stays open for the whole list of frames, so whatever position the decoder is left
    // in by one read is where the next begins.
    FileCloser f{img_file_open(path.c_str(), &error)};
    ASSERT_NE(f.file, nullptr) << c.what << " error " << error;
    char format[11] = {};
    int count = 0;
    img_file_get_info(f.file, format, nullptr, &count);
    // The layer reports this one name for the MP4 and MKV files too.
    EXPECT_STREQ(format, "AVI") << c.what;
    ASSERT_EQ(count, n) << c.what;
    std::vector<int> order;
    for (int i = 0; i < n; i++) order.push_back(i);
    // After a full pass: jumps back and forward, a step to the next frame, and the same frame
    // twice. Then a second full pass starts from the middle, 31 reads in total.
    for (int i : {7, 2, 11, 0, 5, 6, 6}) order.push_back(i);
    for (int i = 0; i < n; i++) order.push_back(i);
    for (int index : order) {
      const ReadImage r = read_from(f.file, index);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << c.what << " frame " << index;
      ASSERT_EQ(r.width, w);
      ASSERT_EQ(r.height, h);
      EXPECT_EQ(r.mode & 0xFF, IMG_RGB);
      const Picture got = ours(r);
      if (c.tolerance == 0) {
        EXPECT_EQ(got.pixels, frames[size_t(index)].pixels) << c.what << " frame " << index;
      } else {
        // The frame asked for, not a neighbour: frames differ by 10 levels of red.
        const double here = mean_difference(got.pixels, frames[size_t(index)].pixels);
        // The tolerance alone cannot catch an off-by-one frame: frames 0 and 1 differ by 10 in red
        // and nothing in green or blue, a mean of about 3.3, below the limits of 5 and 6. The
        // comparisons with both neighbours settle it, leaving out the one that does not exist at
        // either end.
        EXPECT_LT(here, c.tolerance) << c.what << " frame " << index;
        if (index + 1 < n) {
          EXPECT_LT(here, mean_difference(got.pixels, frames[size_t(index + 1)].pixels)) << c.what;
        }
        if (index > 0) {
          EXPECT_LT(here, mean_difference(got.pixels, frames[size_t(index - 1)].pixels)) << c.what;
        }
      }
    }
  }
}

// Our AVI: ffprobe sees 15 fps and every frame; ffmpeg decodes the same pixels, upright.
TEST_F(Interop, OurAviIsReadByFfmpeg) {
  const int w = 40, h = 30, n = 7;
  for (const bool colour : {true, false}) {
    const std::string path = dir.file(colour ? "colour.avi" : "grey.avi");
    std::vector<Picture> frames;
    {
      int error = 0;
      // The inner block ends the writer's life before ffprobe and ffmpeg open the path, so they
      // see a finished file.
      FileCloser f{img_file_create(path.c_str(), "AVI", &error)};
      ASSERT_NE(f.file, nullptr);
      for (int i = 0; i < n; i++) {
        // Kept top row first, as ffmpeg outputs it, while the layer is given the reversed rows. A
        // file stored upside down would therefore fail the pixel comparison below.
        frames.push_back(colour ? blocks(w, h, i) : grey_of(blocks(w, h, i)));
        ASSERT_EQ(img_file_write_info(f.file, w, h, colour ? IMG_RGB | IMG_PACKED : IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
        ASSERT_EQ(img_file_write_data(f.file, bottom_first(frames.back()).data()), IMG_ERR_NONE);
      }
    }
    // -count_frames makes ffprobe decode the stream, so nb_read_frames is a real count, while
    // nb_frames is what the container states; both must be 7. The nw=1 form prints plain key=value
    // lines for the searches below.
    const std::string probe = output_of(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,r_frame_rate,avg_frame_rate,nb_frames,nb_read_frames,pix_fmt -of default=nw=1 '" +
        path + "'");
    EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("avg_frame_rate=15/1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_frames=" + std::to_string(n)), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(n)), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
    // Grey frames are stored as 8-bit palette indices, so ffmpeg has to apply the palette to get
    // the levels back.
    EXPECT_NE(probe.find(colour ? "pix_fmt=bgr24" : "pix_fmt=pal8"), std::string::npos) << probe;

    const std::string decoded = output_of("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt " +
                                          (colour ? "rgb24" : "gray") + " -");
    const size_t frame_bytes = size_t(w) * size_t(h) * (colour ? 3 : 1);
    // Stops the test before the loop slices past the end of a short output. Colour needs 3600 * 7
    // = 25200 bytes and grey 1200 * 7 = 8400.
    ASSERT_EQ(decoded.size(), frame_bytes * n) << (colour ? "colour" : "grey");
    for (int i = 0; i < n; i++)
      EXPECT_EQ(std::vector<unsigned char>(decoded.begin() + std::ptrdiff_t(i * frame_bytes),
                                           decoded.begin() + std::ptrdiff_t((i + 1) * frame_bytes)),
                frames[size_t(i)].pixels)
          << (colour ? "colour" : "grey") << " frame " << i;
  }
}

// Our TIFF, JPEG, PNG and GIF files as ImageMagick reads them.
TEST_F(Interop, OurImagesAreReadByImageMagick) {
  // Rows of 35 or 105 bytes are not multiples of 4, so a mistake with row padding would shift the
  // picture.
  const int w = 35, h = 21;
  const Picture colour = blocks(w, h, 1);
  const Picture grey = grey_of(blocks(w, h, 4));
  const struct {
    const char* format;
    const char* file;
    bool is_colour;
    double tolerance;
  } cases[] = {
      {"TIFF", "c.tif", true, 0}, {"TIFF", "g.tif", false, 0}, {"PNG", "c.png", true, 0},
      {"PNG", "g.png", false, 0}, {"JPEG", "c.jpg", true, 12}, {"JPEG", "g.jpg", false, 6},
      {"GIF", "g.gif", false, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.file);
    const Picture& p = c.is_colour ? colour : grey;
    ASSERT_EQ(write_image(path, c.format, w, h, c.is_colour ? IMG_RGB | IMG_PACKED : IMG_GRAY, bottom_first(p)),
              IMG_ERR_NONE)
        << c.file;
    // The doubled backslash leaves \n for identify to expand, giving one line per image; an
    // unexpected second image would break the equality.
    EXPECT_EQ(output_of("identify -format '%w %h\\n' '" + path + "'"), std::to_string(w) + " " + std::to_string(h) + "\n")
        << c.file;
    const Picture seen = magick_read(path, !c.is_colour);
    if (c.tolerance == 0) {
      EXPECT_EQ(seen.pixels, p.pixels) << c.file;
    } else {
      // ImageMagick decodes what we decode, and both are near the picture written
      // (sharp colour edges lose most at the default quality).
      EXPECT_LT(mean_difference(seen.pixels, ours(read_image(path)).pixels), 1.0) << c.file;
      EXPECT_LT(mean_difference(seen.pixels, p.pixels), c.tolerance) << c.file;
    }
  }

  // A multi-page TIFF and a multi-frame GIF keep every image.
  for (const char* format : {"TIFF", "GIF"}) {
    const std::string path = dir.file(std::string("multi.") + format);
    {
      int error = 0;
      // As with the AVI, the file must be closed by the end of this block before ImageMagick reads
      // it.
      FileCloser f{img_file_create(path.c_str(), format, &error)};
      ASSERT_NE(f.file, nullptr);
      for (int i = 0; i < 5; i++) {
        ASSERT_EQ(img_file_write_info(f.file, w, h, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
        ASSERT_EQ(img_file_write_data(f.file, bottom_first(grey_of(blocks(w, h, i))).data()), IMG_ERR_NONE);
      }
    }
    // Prints one line per image and counts the lines, so the expected text is the count with wc's
    // own newline.
    EXPECT_EQ(output_of("identify -format '%p\\n' '" + path + "' | wc -l"), "5\n") << format;
    // The index is zero-based: [3] is the fourth image, written with seed 3. Seeds 0 to 4 give
    // different greys, so a neighbour would not pass.
    EXPECT_EQ(magick_read(path + "[3]", true).pixels, grey_of(blocks(w, h, 3)).pixels) << format;
  }
}

}  // namespace
