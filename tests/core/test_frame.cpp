/*
 * Runs synthetic grey images through process_frame and checks the two things it changes: the image
 * itself, which is overwritten with black and white, and the module's globals for candidates,
 * contours and frame size. Frame tests send an image through the fixture's process and then read
 * pixels and globals. Those globals outlive a call, so the fixture frees them around each test,
 * while several tests send more than one frame on purpose to see what carries over. The last test
 * stands apart and checks the byte copy into an image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/track_slots.h"
#include "tests/core/binary_frame.h"

namespace {

ImagePtr make_gray(int width, int height, unsigned char value) {
  ImagePtr image(img_create(width, height, IMG_GRAY, IMG_BYTE));
  std::memset(image->planes[0], value, size_t(width) * size_t(height));
  return image;
}

// Every test starts and ends with the module state of a fresh run.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override { release(); }
  void TearDown() override { release(); }
  static void release() {
    free_tracking_state();
    free_candidates();
    // Some tests write this counter themselves without tracking a frame, so it is put back to 0
    // here as well as freeing the arrays.
    g_candidate_count = 0;
  }

  void process(Image* gray, int process_on, int track) {
    ImagePtr work = make_gray(gray->width, gray->height, 0);
    ProcessFlags flags{process_on, track, 0};
    process_frame(nullptr, gray, work.get(), &flags, 0.0, 0.0);
  }
};

// The level is (high - low) / 2, without adding low. For 100..200 it is 50, so the whole frame
// turns white; for 0..60 it is 30, and a pixel of exactly 30 goes dark because the comparison is
// strictly greater.
TEST_F(Frame, ThresholdIsHalfTheRange) {
  // 67 x 5 pixels: not a whole number of the byte loops' blocks, so their tails count too.
  constexpr int kW = 67, kH = 5, kCount = kW * kH;
  struct Case { unsigned char low, high; bool extremes_last; int level; };
  // low is the darkest value of the frame, high the brightest; pixels up to the level go dark.
  const Case cases[] = {{0, 255, false, 127}, {100, 200, false, 50}, {10, 11, false, 0},
                        {40, 40, false, 0},   {0, 0, false, 0},      {90, 250, true, 80},
                        {0, 60, true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.low) << ".." << int(c.high));
    ImagePtr gray = make_gray(kW, kH, c.low);
    if (c.extremes_last) {
      // Mid values everywhere; the darkest and brightest only in the last two pixels.
      std::memset(gray->planes[0], (c.low + c.high) / 2, kCount);
      // For 0..60 the other pixels are 30. A scan that missed these two would find a range of 0
      // and a level of 0, and would turn the 30s white.
      gray->planes[0][kCount - 2] = c.low;
      gray->planes[0][kCount - 1] = c.high;
    } else {
      for (int i = 0; i < kCount; i++)
        gray->planes[0][i] = (unsigned char)(c.low + i % (c.high - c.low + 1));
    }
    std::vector<unsigned char> before(gray->planes[0], gray->planes[0] + kCount);
    process(gray.get(), 1, 0);
    for (int i = 0; i < kCount; i++)
      ASSERT_EQ(gray->planes[0][i], before[size_t(i)] > c.level ? 255 : 0)
          << "value " << int(before[size_t(i)]) << " at " << i;
  }
}

TEST_F(Frame, ProcessOffLeavesEverythingAlone) {
  ImagePtr gray = make_gray(40, 30, 0);
  for (int i = 0; i < 40 * 30; i++) gray->planes[0][i] = (unsigned char)(i * 7);
  std::vector<unsigned char> before(gray->planes[0], gray->planes[0] + 40 * 30);
  g_candidate_count = 7;
  process(gray.get(), 0, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), gray->planes[0]));
  EXPECT_EQ(g_candidate_count, 7);
  EXPECT_EQ(g_candidates, nullptr);
  EXPECT_EQ(g_contours, nullptr);
}

// A grey frame with dark squares of side 11 on a light background.
ImagePtr squares_frame(int width, int height, const std::vector<std::pair<int, int>>& corners) {
  ImagePtr gray = make_gray(width, height, 230);
  // Dark 20 on light 230 gives a level of 105, so the squares become 0 and the background 255.
  for (auto [row, col] : corners) fill_rect(gray.get(), row, col, 11, 11, 20);
  return gray;
}

TEST_F(Frame, OnlyTrackExactlyOneTracks) {
  for (int track : {0, 2, -1}) {
    ImagePtr gray = squares_frame(60, 40, {{10, 10}});
    process(gray.get(), 1, track);
    EXPECT_EQ(g_candidates, nullptr) << track;
    EXPECT_EQ(g_contours, nullptr) << track;
    EXPECT_EQ(pixel(gray.get(), 10, 10), 0);
    EXPECT_EQ(pixel(gray.get(), 5, 5), 255);
  }
}

TEST_F(Frame, TrackedFrameFindsTheContours) {
  ImagePtr gray = squares_frame(120, 60, {{10, 10}, {10, 40}, {30, 80}});
  process(gray.get(), 1, 1);
  ASSERT_NE(g_candidates, nullptr);
  ASSERT_NE(g_contours, nullptr);
  EXPECT_EQ(g_tracking_initialized, 1);
  EXPECT_EQ(g_candidate_count, 3);
  EXPECT_EQ(g_frame_width, 120);
  EXPECT_EQ(g_frame_height, 60);
  // Contours are expected in the order a row by row scan meets their top left pixels.
  const int starts[3][2] = {{10, 10}, {10, 40}, {30, 80}};
  for (int i = 0; i < 3; i++) {
    // The outline of an 11 by 11 square has 4 * 10 = 40 pixels, and the contour holds one point
    // more.
    EXPECT_EQ(g_contours[i]->count(), 41);
    EXPECT_EQ(*g_contours[i]->vertex(0) == Vector2(float(starts[i][0]), float(starts[i][1])), 1);
    EXPECT_EQ(g_contours[i]->capacity(), CONTOUR_MAX_POINTS);
  }
  // The grey frame now shows the binary frame.
  for (int i = 0; i < 120 * 60; i++) ASSERT_TRUE(gray->planes[0][i] == 0 || gray->planes[0][i] == 255);
  EXPECT_EQ(pixel(gray.get(), 15, 15), 0);
  EXPECT_EQ(pixel(gray.get(), 5, 5), 255);
}

TEST_F(Frame, EveryTrackedFrameStartsWithEmptyValidCandidates) {
  ImagePtr first = squares_frame(60, 40, {{10, 10}});
  process(first.get(), 1, 1);
  // Index 6 lies beyond the single candidate of these frames, so clearing just the entries in use
  // would leave this vertex and the invalid mark behind.
  MarkerCandidate* spare = g_candidates[6];
  spare->reserve(4);
  spare->append(Vector2(1, 1));
  spare->invalidate();
  spare->code = 30;
  g_contours[8]->append(Vector2(2, 2));

  ImagePtr second = squares_frame(60, 40, {{20, 30}});
  process(second.get(), 1, 1);
  EXPECT_EQ(g_candidate_count, 1);
  EXPECT_EQ(g_candidates[6], spare);
  EXPECT_EQ(spare->count(), 0);
  EXPECT_EQ(spare->is_valid(), 1);
  EXPECT_EQ(spare->code, 30);  // results of earlier frames are kept
  EXPECT_EQ(g_contours[8]->count(), 0);
}

TEST_F(Frame, FrameWithoutObjectsHasNoCandidates) {
  ImagePtr first = squares_frame(60, 40, {{10, 10}});
  process(first.get(), 1, 1);
  // A flat frame has a range of 0 and so a level of 0; 180 is above it, everything turns white and
  // nothing dark is left to trace.
  ImagePtr blank = make_gray(60, 40, 180);
  process(blank.get(), 1, 1);
  EXPECT_EQ(g_candidate_count, 0);
  for (int i = 0; i < MAX_CANDIDATES; i++) {
    EXPECT_EQ(g_candidates[i]->count(), 0);
    EXPECT_EQ(g_candidates[i]->is_valid(), 1);
  }
  for (int i = 0; i < 60 * 40; i++) ASSERT_EQ(blank->planes[0][i], 255);
}

TEST_F(Frame, FirstTrackedFrameResetsTheTrackSlots) {
  // The slot is dirtied after the fixture's cleanup, so the reset seen below has to come from the
  // first tracked frame.
  g_track_slots[3].active = 1;
  g_track_slots[3].last_center.set(5, 5);
  ImagePtr gray = squares_frame(60, 40, {{10, 10}});
  process(gray.get(), 1, 1);
  for (const TrackSlot& slot : g_track_slots) {
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.filter, nullptr);
    EXPECT_EQ(slot.last_center == Vector2(-100, -100), 1);
  }
}

TEST_F(Frame, FrameLargerThanTheMapsIsBinarisedButNotTracked) {
  // Such a frame has no candidates, and the maps keep the last tracked frame's size.
  ImagePtr first = squares_frame(60, 40, {{10, 10}});
  process(first.get(), 1, 1);
  ASSERT_EQ(g_candidate_count, 1);

  struct Case { int width, height; bool tracked; };
  // The limit goes by pixel count, not by width: 320 x 240 is 76800 and fits, 321 x 240 is 77040
  // and does not, and 1000 x 76 is 76000 and fits.
  const Case cases[] = {{320, 240, true}, {321, 240, false}, {640, 480, false}, {1000, 76, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    g_candidate_count = 1;
    ImagePtr gray = squares_frame(c.width, c.height, {{c.height - 20, c.width - 20}, {10, 10}});
    process(gray.get(), 1, 1);
    EXPECT_EQ(g_candidate_count, c.tracked ? 2 : 0);
    EXPECT_EQ(g_frame_width, c.tracked ? c.width : 60);
    EXPECT_EQ(pixel(gray.get(), c.height - 15, c.width - 15), 0);
    EXPECT_EQ(pixel(gray.get(), 5, 5), 255);
    if (!c.tracked) continue;
    // Restore the small frame so that the next untracked case has a known width.
    process(first.get(), 1, 1);
  }
}

TEST_F(Frame, InvalidImageSizeChangesNothing) {
  // A grey image of zero size: the binary image cannot be made.
  Image gray;
  gray.width = 0;
  gray.height = 0;
  ProcessFlags flags{1, 1, 0};
  g_candidate_count = 4;
  // An oversized frame sets the count to 0, but this failure must return before the count or the
  // arrays are touched.
  process_frame(nullptr, &gray, &gray, &flags, 0.0, 0.0);
  EXPECT_EQ(g_candidate_count, 4);
  EXPECT_EQ(g_candidates, nullptr);
}

TEST_F(Frame, FreeingIsSafeBeforeAndAfterTracking) {
  free_tracking_state();
  free_candidates();
  EXPECT_EQ(g_contours, nullptr);
  EXPECT_EQ(g_candidates, nullptr);

  ImagePtr gray = squares_frame(60, 40, {{10, 10}});
  process(gray.get(), 1, 1);
  g_track_slots[2].filter = kalman_alloc(16, 8);
  free_tracking_state();
  EXPECT_EQ(g_contours, nullptr);
  EXPECT_EQ(g_tracking_initialized, 0);
  EXPECT_EQ(g_track_slots[2].filter, nullptr);
  free_candidates();
  EXPECT_EQ(g_candidates, nullptr);

  // Tracking again sets everything up again.
  process(gray.get(), 1, 1);
  EXPECT_EQ(g_tracking_initialized, 1);
  EXPECT_EQ(g_candidate_count, 1);
}

TEST(CopyToImage, CopiesTheFramesBytes) {
  ImagePtr dst = make_gray(5, 3, 0);
  // One byte more than the 5 * 3 = 15 the image holds. Values start at 1 so that a byte left
  // uncopied would show as 0.
  unsigned char src[16];
  for (int i = 0; i < 16; i++) src[i] = (unsigned char)(i + 1);
  copy_to_image(src, dst.get());
  for (int i = 0; i < 15; i++) EXPECT_EQ(dst->planes[0][i], i + 1);
}

}  // namespace
