// The whole road of a frame through the shape stages: rendered markers go through
// process_frame and come back with their code and oriented corners.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/frame.h"
#include "core/track_slots.h"
#include "tests/core/shape_fixture.h"
#include "tools/marker_render.h"

using namespace shape_test;

namespace {

class RenderedChain : public testing::Test {
 protected:
  // Fresh records and no tracks: the next tracked frame sets them up again.
  static void fresh_state() {
    free_tracking_state();
    free_candidates();
    g_candidate_count = 0;
  }
  void SetUp() override {
    fresh_state();
    gray_ = img_create(MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY, IMG_BYTE);
    work_ = img_create(MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY, IMG_BYTE);
  }
  void TearDown() override {
    img_destroy(gray_);
    img_destroy(work_);
    fresh_state();
  }
  void process(const MarkerFrame& frame, int use_kalman) {
    std::memcpy(gray_->planes[0], frame.pixels.data(), frame.pixels.size());
    ProcessFlags flags{1, 1, use_kalman};
    process_frame(nullptr, gray_, work_, &flags, 0.0, 0.0);
  }
  // The one valid candidate of the last frame, or null.
  MarkerCandidate* only_marker() {
    MarkerCandidate* found = nullptr;
    int valid = 0;
    for (int i = 0; i < g_candidate_count; i++)
      if (g_candidates[i]->is_valid()) found = g_candidates[i], valid++;
    return valid == 1 ? found : nullptr;
  }
  Image* gray_ = nullptr;
  Image* work_ = nullptr;
};

double distance(const Vector2& p, const MarkerPoint& q) { return std::hypot(p.x - q.row, p.y - q.col); }

void expect_corners(const MarkerCandidate& m, const MarkerCorners& truth, double tolerance) {
  EXPECT_LT(distance(m.corner_b, truth.b), tolerance);
  EXPECT_LT(distance(m.corner_a, truth.a), tolerance);
  EXPECT_LT(distance(m.corner_c, truth.c), tolerance);
  EXPECT_LT(distance(m.corner_d, truth.d), tolerance);
}

TEST_F(RenderedChain, EveryCodeSizeAndOrientationReadsBack) {
  int frames = 0;
  for (int code : {20, 30, 40, 50, 60}) {
    for (double side : {48.0, 75.0, 110.0}) {
      for (int turn = 0; turn < 4; turn++) {
        // 17 degrees off the axes: no two corners share a row.
        const double angle = 17.0 + 90.0 * turn;
        const double row = 118.0 + 3 * turn, col = 157.0 + 5 * turn;
        const MarkerCorners truth = marker_square(row, col, side, angle);
        MarkerFrame frame = marker_frame_new();
        ASSERT_TRUE(marker_draw_quad(frame, code, truth));
        process(frame, 0);
        SCOPED_TRACE("code " + std::to_string(code) + " side " + std::to_string(side) + " turn " +
                     std::to_string(turn));
        ASSERT_EQ(g_candidate_count, 1);
        const MarkerCandidate* m = only_marker();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->code, code);
        expect_corners(*m, truth, 1.5);
        frames++;
      }
    }
  }
  EXPECT_EQ(frames, 60);
}

TEST_F(RenderedChain, BlurNoiseAndPerspective) {
  struct Case {
    int code;
    MarkerPose pose;
    double blur, noise;
  } cases[] = {
      {40, marker_pose(500, 50, 25, -10, 10, -5, 8, 380), 0.7, 3.0},
      {60, marker_pose(450, 50, -30, 20, 200, 10, -5, 400), 0.5, 2.0},
      {30, marker_pose(520, 50, 10, 35, 100, 0, 0, 420), 0.0, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    MarkerFrame frame = marker_frame_new();
    MarkerCorners truth;
    ASSERT_TRUE(marker_draw_pose(frame, c.code, c.pose, &truth));
    marker_frame_blur(frame, c.blur);
    marker_frame_noise(frame, c.noise, 7);
    process(frame, 0);
    const MarkerCandidate* m = only_marker();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, c.code);
    expect_corners(*m, truth, 1.5);
  }
}

TEST_F(RenderedChain, TenMarkersAtOnce) {
  MarkerFrame frame = marker_frame_new();
  const int codes[] = {20, 30, 40, 50, 60};
  for (int i = 0; i < 10; i++)
    ASSERT_TRUE(marker_draw_quad(frame, codes[i % 5],
                                 marker_square(60 + 120 * (i / 5), 32 + 64 * (i % 5), 40, 15 + 7 * i)));
  process(frame, 1);
  ASSERT_EQ(g_candidate_count, 10);
  int per_code[7] = {};
  for (int i = 0; i < 10; i++) {
    EXPECT_TRUE(g_candidates[i]->is_valid()) << i;
    per_code[g_candidates[i]->code / 10]++;
  }
  for (int code : codes) EXPECT_EQ(per_code[code / 10], 2) << code;
  // New records hold code 0, so in their first frame the light markers open tracks too.
  EXPECT_EQ(active_tracks(), 10);
}

TEST_F(RenderedChain, RejectedContoursStayCountedButInvalid) {
  // Two dark discs: traced and counted, then rejected by the perimeter-change test.
  MarkerFrame frame = marker_frame_new();
  for (int r = 0; r < MARKER_FRAME_HEIGHT; r++)
    for (int c = 0; c < MARKER_FRAME_WIDTH; c++) {
      const int left = (r - 100) * (r - 100) + (c - 90) * (c - 90);
      const int right = (r - 130) * (r - 130) + (c - 230) * (c - 230);
      if (left <= 900 || right <= 1225) frame.pixels[size_t(r) * MARKER_FRAME_WIDTH + c] = 30;
    }
  process(frame, 0);
  ASSERT_EQ(g_candidate_count, 2);
  EXPECT_EQ(g_candidates[0]->is_valid(), 0);
  EXPECT_EQ(g_candidates[1]->is_valid(), 0);
  EXPECT_EQ(g_candidates[0]->code, 0);
}

TEST_F(RenderedChain, MovingMarkerKeepsOneTrack) {
  for (int i = 0; i < 30; i++) {
    const MarkerCorners truth = marker_square(80 + 1.5 * i, 100 + 2.0 * i, 70, 23);
    MarkerFrame frame = marker_frame_new();
    ASSERT_TRUE(marker_draw_quad(frame, 40, truth));
    process(frame, 1);
    SCOPED_TRACE("frame " + std::to_string(i));
    const MarkerCandidate* m = only_marker();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, 40);
    expect_corners(*m, truth, 1.5);
  }
  EXPECT_EQ(active_tracks(), 1);
  EXPECT_EQ(g_track_slots[0].active, 1);
}

TEST_F(RenderedChain, HysteresisHoldsSmallMovesExceptForTheLightMarker) {
  struct Case {
    int code;
    bool held;
  } cases[] = {{40, true}, {20, false}};
  for (const auto& c : cases) {
    fresh_state();
    SCOPED_TRACE("code " + std::to_string(c.code));
    MarkerFrame first = marker_frame_new();
    marker_draw_quad(first, c.code, marker_square(120, 160, 80, 20));
    process(first, 0);
    const MarkerCandidate* m = only_marker();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->code, c.code);
    const Vector2 b1 = m->corner_b, prev1 = m->prev_corner_b;

    // One pixel across: every corner moved less than 2.
    MarkerFrame moved = marker_frame_new();
    marker_draw_quad(moved, c.code, marker_square(120, 161, 80, 20));
    process(moved, 0);
    m = only_marker();
    ASSERT_NE(m, nullptr);
    if (c.held) {
      EXPECT_EQ(m->corner_b, b1);
      EXPECT_EQ(m->prev_corner_b, b1);
    } else {
      EXPECT_NEAR(m->corner_b.y, b1.y + 1.0f, 0.5f);
      EXPECT_EQ(m->prev_corner_b, prev1);  // never updated for the light marker
    }

    // Four pixels: the corners follow.
    MarkerFrame far = marker_frame_new();
    marker_draw_quad(far, c.code, marker_square(120, 164, 80, 20));
    process(far, 0);
    m = only_marker();
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->corner_b.y, b1.y + 4.0f, 0.5f);
  }
}

TEST_F(RenderedChain, LightMarkerCodeInTheRecordSkipsTheTrack) {
  struct Case {
    int code;
    bool second_frame_associated;
  } cases[] = {{20, false}, {50, true}};
  for (const auto& c : cases) {
    fresh_state();
    SCOPED_TRACE("code " + std::to_string(c.code));
    MarkerFrame first = marker_frame_new();
    marker_draw_quad(first, c.code, marker_square(120, 160, 70, 20));
    process(first, 1);  // a new record holds code 0: associated, slot 0 opens
    ASSERT_EQ(active_tracks(), 1);
    const Vector2 centre = g_track_slots[0].last_center;

    MarkerFrame moved = marker_frame_new();
    marker_draw_quad(moved, c.code, marker_square(123, 164, 70, 20));
    process(moved, 1);
    EXPECT_EQ(active_tracks(), 1);
    EXPECT_EQ(g_track_slots[0].last_center != centre, c.second_frame_associated ? 1 : 0);
  }
}

// Markers held upright or nearly so, fresh in every frame: blur, noise, sizes and sub-pixel
// positions of a webcam. An edge that lies along one pixel row must not lose the marker.
TEST_F(RenderedChain, UprightMarkersAreIdentified) {
  const double angles[] = {0.0, 0.1, -0.1, 0.25, -0.25, 0.5, -0.5, 1.0, -1.0, 15.0};
  constexpr int kVariants = 8;
  for (double angle : angles) {
    int identified = 0, frames = 0;
    for (int code : {20, 30, 40, 50, 60}) {
      for (int v = 0; v < kVariants; v++) {
        fresh_state();
        const double side = 40.0 + 7.0 * v;
        const double row = 120.0 + 0.37 * v, col = 160.0 - 0.61 * v + 0.13 * code / 10;
        const MarkerCorners truth = marker_square(row, col, side, angle + 90.0 * (v % 4));
        MarkerFrame frame = marker_frame_new();
        ASSERT_TRUE(marker_draw_quad(frame, code, truth));
        marker_frame_blur(frame, 0.5 + 0.25 * (v % 3));
        marker_frame_noise(frame, 2.0 + v % 5, std::uint32_t(1000 * code + v));
        process(frame, 0);
        frames++;
        const MarkerCandidate* m = only_marker();
        // Right code and orientation: each oriented corner near its own true corner.
        const double near = side / 4;
        if (m != nullptr && m->code == code && distance(m->corner_b, truth.b) < near &&
            distance(m->corner_a, truth.a) < near && distance(m->corner_c, truth.c) < near &&
            distance(m->corner_d, truth.d) < near)
          identified++;
      }
    }
    const double rate = 100.0 * identified / frames;
    std::printf("upright angle %+.2f: %d of %d identified (%.1f %%)\n", angle, identified, frames, rate);
    RecordProperty("angle_" + std::to_string(angle), identified);
    // Still lost: an edge of one or two rows, fitted as column against row, is tilted by
    // the pixels of a rounded corner and moves its refined corners off.
    EXPECT_GE(rate, 80.0) << "angle " << angle;
  }
}

}  // namespace
