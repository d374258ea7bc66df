/*
 * Checks the corner filter at two levels: kalman_step on a single filter, and associate_track,
 * which matches a candidate to one of ten slots or opens a slot for it. A step replaces the
 * measured corners passed to it with filtered ones and returns 1 when the NIS is under 50.
 * Expected numbers come from cases worked by hand and from PlainFilter, which repeats the
 * equations on dense matrices and must agree bit for bit. The slots are global, so the Tracks
 * fixture frees their filters and resets them around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/kalman.h"
#include "core/track_slots.h"
#include "plain_matrix.h"
#include "tests/float_bits.h"

namespace {

constexpr int kCorners = 4;

// Four corners of an axis-aligned square of the given side about (row, col).
void square_corners(double row, double col, double side, double* rows, double* cols) {
  // The corners go round the outline. About (50, 80) with side 20 they are (40, 70), (40, 90),
  // (60, 90) and (60, 70).
  const double h = side / 2;
  const double r[4] = {row - h, row - h, row + h, row + h};
  const double c[4] = {col - h, col + h, col + h, col - h};
  for (int j = 0; j < 4; j++) {
    rows[j] = r[j];
    cols[j] = c[j];
  }
}

struct FilterDeleter {
  void operator()(KalmanFilter* f) const { kalman_free(f); }
};
using FilterPtr = std::unique_ptr<KalmanFilter, FilterDeleter>;
using float_bits::bits_of;

float diagonal(const float* m, int size, int i) { return m[i * size + i]; }

// The state holds four rows, four columns, then the speed of each in the same order, so a position
// and its speed are eight places apart. The large starting covariance makes the first measurement
// outweigh the initial state.
TEST(Kalman, CreateSetsTheModel) {
  double rows[4], cols[4];
  square_corners(50, 80, 20, rows, cols);
  FilterPtr f(kalman_create(kCorners, rows, cols, 10.0f));
  ASSERT_EQ(f->state_size, 16);
  ASSERT_EQ(f->meas_size, 8);
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(f->state[j], float(rows[j]));
    EXPECT_EQ(f->state[4 + j], float(cols[j]));
    EXPECT_EQ(f->state[8 + j], 0.0f);
    EXPECT_EQ(f->state[12 + j], 0.0f);
  }
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(diagonal(f->cov, 16, i), 1000000.0f);
    EXPECT_EQ(diagonal(f->transition, 16, i), 1.0f);
    EXPECT_EQ(diagonal(f->process_noise, 16, i), i < 8 ? 0.0f : 1.0f);
  }
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(f->transition[i * 16 + i + 8], 1.0f);
    EXPECT_EQ(diagonal(f->meas_noise, 8, i), 10.0f);
    EXPECT_EQ(f->observation[i * 16 + i], 1.0f);
    EXPECT_EQ(f->observation[i * 16 + i + 8], 0.0f);
  }
}

TEST(Kalman, FirstStepUsesTheInitialCovariance) {
  double rows[4], cols[4];
  square_corners(50, 80, 20, rows, cols);
  FilterPtr f(kalman_create(kCorners, rows, cols, 10.0f));
  double moved_rows[4], moved_cols[4];
  square_corners(56, 76, 20, moved_rows, moved_cols);  // 6 rows down, 4 columns left
  double out_rows[4], out_cols[4];
  std::copy(moved_rows, moved_rows + 4, out_rows);
  std::copy(moved_cols, moved_cols + 4, out_cols);
  EXPECT_EQ(kalman_step(kCorners, out_rows, out_cols, 0.1f, 1.0, f.get()), 1);

  // S = 1 000 000 doubled by the prediction plus the noise 10, on every diagonal element.
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(diagonal(f->innov_cov_inv, 8, i), 1.0f / 2000010.0f) << i;
    EXPECT_EQ(f->innovation[i], i < 4 ? 6.0f : -4.0f);
  }
  EXPECT_EQ(diagonal(f->process_noise, 16, 8), 0.1f);
  for (int j = 0; j < 4; j++) {
    // Each position falls short of the measurement by 10 / 2 000 010 of the move.
    EXPECT_NEAR(out_rows[j], moved_rows[j] - 6.0 * 10 / 2000010, 2e-5);
    EXPECT_NEAR(out_cols[j], moved_cols[j] + 4.0 * 10 / 2000010, 2e-5);
    EXPECT_EQ(out_rows[j], double(f->state[j]));
    // The speed gain is 1 000 000 / 2 000 010, about one half, because the prediction carries the
    // speed variance into the covariance between position and speed. So 6 gives 3 and -4 gives -2.
    EXPECT_NEAR(f->state[8 + j], 3.0f, 1e-4f);   // about half the row move
    EXPECT_NEAR(f->state[12 + j], -2.0f, 1e-4f);  // about half the column move
  }
  EXPECT_NEAR(f->nis, (4 * 36.0 + 4 * 16.0) / 2000010, 1e-8);
}

// A filter that has followed a still square for a few dozen frames.
FilterPtr settled_filter(double row, double col, double side) {
  double rows[4], cols[4];
  square_corners(row, col, side, rows, cols);
  FilterPtr f(kalman_create(kCorners, rows, cols, 10.0f));
  for (int step = 0; step < 60; step++) {
    // Built again for every step because kalman_step has overwritten the arrays with the filtered
    // corners.
    square_corners(row, col, side, rows, cols);
    kalman_step(kCorners, rows, cols, 0.1f, 1.0, f.get());
  }
  return f;
}

TEST(Kalman, SettledFilter) {
  FilterPtr f = settled_filter(100, 150, 30);
  // S is diagonal here, so inverting one element of its inverse gives S back. It is about 5.7 of
  // predicted variance plus the noise 10, and the gain is 5.7 / 15.7, about 0.36.
  const float s = 1.0f / diagonal(f->innov_cov_inv, 8, 0);
  EXPECT_NEAR(s, 15.7f, 0.1f);
  EXPECT_NEAR(f->gain[0 * 8 + 0], 0.36f, 0.01f);
}

TEST(Kalman, SettledNisAgainstTheThreshold) {
  // A still marker leaves the prediction exactly on its corners, so growing the square by
  // 2e about its centre gives an innovation of e on all eight coordinates and an NIS of
  // 8 e^2 / S, S being the settled innovation covariance.
  const float settled_s = 1.0f / diagonal(settled_filter(100, 150, 30)->innov_cov_inv, 8, 0);
  // Solves NIS = 8 e^2 / S for the growth 2e. With S near 15.7, an NIS of 50.5 needs e just under
  // 10 pixels.
  auto growth_for = [&](double nis) { return 2.0 * std::sqrt(nis * settled_s / 8.0); };
  struct Case { const char* what; double row, col, side; int result; float nis_low, nis_high; };
  // The cases at 50.5 and 49.5 pin the limit from both sides. A shift by 9 moves four of the eight
  // coordinates, so its NIS is about 4 * 81 / 15.7 = 21 and it passes.
  const Case cases[] = {
      // Every coordinate 10 pixels beyond the prediction: about 51.
      {"grown by 20", 100, 150, 50, 0, 50.0f, 52.5f},
      {"NIS 50.5", 100, 150, 30 + growth_for(50.5), 0, 50.4f, 50.6f},
      {"NIS 49.5", 100, 150, 30 + growth_for(49.5), 1, 49.4f, 49.6f},
      {"shifted by 9 rows", 109, 150, 30, 1, 0.0f, 26.0f},
      {"shifted by 9 columns", 100, 141, 30, 1, 0.0f, 26.0f},
      {"still", 100, 150, 30, 1, 0.0f, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterPtr f = settled_filter(100, 150, 30);
    double rows[4], cols[4];
    square_corners(c.row, c.col, c.side, rows, cols);
    const float before = f->state[0];
    EXPECT_EQ(kalman_step(kCorners, rows, cols, 0.1f, 1.0, f.get()), c.result);
    EXPECT_GE(f->nis, c.nis_low);
    EXPECT_LT(f->nis, c.nis_high);
    // The state takes the measurement in whatever the test decides.
    if (c.row != 100 || c.side != 30) {
      // state[0] is a row, so the column shift and the still case are left out: they give it
      // nothing to follow.
      EXPECT_NE(f->state[0], before);
    }
    EXPECT_EQ(rows[0], double(f->state[0]));
  }
}

TEST(Kalman, CornersComingRotatedByOnePlaceAreRejected) {
  FilterPtr f = settled_filter(100, 150, 30);
  double rows[4], cols[4], turned_rows[4], turned_cols[4];
  square_corners(100, 150, 30, rows, cols);
  for (int j = 0; j < 4; j++) {
    turned_rows[j] = rows[(j + 1) % 4];
    turned_cols[j] = cols[(j + 1) % 4];
  }
  // The square and its centre are unchanged, so the order of the corners alone causes the
  // rejection. The NIS is about 4 * 900 / 15.7 = 229.
  EXPECT_EQ(kalman_step(kCorners, turned_rows, turned_cols, 0.1f, 1.0, f.get()), 0);
  // Four coordinates each a side (30) off the prediction.
  EXPECT_GT(f->nis, 200.0f);
}

TEST(Kalman, NanMeasurementFailsTheTest) {
  FilterPtr f = settled_filter(100, 150, 30);
  double rows[4], cols[4];
  square_corners(100, 150, 30, rows, cols);
  rows[2] = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so the step has to accept on NIS < 50; rejecting on NIS >= 50
  // would let this measurement pass.
  EXPECT_EQ(kalman_step(kCorners, rows, cols, 0.1f, 1.0, f.get()), 0);
  EXPECT_TRUE(std::isnan(f->nis));
}

// The filter's equations on plain dense loops, with the blocks kalman_create sets up.
struct PlainFilter {
  static constexpr int n = 16, m = 8;
  plain::Block state, transition, observation, meas_noise, process_noise, cov;
  float nis = 0.0f;

  // Copies the filter's blocks, so it must be built before the first step for both to start from
  // the same values.
  explicit PlainFilter(const KalmanFilter& f)
      : state(f.state, f.state + n), transition(f.transition, f.transition + n * n),
        observation(f.observation, f.observation + m * n), meas_noise(f.meas_noise, f.meas_noise + m * m),
        process_noise(f.process_noise, f.process_noise + n * n), cov(f.cov, f.cov + n * n) {}

  static plain::Block add(plain::Block a, const plain::Block& b, float sign) {
    for (size_t i = 0; i < a.size(); i++) a[i] = sign > 0 ? a[i] + b[i] : a[i] - b[i];
    return a;
  }

  // Goes from prediction to innovation covariance, gain, state, NIS and covariance. Float results
  // depend on the order of operations, so regrouping a product or sum here can change the last
  // bits and break the comparison.
  void step(const double* rows, const double* cols, float q, double dt) {
    plain::Block z(m);
    for (int j = 0; j < 4; j++) {
      z[size_t(j)] = float(rows[j]);
      z[size_t(4 + j)] = float(cols[j]);
    }
    for (int i = 8; i < n; i++) process_noise[size_t(i * n + i)] = float(double(q) * dt);
    for (int i = 0; i < 8; i++) transition[size_t(i * n + i + 8)] = float(dt);
    const plain::Block state_pred = plain::mul(transition, n, n, state, 1);
    const plain::Block cov_pred =
        add(plain::mul(transition, n, n, plain::mul_transposed(cov, n, n, transition, n), n), process_noise, 1);
    const plain::Block pht = plain::mul_transposed(cov_pred, n, n, observation, m);
    const plain::Block s = add(plain::mul(observation, m, n, pht, m), meas_noise, 1);
    plain::Block s_inv;
    plain::invert(s, m, s_inv);
    const plain::Block gain = plain::mul(pht, n, m, s_inv, m);
    const plain::Block innovation = add(z, plain::mul(observation, m, n, state_pred, 1), -1);
    state = add(state_pred, plain::mul(gain, n, m, innovation, 1), 1);
    const plain::Block weighted = plain::mul(s_inv, m, m, innovation, 1);
    nis = 0.0f;
    for (int i = 0; i < m; i++) nis = nis + innovation[size_t(i)] * weighted[size_t(i)];
    plain::Block identity(size_t(n * n), 0.0f);
    for (int i = 0; i < n; i++) identity[size_t(i * n + i)] = 1.0f;
    // The new covariance is (I - K H) P', built from the predicted covariance and not from the one
    // before the step.
    cov = plain::mul(add(identity, plain::mul(gain, n, m, observation, n), -1), n, n, cov_pred, n);
  }
};

TEST(Kalman, StepsGiveTheBitsOfThePlainEquations) {
  // Long runs of jittered, jumping and non-finite measurements and odd time steps: the
  // filter's state, covariance and NIS stay bit for bit those of the dense equations.
  std::mt19937 random(21);
  std::uniform_real_distribution<double> jitter(-3.0, 3.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int run = 0; run < 12; run++) {
    double rows[4], cols[4];
    square_corners(60 + 10 * run, 80, 20 + run, rows, cols);
    FilterPtr f(kalman_create(kCorners, rows, cols, 10.0f));
    PlainFilter reference(*f);
    for (int step = 0; step < 40; step++) {
      square_corners(60 + 10 * run + step, 80 - step, 20 + run, rows, cols);
      for (int j = 0; j < 4; j++) {
        rows[j] += jitter(random);
        cols[j] += jitter(random);
      }
      double dt = 1.0;
      if (run % 4 == 1 && step == 25) rows[1] = nan;  // everything after it is NaN
      if (run % 4 == 2 && step == 30) cols[2] = inf;
      // In runs 3, 7 and 11, steps 3, 17 and 31 get a time step of 0, and steps 10, 24 and 38 get
      // -2.5, which also makes the process noise negative: 0.1 * -2.5 = -0.25.
      if (run % 4 == 3 && step % 7 == 3) dt = step % 2 ? 0.0 : -2.5;
      // The prediction multiplies by the time step twice, and 1e60 is far past the float limit of
      // about 3.4e38.
      if (run == 8 && step == 20) dt = 1e30;  // overflows the covariance
      if (step == 10) rows[0] += 200.0;       // a jump far beyond the prediction
      // The reference goes first because kalman_step replaces rows and cols with the filtered
      // corners.
      reference.step(rows, cols, 0.1f, dt);
      const int result = kalman_step(kCorners, rows, cols, 0.1f, dt, f.get());
      SCOPED_TRACE(testing::Message() << "run " << run << ", step " << step);
      // Compared as bits because NaN is not equal to itself and -0 equals 0: == would fail on the
      // NaN runs and miss a wrong sign.
      ASSERT_EQ(bits_of(plain::Block(f->state, f->state + 16)), bits_of(reference.state));
      ASSERT_EQ(bits_of(plain::Block(f->cov, f->cov + 256)), bits_of(reference.cov));
      ASSERT_EQ(bits_of(f->nis), bits_of(reference.nis));
      EXPECT_EQ(result, reference.nis < 50.0f ? 1 : 0);
    }
  }
}

// The association works on the module's ten slots: each test starts from the reset.
class Tracks : public ::testing::Test {
 protected:
  void SetUp() override { reset_track_slots(); }
  void TearDown() override {
    // Filters are freed and their pointers cleared before the reset, so it neither drops a live
    // filter nor meets a freed one.
    for (TrackSlot& slot : g_track_slots) {
      kalman_free(slot.filter);
      slot.filter = nullptr;
    }
    reset_track_slots();
  }

  // A candidate holding the four corners of a square about (row, col).
  void corners(double row, double col, double side = 20) {
    double rows[4], cols[4];
    square_corners(row, col, side, rows, cols);
    // Tests call this repeatedly on one candidate and rely on four vertices each time, so the old
    // ones must be gone before the appends.
    candidate_.reserve(4);
    for (int j = 0; j < 4; j++) candidate_.append(Vector2(float(rows[j]), float(cols[j])));
  }

  int open_slots() const {
    int n = 0;
    for (const TrackSlot& slot : g_track_slots) n += slot.active;
    return n;
  }

  MarkerCandidate candidate_;
};

TEST_F(Tracks, ResetFreesEverySlot) {
  for (const TrackSlot& slot : g_track_slots) {
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.filter, nullptr);
    EXPECT_EQ(slot.last_center == Vector2(-100, -100), 1);
  }
}

TEST_F(Tracks, SameCornersTwiceComeBackUnchanged) {
  corners(60, 90);
  associate_track(&candidate_);
  EXPECT_EQ(g_track_slots[0].active, 1);
  ASSERT_NE(g_track_slots[0].filter, nullptr);
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(60, 90), 1);
  EXPECT_EQ(open_slots(), 1);
  // Opening a track leaves the corners as measured; filtered values come back from the first match
  // on.
  EXPECT_EQ(*candidate_.vertex(0) == Vector2(50, 80), 1);

  corners(60, 90);
  associate_track(&candidate_);
  EXPECT_EQ(open_slots(), 1);
  // A new filter has speed 0, so its prediction falls exactly on the repeated corners. The
  // innovation is 0, which makes the NIS 0 and returns the corners without rounding.
  EXPECT_EQ(g_track_slots[0].filter->nis, 0.0f);
  ASSERT_EQ(candidate_.count(), 4);
  const Vector2 expected[4] = {{50, 80}, {50, 100}, {70, 100}, {70, 80}};
  for (int j = 0; j < 4; j++) EXPECT_EQ(*candidate_.vertex(j) == expected[j], 1) << j;
}

TEST_F(Tracks, MatchedCandidateTakesTheFilteredCorners) {
  corners(60, 90);
  associate_track(&candidate_);
  corners(63, 92);
  associate_track(&candidate_);
  EXPECT_EQ(open_slots(), 1);
  const KalmanFilter* f = g_track_slots[0].filter;
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(candidate_.vertex(j)->x, f->state[j]);
    EXPECT_EQ(candidate_.vertex(j)->y, f->state[4 + j]);
  }
  // The measured row is 63 - 10 = 53. The filtered one stops slightly short of it, which shows
  // that the candidate was rewritten.
  EXPECT_NE(candidate_.vertex(0)->x, 53.0f);
  // The centre follows the measurement, not the filtered corners.
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(63, 92), 1);
}

TEST_F(Tracks, MatchRadius) {
  struct Case { double row; int slots; };
  // Centroid distances from the first track's centre (60, 90).
  const Case cases[] = {{69.99, 1}, {70.0, 2}, {75.0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    reset_track_slots();
    corners(60, 90);
    associate_track(&candidate_);
    KalmanFilter* first = g_track_slots[0].filter;
    corners(c.row, 90);
    associate_track(&candidate_);
    EXPECT_EQ(open_slots(), c.slots);
    EXPECT_EQ(g_track_slots[0].filter, first);
    if (c.slots == 2) {
      // The old track stays in use, the new one opens in the next slot.
      EXPECT_EQ(g_track_slots[0].last_center == Vector2(60, 90), 1);
      EXPECT_EQ(g_track_slots[1].last_center.x, float(c.row));
    }
    for (TrackSlot& slot : g_track_slots) {
      kalman_free(slot.filter);
      slot.filter = nullptr;
    }
  }
}

// A match moves the track's centre at once and does not close the track to later candidates, so
// the order of the candidates can decide which of them match.
TEST_F(Tracks, TwoCandidatesOfOneFrameStepTheSameTrack) {
  corners(60, 90);
  associate_track(&candidate_);
  corners(64, 90);
  associate_track(&candidate_);
  corners(70, 90);  // 6 from the moved centre, 10 from the first one
  associate_track(&candidate_);
  EXPECT_EQ(open_slots(), 1);
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(70, 90), 1);
}

TEST_F(Tracks, ElevenTracksReuseTheOldestSlotSilently) {
  testing::internal::CaptureStdout();
  for (int t = 0; t < 10; t++) {
    // Centres 30 apart are beyond the match radius, so each call opens a slot of its own until all
    // ten are in use.
    corners(20 + 30 * t, 50);
    associate_track(&candidate_);
  }
  EXPECT_EQ(open_slots(), 10);
  KalmanFilter* oldest = g_track_slots[0].filter;
  (void)oldest;

  corners(400, 400);
  associate_track(&candidate_);
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(400, 400), 1);
  ASSERT_NE(g_track_slots[0].filter, nullptr);
  // A fresh filter, opened at the new corners.
  EXPECT_EQ(g_track_slots[0].filter->state[0], 390.0f);
  // Stepping the old filter to the new corners would have given it a row speed and a smaller
  // covariance.
  EXPECT_EQ(g_track_slots[0].filter->state[8], 0.0f);
  EXPECT_EQ(g_track_slots[0].filter->cov[0], 1000000.0f);
  EXPECT_EQ(g_track_slots[1].last_center == Vector2(50, 50), 1);

  // Slot 0 has just been reopened and is now the newest, so slot 1 is next in line.
  corners(500, 400);
  associate_track(&candidate_);
  EXPECT_EQ(g_track_slots[1].last_center == Vector2(500, 400), 1);
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(400, 400), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(open_slots(), 10);
}

TEST_F(Tracks, ReopeningSkipsARecentlyMatchedSlot) {
  for (int t = 0; t < 10; t++) {
    corners(20 + 30 * t, 50);
    associate_track(&candidate_);
  }
  // Age counts from the last match, not from the opening. This centre is 1 away from slot 0's (20,
  // 50), and the match leaves slot 1 as the oldest.
  corners(21, 50);  // matches slot 0 again
  associate_track(&candidate_);
  corners(400, 400);
  associate_track(&candidate_);
  EXPECT_EQ(g_track_slots[0].last_center == Vector2(21, 50), 1);
  EXPECT_EQ(g_track_slots[1].last_center == Vector2(400, 400), 1);
}

TEST_F(Tracks, NonFiniteCentreOpensANewTrackEveryTime) {
  for (int t = 0; t < 3; t++) {
    corners(60, 90);
    // This makes the centre's column infinite. The distance to a finite centre is then infinite,
    // and to an earlier infinite one it is NaN, from inf - inf. Neither is below 10, so no slot
    // matches.
    candidate_.vertex(1)->y = std::numeric_limits<float>::infinity();
    associate_track(&candidate_);
  }
  EXPECT_EQ(open_slots(), 3);
  EXPECT_FALSE(std::isfinite(g_track_slots[2].last_center.y));
  // Its corners stay as measured.
  EXPECT_EQ(candidate_.vertex(0)->x, 50.0f);
}

}  // namespace
