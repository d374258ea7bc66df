#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/candidate_chain.h"
#include "core/candidate_rules.h"
#include "tests/core/shape_fixture.h"

using namespace shape_test;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ChainRules, PerimeterTable) {
  struct {
    float perimeter;
    int ok;
  } cases[] = {{99.9f, 0}, {std::nextafter(100.0f, 0.0f), 0}, {100.0f, 1}, {250.0f, 1}, {0.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(perimeter_large_enough(c.perimeter), c.ok) << c.perimeter;
}

TEST(ChainRules, PerimeterChangeTable) {
  struct {
    float before, after;
    int ok;
  } cases[] = {
      {100.0f, 112.0f, 1},  {112.0f, 100.0f, 1},  {100.0f, 112.00001f, 0}, {100.0f, 87.99f, 0},
      {150.0f, 150.0f, 1},  {100.0f, kNaN, 1},    {kNaN, 100.0f, 1},       {100.0f, kInf, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(perimeter_change_small(c.before, c.after), c.ok) << c.before << " -> " << c.after;
}

TEST(ChainRules, HysteresisTable) {
  struct {
    Vector2 corner;
    bool held;
  } cases[] = {
      {{11.9f, 10.0f}, true},  {{10.0f, 8.1f}, true},   {{12.0f, 10.0f}, false},
      {{10.0f, 7.5f}, false},  {{10.0f, 10.0f}, true},  {{kNaN, 10.0f}, false},
  };
  for (const auto& c : cases) {
    Vector2 corner = c.corner;
    Vector2 previous(10.0f, 10.0f);
    hold_corner(corner, previous);
    if (c.held) {
      EXPECT_EQ(corner, Vector2(10.0f, 10.0f)) << c.corner.x << "," << c.corner.y;
    } else {
      EXPECT_EQ(std::isnan(corner.x), std::isnan(c.corner.x));
      if (!std::isnan(c.corner.x)) {
        EXPECT_EQ(corner, c.corner);
      }
    }
    // The previous value follows the corner in every case.
    EXPECT_EQ(std::isnan(previous.x), std::isnan(corner.x));
    if (!std::isnan(corner.x)) {
      EXPECT_EQ(previous, corner);
    }
  }
}

// One contour and one candidate run through the chain on a light frame.
struct ChainRun {
  BinaryFrame frame;
  MarkerCandidate candidate;
  std::unique_ptr<Traced> traced;

  void fill_square(int r0, int c0, int r1, int c1) {
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) frame.set(r, c, 0);
  }
  void run(int use_kalman) {
    traced.reset(new Traced(frame));
    ASSERT_EQ(traced->count, 1);
    run_candidate_chain(&(*traced)[0], &candidate, use_kalman);
  }
};

TEST(CandidateChain, RejectionsKeepTheListOfTheStageBefore) {
  struct Case {
    const char* name;
    int r1, c1;  // filled square from (20, 40)
    int valid;
    int points;
  } cases[] = {
      {"perimeter 96: rejected before the corners", 44, 64, 0, 4},
      {"perimeter 100.0: goes on", 45, 65, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainRun chain;
    chain.fill_square(20, 40, c.r1, c.c1);
    chain.candidate.code = 30;
    chain.run(0);
    EXPECT_EQ(chain.candidate.is_valid(), c.valid);
    EXPECT_EQ(chain.candidate.count(), c.points);
    if (!c.valid) {
      EXPECT_EQ(*chain.candidate.vertex(2), Vector2(float(c.r1), float(c.c1)));
    }
    EXPECT_EQ(chain.candidate.code, 30);
  }
}

TEST(CandidateChain, TriangleIsRejectedByTheCornerSelection) {
  ChainRun chain;
  for (int r = 30; r <= 90; r++)
    for (int c = 100 - (r - 30); c <= 100 + (r - 30) / 2; c++) chain.frame.set(r, c, 0);
  chain.run(0);
  EXPECT_EQ(chain.candidate.is_valid(), 0);
  EXPECT_EQ(chain.candidate.count(), 3);
}

TEST(CandidateChain, DiscChangesThePerimeterTooMuch) {
  // Four of the disc polygon's vertices become corners (perimeter about 148); lines fitted
  // to the arcs between them meet far outside (about 220).
  ChainRun chain;
  for (int r = 60; r <= 140; r++)
    for (int c = 110; c <= 190; c++)
      if ((r - 100) * (r - 100) + (c - 150) * (c - 150) <= 900) chain.frame.set(r, c, 0);
  chain.candidate.code = 30;
  chain.run(0);
  EXPECT_EQ(chain.candidate.is_valid(), 0);
  ASSERT_EQ(chain.candidate.count(), 4);  // the refined corners that failed the test
  EXPECT_GT(chain.candidate.perimeter(), 148.0f + 12.0f);
  EXPECT_EQ(chain.candidate.code, 30);
}

// Edges along pixel rows are those rows: the upright square keeps its corner pixels, the
// track association finds it again, and identification reads the dark square's cells (all
// black: no code) while the hysteresis works on the corners earlier frames left.
TEST(CandidateChain, UprightSquareKeepsItsCornerPixelsThroughTheChain) {
  clear_tracks();
  ChainRun chain;
  chain.fill_square(60, 100, 110, 150);
  chain.candidate.code = 40;
  chain.candidate.corner_b.set(5, 5);
  chain.candidate.prev_corner_b.set(5, 6);  // within 2: held
  chain.candidate.corner_a.set(50, 50);
  chain.candidate.prev_corner_a.set(20, 20);
  chain.run(1);
  EXPECT_EQ(chain.candidate.is_valid(), 1);
  ASSERT_EQ(chain.candidate.count(), 4);
  const Vector2 pixels[4] = {{60, 100}, {60, 150}, {110, 150}, {110, 100}};
  for (int k = 0; k < 4; k++) {
    const Vector2& p = *chain.candidate.vertex(k);
    EXPECT_NE(std::find(std::begin(pixels), std::end(pixels), p), std::end(pixels)) << p.x << ", " << p.y;
    EXPECT_EQ(chain.candidate.cells[k].corner, p) << k;
  }
  EXPECT_EQ(chain.candidate.code, 40);
  EXPECT_EQ(chain.candidate.corner_b, Vector2(5, 6));
  EXPECT_EQ(chain.candidate.prev_corner_b, Vector2(5, 6));
  EXPECT_EQ(chain.candidate.corner_a, Vector2(50, 50));
  EXPECT_EQ(chain.candidate.prev_corner_a, Vector2(50, 50));
  EXPECT_EQ(active_tracks(), 1);
  EXPECT_TRUE(std::isfinite(g_track_slots[0].last_center.x));
  EXPECT_TRUE(marked(85, 125));  // the cells were filled

  // The same again is the same track.
  chain.run(1);
  EXPECT_EQ(active_tracks(), 1);
  clear_tracks();
}

TEST(CandidateChain, CodeTwentyInTheRecordSkipsTheTrack) {
  for (int code : {20, 0}) {
    clear_tracks();
    ChainRun chain;
    chain.fill_square(60, 100, 110, 150);
    chain.candidate.code = code;
    chain.run(1);
    EXPECT_EQ(active_tracks(), code == 20 ? 0 : 1) << code;
    chain.run(0);  // the switch off: never associated
    EXPECT_EQ(active_tracks(), code == 20 ? 0 : 1) << code;
  }
  clear_tracks();
}

}  // namespace
