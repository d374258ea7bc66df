// The sample video: its scene is trackable, and the files the build made hold it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/frame.h"
#include "platform/imaging/image_file.h"
#include "tools/sample_scene.h"
#include "tests/core/track_rendered_frame.h"

namespace {

// Markers whose tracked corners lie on the drawn ones, with their code read right.
int tracked_markers(const MarkerFrame& frame, const MarkerCorners* drawn) {
  // The loops below read g_candidates and g_candidate_count, which this call fills from the frame,
  // so it has to run before them.
  track_rendered_frame(frame);

  int found = 0;
  for (int k = 0; k < SAMPLE_MARKER_COUNT; ++k) {
    for (int i = 0; i < g_candidate_count; ++i) {
      const MarkerCandidate& c = *g_candidates[i];
      if (!c.is_valid() || c.code != SAMPLE_CODES[k]) continue;
      // A candidate's x is held against the drawn row and its y against the column. Corners b and
      // c must both lie within 2.5 pixels of the drawn ones.
      if (std::hypot(c.corner_b.x - drawn[k].b.row, c.corner_b.y - drawn[k].b.col) < 2.5 &&
          std::hypot(c.corner_c.x - drawn[k].c.row, c.corner_c.y - drawn[k].c.col) < 2.5) {
        ++found;
        // Each drawn marker counts once even if several candidates carry its code, so found cannot
        // exceed SAMPLE_MARKER_COUNT.
        break;
      }
    }
  }
  return found;
}

TEST(SampleScene, EveryMarkerIsTrackedWithItsCode) {
  int frames = 0, markers = 0, total = 0;
  for (int i = 0; i < SAMPLE_FRAME_COUNT; i += 10) {
    MarkerFrame frame;
    MarkerCorners drawn[SAMPLE_MARKER_COUNT];
    ASSERT_TRUE(sample_scene_frame(i, &frame, drawn)) << "frame " << i;
    const int found = tracked_markers(frame, drawn);
    markers += found;
    total += SAMPLE_MARKER_COUNT;
    ++frames;
    // One marker may be missed in each sampled frame; a second miss fails the test.
    EXPECT_GE(found, SAMPLE_MARKER_COUNT - 1) << "frame " << i;
  }
  std::printf("sample scene: %d of %d markers tracked over %d frames\n", markers, total, frames);
}

TEST(SampleScene, LoopsWithoutAJump) {
  MarkerFrame first, after_last;
  ASSERT_TRUE(sample_scene_frame(0, &first, nullptr));
  // SAMPLE_FRAME_COUNT is one past the last frame index, so this asks for the frame that would
  // follow the end, which must be frame 0 again.
  ASSERT_TRUE(sample_scene_frame(SAMPLE_FRAME_COUNT, &after_last, nullptr));
  EXPECT_EQ(first.pixels, after_last.pixels);
}

class SampleFile : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleFile, HoldsEveryFrameOfTheScene) {
  // Done before the open because one of the two parameters is an AVI file.
  img_register_avi_format();
  const std::string path = std::string(TALMORA_SAMPLE_DIR) + "/" + GetParam();
  int error = -1;
  ImageFile* file = img_file_open(path.c_str(), &error);
  ASSERT_NE(file, nullptr) << path << ": error " << error;
  int count = 0;
  img_file_get_info(file, nullptr, nullptr, &count);
  EXPECT_EQ(count, SAMPLE_FRAME_COUNT);

  std::vector<unsigned char> pixels(size_t(MARKER_FRAME_WIDTH) * MARKER_FRAME_HEIGHT);
  for (int i : {0, 1, 157, SAMPLE_FRAME_COUNT - 1}) {
    int width = 0, height = 0, mode = 0, type = -1;
    ASSERT_EQ(img_file_read_info(file, i, &width, &height, &mode, &type), IMG_ERR_NONE) << i;
    EXPECT_EQ(width, MARKER_FRAME_WIDTH);
    EXPECT_EQ(height, MARKER_FRAME_HEIGHT);
    EXPECT_EQ(mode & 0xFF, IMG_GRAY) << i;
    // The read takes no frame index: it delivers the frame chosen by the img_file_read_info call
    // above, so the two calls must stay paired in this order.
    ASSERT_EQ(img_file_read_data(file, pixels.data(), 1, 0), IMG_ERR_NONE) << i;
    MarkerFrame want;
    ASSERT_TRUE(sample_scene_frame(i, &want, nullptr));
    // Every byte must match, so the files have to store the gray pixels without loss.
    EXPECT_TRUE(pixels == want.pixels) << GetParam() << " frame " << i << " differs";
  }
  img_file_close(file);
}

INSTANTIATE_TEST_SUITE_P(Files, SampleFile, ::testing::Values("markers.avi", "markers.tif"));

}  // namespace
