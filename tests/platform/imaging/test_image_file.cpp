// The format registry and the layout rules every format shares: reporting of palettes,
// row order, packing, and the write-side conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

// As the program does at start-up: "AVI" before any other request.
class AviFirst : public ::testing::Environment {
 public:
  // GoogleTest calls this once RUN_ALL_TESTS has begun and before the first test body, so "AVI" is
  // registered ahead of any test that creates, opens or lists formats.
  // ListsEveryFormatInRegistrationOrder depends on this when it expects "AVI" at position 0.
  void SetUp() override { img_register_avi_format(); }
};
// The initializer runs during static initialization, which only enrols the environment; the
// registration itself waits for SetUp. GoogleTest takes ownership of the object, so it must not be
// deleted here.
const ::testing::Environment* const g_avi_first = ::testing::AddGlobalTestEnvironment(new AviFirst);

// A file that cannot be opened yields an empty vector, the same as an empty file. A test that
// expects size 0 therefore has to establish by other means that the file exists.
std::vector<unsigned char> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening for output truncates whatever was there, and the stream's destructor flushes and closes
// the file on return. The bytes are thus in place before a test hands the path to the imaging
// functions.
void write_bytes(const std::string& path, const std::vector<unsigned char>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

TEST(FormatRegistry, ListsEveryFormatInRegistrationOrder) {
  const char* names[50] = {};
  int count = 0;
  // The call is given no capacity, so the array must have room for every registered name; 50 slots
  // leave ample space for the 14 expected.
  img_format_list(names, &count);
  const std::vector<std::string> expected = {"AVI", "TIFF", "JPEG", "PNG", "GIF", "BMP", "RAS",
                                             "LED", "SGI",  "PCX",  "TGA", "PNM", "ICO", "KRN"};
  // This has to be an ASSERT: a larger count would make the loop index past the end of expected.
  ASSERT_EQ(count, int(expected.size()));
  // Comparing a C string with a std::string compares the text, not the pointers.
  for (int i = 0; i < count; i++) EXPECT_EQ(names[i], expected[size_t(i)]) << "position " << i;
  // Registering again adds nothing.
  img_register_avi_format();
  img_format_list(names, &count);
  EXPECT_EQ(count, int(expected.size()));
}

// The match is case-sensitive and takes no padding: "png" and "PNG " fail just as the unknown
// "WEBP" does. An unusable name gives IMG_ERR_FORMAT, while a good name with an unusable path
// gives IMG_ERR_OPEN, so callers can tell the two apart.
TEST(FileCreate, NeedsTheExactFormatName) {
  ScratchDir dir;
  for (const char* name : {"png", "Png", "PNG ", "", "WEBP"}) {
    int error = 0;
    EXPECT_EQ(img_file_create(dir.file("a").c_str(), name, &error), nullptr) << name;
    EXPECT_EQ(error, IMG_ERR_FORMAT) << name;
  }
  int error = 0;
  EXPECT_EQ(img_file_create(dir.file("no/such/folder/a.png").c_str(), "PNG", &error), nullptr);
  EXPECT_EQ(error, IMG_ERR_OPEN);
}

TEST(FileCreate, MakesTheFileAtOnceUnderExactlyThatNameAndReplacesOne) {
  ScratchDir dir;
  for (const char* format : {"AVI", "TIFF", "JPEG", "PNG", "GIF"}) {
    const std::string path = dir.file(std::string("old-") + format);
    // The 5000 filler bytes make replacement visible: if the old content survived creation, the
    // size would still be at least 5000.
    write_bytes(path, std::vector<unsigned char>(5000, 'x'));
    // Starting at -1 rather than 0 matters where the code is checked after a successful create:
    // the test then shows that IMG_ERR_NONE was really stored and not just left over.
    int error = -1;
    ImageFile* file = img_file_create(path.c_str(), format, &error);
    ASSERT_NE(file, nullptr) << format;
    // Only "smaller than before" is required here because a format may write some header bytes of
    // its own at creation. The stricter check for size 0 is made below for PNG alone.
    EXPECT_LT(bytes_of(path).size(), 5000u) << format << ": replaced at creation, before any image";
    img_file_close(file);
  }
  const std::string path = dir.file("snapshot");  // no extension is added
  write_bytes(path, std::vector<unsigned char>(5000, 'x'));
  int error = -1;
  ImageFile* file = img_file_create(path.c_str(), "PNG", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, IMG_ERR_NONE);
  EXPECT_EQ(bytes_of(path).size(), 0u) << "the old file must be replaced at creation";
  const std::vector<unsigned char> gray = gray_pattern(4, 3);
  ASSERT_EQ(img_file_write_info(file, 4, 3, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
  ASSERT_EQ(img_file_write_data(file, gray.data()), IMG_ERR_NONE);
  // The file is closed before it is read back, since a format may hold back part of its output
  // until then.
  img_file_close(file);
  EXPECT_FALSE(run("test -e '" + path + ".png'"));
  EXPECT_EQ(read_image(path).pixels, gray);
}

TEST(FileOpen, ReportsMissingAndUnknownFiles) {
  ScratchDir dir;
  int error = 0;
  EXPECT_EQ(img_file_open(dir.file("missing.png").c_str(), &error), nullptr);
  EXPECT_EQ(error, IMG_ERR_OPEN);
  // 300 equal bytes carry no format's signature. The test asks only for some error, not a
  // particular code, because the file does open and fails later, at recognition; the missing file
  // and the folder are held to IMG_ERR_OPEN.
  write_bytes(dir.file("noise.png"), std::vector<unsigned char>(300, 0x5A));
  EXPECT_EQ(img_file_open(dir.file("noise.png").c_str(), &error), nullptr);
  EXPECT_NE(error, IMG_ERR_NONE);
  EXPECT_EQ(img_file_open(dir.file("").c_str(), &error), nullptr) << "a folder";
  EXPECT_EQ(error, IMG_ERR_OPEN);
  write_bytes(dir.file("empty"), {});
  EXPECT_EQ(img_file_open(dir.file("empty").c_str(), &error), nullptr);
  EXPECT_NE(error, IMG_ERR_NONE);
}

// A file whose extension names another format still opens with the one that reads it,
// and "AVI" leaves image files to their own formats.
TEST(FileOpen, FallsBackToTheFormatThatReadsTheFile) {
  ScratchDir dir;
  const std::vector<unsigned char> gray = gray_pattern(6, 5);
  // The names mislead on purpose: a wrong image extension, a video extension on a still image, and
  // no extension at all. Writing goes by the format argument, so the content stays true to the
  // first column whatever the name says.
  const struct {
    const char* format;
    const char* name;
  } cases[] = {{"PNG", "png-named.gif"}, {"TIFF", "tiff-named.png"}, {"GIF", "gif-named.avi"},
               {"JPEG", "jpeg-named.avi"}, {"PNG", "png-named"}};
  for (const auto& c : cases) {
    ASSERT_EQ(write_image(dir.file(c.name), c.format, 6, 5, IMG_GRAY, gray), IMG_ERR_NONE) << c.name;
    EXPECT_EQ(format_of(dir.file(c.name)), c.format) << c.name;
  }
}

TEST(FileReadInfo, RefusesIndicesOutsideTheFileAndWritesNothing) {
  ScratchDir dir;
  ASSERT_EQ(write_image(dir.file("a.png"), "PNG", 3, 2, IMG_GRAY, gray_pattern(3, 2)), IMG_ERR_NONE);
  int error = 0;
  FileCloser f{img_file_open(dir.file("a.png").c_str(), &error)};
  ASSERT_NE(f.file, nullptr);
  // The file holds one image, so 0 is the only valid index and 1 is the first one past the end.
  for (int index : {-1, 1, 1000}) {
    // -7 is no plausible width, height, mode or type, so an output that was touched despite the
    // error shows up. Callers may rely on their variables keeping their old values after a
    // refusal.
    int w = -7, h = -7, mode = -7, type = -7;
    EXPECT_NE(img_file_read_info(f.file, index, &w, &h, &mode, &type), IMG_ERR_NONE);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(mode, -7);
    EXPECT_EQ(type, -7);
  }
  // Null outputs are allowed.
  EXPECT_EQ(img_file_read_info(f.file, 0, nullptr, nullptr, nullptr, nullptr), IMG_ERR_NONE);
  // The outputs are independent: one can be requested while the others are null.
  int w = 0;
  EXPECT_EQ(img_file_read_info(f.file, 0, &w, nullptr, nullptr, nullptr), IMG_ERR_NONE);
  EXPECT_EQ(w, 3);
}

TEST(FileReadData, NeedsAHeaderFirst) {
  ScratchDir dir;
  ASSERT_EQ(write_image(dir.file("a.png"), "PNG", 3, 2, IMG_GRAY, gray_pattern(3, 2)), IMG_ERR_NONE);
  int error = 0;
  FileCloser f{img_file_open(dir.file("a.png").c_str(), &error)};
  ASSERT_NE(f.file, nullptr);
  unsigned char buffer[6];
  // Opening a file does not select an image. Until img_file_read_info has succeeded for some
  // index, there is no current image whose pixels could be delivered, even when the file holds
  // just one.
  EXPECT_NE(img_file_read_data(f.file, buffer, 1, IMG_PACKED), IMG_ERR_NONE);
}

// How a palette image is reported and what its pixels become (PNG and GIF keep the
// palette's length; a TIFF palette always has 2^bits entries).
TEST(FileReadInfo, ReportsPalettesByTheirColours) {
  // The palette's colours decide the reported kind, and the pixels change to match. In the grey
  // case index 1 becomes its level 0x80; in the white and black case index 0 points at white and
  // so becomes 1. Two entries alone do not make an image Binary: black with 0x7F7F7F is Gray,
  // since the second colour is not white.
  const struct {
    const char* what;
    std::vector<std::uint32_t> palette;
    std::vector<unsigned char> pixels;  // 3 x 2, bottom row first
    int space;
    std::vector<unsigned char> expected;
  } cases[] = {
      {"colour palette stays Map", {0xFF0000, 0x00FF00, 0x0000FF}, {0, 1, 2, 1, 0, 2}, IMG_MAP,
       {0, 1, 2, 1, 0, 2}},
      {"grey palette is Gray, levels from the palette", {0x101010, 0x808080, 0x202020},
       {0, 1, 2, 1, 0, 2}, IMG_GRAY, {0x10, 0x80, 0x20, 0x80, 0x10, 0x20}},
      {"white and black is Binary, white is 1", {0xFFFFFF, 0x000000}, {0, 1, 0, 1, 1, 0}, IMG_BINARY,
       {1, 0, 1, 0, 0, 1}},
      {"one black entry is Binary", {0x000000}, {0, 0, 0, 0, 0, 0}, IMG_BINARY, {0, 0, 0, 0, 0, 0}},
      {"black and grey is Gray", {0x000000, 0x7F7F7F}, {0, 1, 1, 0, 1, 0}, IMG_GRAY,
       {0, 0x7F, 0x7F, 0, 0x7F, 0}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    for (const char* format : {"PNG", "GIF"}) {
      const std::string path = dir.file(std::string("pal.") + format);
      ASSERT_EQ(write_image(path, format, 3, 2, IMG_MAP, c.pixels, c.palette), IMG_ERR_NONE) << c.what;
      const ReadImage r = read_image(path);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << c.what << " " << format;
      EXPECT_EQ(r.mode & 0xFF, c.space) << c.what << " " << format;
      EXPECT_EQ(r.pixels, c.expected) << c.what << " " << format;
      if (c.space == IMG_GRAY) {
        // The file held two or three colours, but a Gray image reports a full ramp in which entry
        // i has all three channels equal to i: entry 200 is 0xC8C8C8, as 200 is 0xC8.
        ASSERT_EQ(r.palette.size(), 256u) << c.what;
        EXPECT_EQ(r.palette[200], 0xC8C8C8u) << "the grey ramp replaces the file's palette";
      } else if (c.space == IMG_BINARY) {
        // The order is fixed as black then white, even where the file stored white first, which is
        // why the pixels of that case come back inverted.
        EXPECT_EQ(r.palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF})) << c.what;
      } else {
        // The palette may come back longer than it was written, so only its leading entries are
        // compared. The size check must stop the test first, or std::equal would read past the end
        // of a shorter one.
        ASSERT_GE(r.palette.size(), c.palette.size());
        EXPECT_TRUE(std::equal(c.palette.begin(), c.palette.end(), r.palette.begin()))
            << c.what << " " << format;
      }
    }
  }
}

// Rows come bottom first unless the top-down flag asks otherwise; RGB comes packed or
// as three planes.
TEST(FileReadData, RowOrderAndPacking) {
  ScratchDir dir;
  const int w = 4, h = 3;
  const std::vector<unsigned char> rgb = rgb_pattern(w, h);
  ASSERT_EQ(write_image(dir.file("a.png"), "PNG", w, h, IMG_RGB | IMG_PACKED, rgb), IMG_ERR_NONE);

  const ReadImage packed = read_image(dir.file("a.png"), 0, IMG_PACKED);
  EXPECT_EQ(packed.pixels, rgb);

  // Row y of the top-down result must equal row h - 1 - y of the bottom-first source. With w = 4
  // and h = 3 a row is 12 bytes, so row 0 is compared with source bytes 24 to 35.
  const ReadImage top = read_image(dir.file("a.png"), 0, IMG_PACKED | IMG_TOPDOWN);
  for (int y = 0; y < h; y++)
    EXPECT_TRUE(std::equal(rgb.begin() + (h - 1 - y) * w * 3, rgb.begin() + (h - y) * w * 3,
                           top.pixels.begin() + y * w * 3))
        << "row " << y;

  // Without IMG_PACKED each channel fills its own plane of w * h bytes. Pixel 5, channel 2 sits at
  // 2 * 12 + 5 = 29 here and at 3 * 5 + 2 = 17 in the packed source.
  const ReadImage planar = read_image(dir.file("a.png"), 0, 0);
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 3; c++)
      EXPECT_EQ(planar.pixels[size_t(c * w * h + i)], rgb[size_t(3 * i + c)]) << "pixel " << i << " channel " << c;
}

// The write side takes the caller's layout (packed or planar RGB, top-down flag) and
// the file holds the same picture whichever was given.
TEST(FileWriteData, ConvertsEveryLayoutToTheSamePicture) {
  ScratchDir dir;
  const int w = 5, h = 3;
  const std::vector<unsigned char> rgb = rgb_pattern(w, h);
  std::vector<unsigned char> planar(rgb.size()), top(rgb.size()), planar_top(rgb.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        // One sample is placed in all four layouts. For x = 1, y = 0, c = 2 with w = 5 and h = 3,
        // it is read from index 5 and goes to 31 in planar, 35 in top and 41 in planar_top.
        const unsigned char v = rgb[size_t((y * w + x) * 3 + c)];
        planar[size_t(c * w * h + y * w + x)] = v;
        top[size_t(((h - 1 - y) * w + x) * 3 + c)] = v;
        planar_top[size_t(c * w * h + (h - 1 - y) * w + x)] = v;
      }
  const struct {
    const char* what;
    int mode;
    const std::vector<unsigned char>* data;
  } cases[] = {{"packed", IMG_RGB | IMG_PACKED, &rgb},
               {"planar", IMG_RGB, &planar},
               {"packed top-down", IMG_RGB | IMG_PACKED | IMG_TOPDOWN, &top},
               {"planar top-down", IMG_RGB | IMG_TOPDOWN, &planar_top}};
  for (const auto& c : cases) {
    // TIFF is used because it is lossless, so the result can be compared byte for byte. Every pass
    // overwrites the same file and must give back the packed, bottom-first original.
    ASSERT_EQ(write_image(dir.file("a.tif"), "TIFF", w, h, c.mode, *c.data), IMG_ERR_NONE) << c.what;
    EXPECT_EQ(read_image(dir.file("a.tif")).pixels, rgb) << c.what;
  }
  // Binary takes any non-zero byte as 1.
  const std::vector<unsigned char> binary = {0, 1, 7, 255, 0, 0, 1, 0, 1, 0, 3, 3, 0, 0, 1};
  // The values 7, 255 and 3 come back as 1, so a caller may pass a 0/255 mask as it is, but cannot
  // expect the original bytes back.
  ASSERT_EQ(write_image(dir.file("b.tif"), "TIFF", w, h, IMG_BINARY, binary), IMG_ERR_NONE);
  const ReadImage r = read_image(dir.file("b.tif"));
  EXPECT_EQ(r.mode & 0xFF, IMG_BINARY);
  EXPECT_EQ(r.pixels, (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1}));
}

TEST(FileWriteInfo, RefusesWhatNoConversionCarries) {
  ScratchDir dir;
  int error = 0;
  FileCloser f{img_file_create(dir.file("a.tif").c_str(), "TIFF", &error)};
  ASSERT_NE(f.file, nullptr);
  unsigned char pixel[16] = {};
  // Calling out of order gives IMG_ERR_ACCESS, whereas a header the format cannot carry gives
  // IMG_ERR_DATA.
  EXPECT_EQ(img_file_write_data(f.file, pixel), IMG_ERR_ACCESS) << "pixels before any header";
  const struct {
    int width, height, mode, type;
  } refused[] = {{2, 2, IMG_GRAY, IMG_USHORT},     {2, 2, IMG_RGB, IMG_FLOAT},
                 {2, 2, IMG_CMYK, IMG_BYTE},       {2, 2, IMG_RGB | IMG_ALPHA, IMG_BYTE},
                 {0, 2, IMG_GRAY, IMG_BYTE},       {2, -1, IMG_GRAY, IMG_BYTE},
                 {IMG_MAX_SIDE + 1, 1, IMG_GRAY, IMG_BYTE}};
  for (const auto& r : refused)
    EXPECT_EQ(img_file_write_info(f.file, r.width, r.height, r.mode, r.type), IMG_ERR_DATA)
        << r.width << "x" << r.height << " mode " << r.mode << " type " << r.type;
  // This goes through the same file after all the refusals above, which shows that a refused
  // header leaves the file usable for a valid one.
  ASSERT_EQ(img_file_write_info(f.file, 2, 2, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
  EXPECT_EQ(img_file_write_data(f.file, pixel), IMG_ERR_NONE);
  // Writing the pixels uses up the header, so a second write needs a new img_file_write_info
  // first.
  EXPECT_EQ(img_file_write_data(f.file, pixel), IMG_ERR_ACCESS) << "one image per header";
}

TEST(FileSaveImage, WritesImageObjectsOfEveryKind) {
  ScratchDir dir;
  struct ImageDeleter {
    void operator()(Image* i) const { img_destroy(i); }
  };
  for (int space : {IMG_GRAY, IMG_RGB, IMG_MAP, IMG_BINARY}) {
    std::unique_ptr<Image, ImageDeleter> image(img_create(4, 3, space, IMG_BYTE));
    ASSERT_NE(image, nullptr);
    // The fill stays valid for each kind: 0 or 1 for Binary, and 0 to 2 for Map, inside the
    // three-entry palette set below. For the others i * 17 wraps in the cast, so 16 * 17 = 272 is
    // stored as 16.
    for (int i = 0; i < image->plane_size * image->plane_count; i++)
      image->data[i] = (unsigned char)(space == IMG_BINARY ? i % 2 : space == IMG_MAP ? i % 3 : i * 17);
    if (space == IMG_MAP) {
      image->palette[0] = 0xFF0000;
      image->palette[1] = 0x00FF00;
      image->palette[2] = 0x0000FF;
      // The count is set along with the entries, as it tells how many of them are in use.
      image->palette_count = 3;
    }
    int error = 0;
    ImageFile* file = img_file_create(dir.file("a.tif").c_str(), "TIFF", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(img_file_save_image(file, image.get()), IMG_ERR_NONE) << space;
    img_file_close(file);
    const ReadImage r = read_image(dir.file("a.tif"), 0, 0);  // planar, as image objects are
    ASSERT_EQ(r.error, IMG_ERR_NONE) << space;
    EXPECT_EQ(r.mode & 0xFF, space);
    EXPECT_EQ(r.pixels, std::vector<unsigned char>(image->data, image->data + image->plane_size * image->plane_count))
        << space;
    if (space == IMG_MAP) {
      EXPECT_EQ(r.palette[2], 0x0000FFu);
    }
  }
}

// The program's two image kinds in every format: accepted or refused (4) exactly as
// the format table says, and an accepted image reads back with its own format.
TEST(FormatTable, ColourAndProcessedFramesInEveryFormat) {
  // A refusal is expected at write_image and ends that case, as there is no image to read.
  // Accepted images are checked for format, width and height but not for pixels, because the table
  // includes the lossy JPEG.
  const struct {
    const char* format;
    bool colour, processed;
  } table[] = {{"AVI", true, true},  {"TIFF", true, true}, {"JPEG", true, true}, {"PNG", true, true},
               {"GIF", false, true}, {"BMP", true, true},  {"RAS", true, true},  {"LED", true, true},
               {"SGI", true, true},  {"PCX", true, true},  {"TGA", true, true},  {"PNM", true, true},
               {"ICO", true, true},  {"KRN", false, false}};
  ScratchDir dir;
  const int w = 12, h = 7;
  const std::vector<unsigned char> colour = rgb_pattern(w, h), grey = gray_pattern(w, h);
  for (const auto& row : table) {
    for (const bool is_colour : {true, false}) {
      const std::string what = std::string(row.format) + (is_colour ? " colour" : " processed");
      // The name has no extension, so format_of has to recognise each file by its content.
      const std::string path = dir.file("frame");
      const bool accepted = is_colour ? row.colour : row.processed;
      const int error = write_image(path, row.format, w, h, is_colour ? IMG_RGB | IMG_PACKED : IMG_GRAY,
                                    is_colour ? colour : grey);
      EXPECT_EQ(error, accepted ? IMG_ERR_NONE : IMG_ERR_DATA) << what;
      if (!accepted) continue;
      const ReadImage r = read_image(path);
      ASSERT_EQ(r.error, IMG_ERR_NONE) << what;
      EXPECT_EQ(format_of(path), row.format) << what;
      EXPECT_EQ(r.width, w) << what;
      EXPECT_EQ(r.height, h) << what;
    }
  }
  // "KRN" keeps only its signature.
  ASSERT_EQ(write_image(dir.file("k"), "KRN", w, h, IMG_GRAY, grey), IMG_ERR_DATA);
  // Creation succeeds and writes these nine bytes; the refusal comes at the header, so nothing
  // follows them.
  EXPECT_EQ(bytes_of(dir.file("k")), (std::vector<unsigned char>{'I', 'M', 'K', 'E', 'R', 'N', 'E', 'L', '\n'}));
  // "ICO" takes up to 255 pixels a side.
  for (const bool is_colour : {true, false}) {
    const int mode = is_colour ? IMG_RGB | IMG_PACKED : IMG_GRAY;
    // One buffer serves all the calls: 256 * 256 * 3 bytes cover even the largest accepted
    // picture, 255 x 255 in RGB, which needs 195075.
    const std::vector<unsigned char> big(256 * 256 * 3, 7);
    // Width and height are each taken over the limit alone, so a check on just one side would be
    // noticed.
    EXPECT_EQ(write_image(dir.file("i"), "ICO", 256, 10, mode, big), IMG_ERR_DATA);
    EXPECT_EQ(write_image(dir.file("i"), "ICO", 10, 256, mode, big), IMG_ERR_DATA);
    EXPECT_EQ(write_image(dir.file("i"), "ICO", 255, 255, mode, big), IMG_ERR_NONE);
  }
}

TEST(ColorDecode, SplitsAndJoinsTheThreeBytes) {
  unsigned char r = 0, g = 0, b = 0;
  // The three outputs come before the packed colour, in the order red, green, blue, with red in
  // bits 16 to 23.
  img_color_decode(&r, &g, &b, 0x00A1B2C3);
  EXPECT_EQ(r, 0xA1);
  EXPECT_EQ(g, 0xB2);
  EXPECT_EQ(b, 0xC3);
  img_color_decode(&r, &g, &b, 0xFF010203);  // the top byte is not a colour
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  // Encoding is the inverse for the low 24 bits and leaves the top byte zero, so a value such as
  // 0xFF010203 does not survive decoding and encoding unchanged.
  EXPECT_EQ(img_color_encode(0xA1, 0xB2, 0xC3), 0xA1B2C3u);
}

}  // namespace
