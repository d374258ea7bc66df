/*
 * Checks the basic image operations on pictures of a few pixels: creation, half-range
 * thresholding, Gaussian smoothing and binary-to-gray conversion. Each test creates its source and
 * destination images itself, passes raw pointers to the operation, then compares the returned
 * value and the bytes in the planes. The owning pointers free the images when a test ends, also
 * when an ASSERT leaves it early.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/imaging/image.h"

namespace {

struct ImageDeleter {
  // unique_ptr skips its deleter when it holds null, so a refused creation never reaches
  // img_destroy.
  void operator()(Image* image) const { img_destroy(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// The height is derived from the pixel count: 9 pixels at width 3 give 3 rows. The count must be a
// multiple of width, since the division drops a remainder but the copy still writes every pixel.
ImagePtr gray_from(const std::vector<unsigned char>& pixels, int width) {
  ImagePtr image(img_create(width, int(pixels.size()) / width, IMG_GRAY, IMG_BYTE));
  std::copy(pixels.begin(), pixels.end(), image->planes[0]);
  return image;
}

TEST(ImageCreate, RejectsInvalidSizesAndKinds) {
  EXPECT_EQ(img_create(0, 10, IMG_GRAY, IMG_BYTE), nullptr);
  EXPECT_EQ(img_create(10, -1, IMG_GRAY, IMG_BYTE), nullptr);
  EXPECT_EQ(img_create(IMG_MAX_SIDE + 1, 1, IMG_GRAY, IMG_BYTE), nullptr);
  EXPECT_EQ(img_create(10, 10, 99, IMG_BYTE), nullptr);
  EXPECT_EQ(img_create(10, 10, IMG_GRAY, 99), nullptr);
  // 16384 x 16384 RGB floats are 3 GiB: refused before any allocation.
  EXPECT_EQ(img_create(IMG_MAX_SIDE, IMG_MAX_SIDE, IMG_RGB, IMG_FLOAT), nullptr);
}

TEST(ImageCreate, ZeroFilledPlanesOfTheRightLayout) {
  ImagePtr rgb(img_create(4, 3, IMG_RGB, IMG_BYTE));
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->plane_count, 3);
  EXPECT_EQ(rgb->plane_size, 12);
  // The planes follow one another in a single block: 4 x 3 gives 12 per plane, so three planes
  // cover data[0] to data[35].
  EXPECT_EQ(rgb->planes[1], rgb->planes[0] + 12);
  for (int i = 0; i < 36; i++) EXPECT_EQ(rgb->data[i], 0);

  ImagePtr like(img_create_like(rgb.get()));
  ASSERT_NE(like, nullptr);
  EXPECT_EQ(like->width, 4);
  EXPECT_EQ(like->height, 3);
  EXPECT_EQ(like->color_space, IMG_RGB);
}

struct ThresholdCase {
  std::vector<unsigned char> pixels;
  int level;
  std::vector<unsigned char> binary;
};

// The level is (max - min) / 2 in whole numbers, without adding min, and only pixels strictly
// above it become 1. For 10, 13, 11, 12 the range is 3 and the level 1, so all four are set.
TEST(ImageThreshold, LevelIsHalfTheRangeNotTheMidpoint) {
  const ThresholdCase cases[] = {
      {{0, 127, 128, 255}, 127, {0, 0, 1, 1}},
      {{100, 150, 200, 120}, 50, {1, 1, 1, 1}},  // a dark marker on a bright frame is lost
      {{7, 7, 7, 7}, 0, {1, 1, 1, 1}},
      {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {{10, 13, 11, 12}, 1, {1, 1, 1, 1}},
  };
  for (const ThresholdCase& c : cases) {
    ImagePtr gray = gray_from(c.pixels, 2);
    ImagePtr binary(img_create(2, 2, IMG_BINARY, IMG_BYTE));
    EXPECT_EQ(img_threshold_half_range(gray.get(), binary.get()), c.level);
    EXPECT_EQ(std::vector<unsigned char>(binary->planes[0], binary->planes[0] + 4), c.binary);
  }
}

TEST(ImageGaussian, SmallSigmaCopiesLargerSigmaSmooths) {
  ImagePtr gray = gray_from({0, 0, 0, 0, 255, 0, 0, 0, 0}, 3);
  ImagePtr work(img_create_like(gray.get()));
  ASSERT_EQ(img_gaussian(gray.get(), work.get(), 0.1f), 1);
  EXPECT_EQ(std::vector<unsigned char>(work->planes[0], work->planes[0] + 9),
            std::vector<unsigned char>(gray->planes[0], gray->planes[0] + 9));
  ASSERT_EQ(img_gaussian(gray.get(), work.get(), 1.0f), 1);
  EXPECT_LT(work->planes[0][4], 255);
  // Pixel 0 touches the bright centre only diagonally, so smoothing along a single axis would
  // leave it 0.
  EXPECT_GT(work->planes[0][0], 0);
}

TEST(ImageConvert, BinaryToGrayGivesBlackAndWhite) {
  ImagePtr binary(img_create(3, 1, IMG_BINARY, IMG_BYTE));
  binary->planes[0][0] = 0;
  binary->planes[0][1] = 1;
  // Any nonzero value counts as set, so 7 must give 255 just as 1 does.
  binary->planes[0][2] = 7;
  ImagePtr gray(img_create(3, 1, IMG_GRAY, IMG_BYTE));
  EXPECT_EQ(img_convert_color_space(binary.get(), gray.get()), IMG_ERR_NONE);
  EXPECT_EQ(std::vector<unsigned char>(gray->planes[0], gray->planes[0] + 3),
            (std::vector<unsigned char>{0, 255, 255}));

  // A destination of another size, here 2 wide against 3, is refused with an error.
  ImagePtr other(img_create(2, 1, IMG_GRAY, IMG_BYTE));
  EXPECT_EQ(img_convert_color_space(binary.get(), other.get()), IMG_ERR_DATA);
}

}  // namespace
