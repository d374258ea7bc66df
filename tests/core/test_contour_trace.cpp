#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "core/contour_trace.h"
#include "tests/core/binary_frame.h"

namespace {

// Ten lists with the room the tracker gives them.
class ContourTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& list : lists_) {
      list.reserve(CONTOUR_MAX_POINTS);
    }
    for (int i = 0; i < MAX_CANDIDATES; i++) ptrs_[i] = &lists_[i];
  }

  int trace(const Image* image, int max_points = CONTOUR_MAX_POINTS) {
    use_frame(image);
    return trace_contours(image, ptrs_, &count_, max_points, CONTOUR_MIN_POINTS, MAX_CANDIDATES);
  }

  std::vector<std::pair<int, int>> points(int i) const {
    std::vector<std::pair<int, int>> out;
    for (int k = 0; k < lists_[i].count(); k++)
      out.emplace_back(int(lists_[i].vertex(k)->x), int(lists_[i].vertex(k)->y));
    return out;
  }

  MarkerCandidate lists_[MAX_CANDIDATES];
  MarkerCandidate* ptrs_[MAX_CANDIDATES];
  int count_ = -1;
};

// The walk round a filled rectangle: along its first row, down its last column, back
// along its last row and up its first column to the start.
std::vector<std::pair<int, int>> rectangle_walk(int row, int col, int rows, int cols) {
  std::vector<std::pair<int, int>> out;
  for (int c = col; c < col + cols; c++) out.emplace_back(row, c);
  for (int r = row + 1; r < row + rows; r++) out.emplace_back(r, col + cols - 1);
  for (int c = col + cols - 2; c >= col; c--) out.emplace_back(row + rows - 1, c);
  for (int r = row + rows - 2; r >= row; r--) out.emplace_back(r, col);
  return out;
}

bool all_visited(int row, int col, int rows, int cols, unsigned char label) {
  for (int r = row; r < row + rows; r++)
    for (int c = col; c < col + cols; c++)
      if (visited(r, c) != label) return false;
  return true;
}

bool nothing_visited() {
  for (int i = 0; i < g_frame_width * g_frame_height; i++)
    if (g_visited_map[i] != 0) return false;
  return true;
}

TEST(InsideFrame, BorderOfOnePixel) {
  g_frame_width = 320;
  g_frame_height = 240;
  struct Case { int row, col; bool inside; };
  const Case cases[] = {{1, 1, true},     {0, 5, false},   {5, 0, false},   {238, 318, true},
                        {239, 5, false},  {5, 319, false}, {-1, 5, false},  {120, 160, true}};
  for (const Case& c : cases) EXPECT_EQ(inside_frame(c.row, c.col), c.inside) << c.row << "," << c.col;
}

TEST_F(ContourTrace, FilledSquaresCloseAlongTheirEdge) {
  struct Case { int side; int points; bool accepted; };
  const Case cases[] = {{10, 37, false}, {11, 41, true}, {30, 117, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    ImagePtr image = make_binary(60, 50);
    dark_rect(image.get(), 6, 8, c.side, c.side);
    EXPECT_EQ(trace(image.get()), c.accepted ? 1 : 0);
    EXPECT_EQ(count_, c.accepted ? 1 : 0);
    // Not accepted, the closed trace still stays in its list until the slot is reused.
    EXPECT_EQ(points(0), rectangle_walk(6, 8, c.side, c.side));
    EXPECT_EQ(lists_[0].count(), c.points);
    EXPECT_TRUE(all_visited(6, 8, c.side, c.side, 1));
    EXPECT_EQ(visited(5, 8), 0);
  }
}

TEST_F(ContourTrace, StartPixelsAnywhereAlongTheRow) {
  // The scan reads a row in words of eight pixels and the last few one by one: blob
  // edges on either side of a word boundary and in the short end of the row must all
  // start a trace. In a 93-pixel row the words cover columns 1 .. 88, the end 89 .. 91.
  for (int col : {3, 8, 9, 16, 17, 31, 32, 33, 64, 65, 77, 78, 80}) {
    SCOPED_TRACE(col);
    ImagePtr image = make_binary(93, 30);
    dark_rect(image.get(), 6, col, 11, 11);
    EXPECT_EQ(trace(image.get()), 1);
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(points(0), rectangle_walk(6, col, 11, 11));
  }
  // Vertical lines of 21 pixels close with 41 points, out and back, also at the last
  // column a move may reach (w - 3 = 90).
  for (int col : {8, 9, 88, 89, 90}) {
    SCOPED_TRACE(col);
    ImagePtr image = make_binary(93, 30);
    dark_rect(image.get(), 4, col, 21, 1);
    EXPECT_EQ(trace(image.get()), 1);
    ASSERT_EQ(count_, 1);
    EXPECT_EQ(lists_[0].count(), 41);
    EXPECT_EQ(points(0)[20], std::make_pair(24, col));
  }
}

TEST_F(ContourTrace, AcceptanceNeedsMoreThanTheMinimum) {
  // An 11 x 11 square without its top-right pixel closes with 40 points: one diagonal
  // step replaces two. That is not more than 40, so it is marked but not accepted.
  ImagePtr image = make_binary(40, 40);
  dark_rect(image.get(), 6, 6, 11, 11);
  fill_rect(image.get(), 6, 16, 1, 1, 1);
  EXPECT_EQ(trace(image.get()), 0);
  std::vector<std::pair<int, int>> expected = rectangle_walk(6, 6, 11, 11);
  expected.erase(expected.begin() + 10);
  EXPECT_EQ(points(0), expected);
  EXPECT_EQ(lists_[0].count(), 40);
  EXPECT_TRUE(all_visited(7, 6, 10, 11, 1));
}

TEST_F(ContourTrace, ListRoomEndsLongTraces) {
  struct Case { int room; bool closes; };
  // The 11 x 11 square needs 41 points: a trace that fills its list while closing is
  // closed; one short of room overflows and leaves the blob unmarked.
  const Case cases[] = {{41, true}, {40, false}, {1800, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    ImagePtr image = make_binary(40, 40);
    dark_rect(image.get(), 6, 6, 11, 11);
    EXPECT_EQ(trace(image.get(), c.room), c.closes ? 1 : 0);
    EXPECT_EQ(lists_[0].count(), c.closes ? 41 : 0);
    EXPECT_EQ(visited(6, 6), c.closes ? 1 : 0);
  }
}

TEST_F(ContourTrace, IsolatedPixelIsNeitherAcceptedNorMarked) {
  ImagePtr image = make_binary(30, 30);
  dark_rect(image.get(), 10, 10, 1, 1);
  EXPECT_EQ(trace(image.get()), 0);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(lists_[0].count(), 0);
  EXPECT_TRUE(nothing_visited());
}

TEST_F(ContourTrace, OnePixelLineGoesOutAndBack) {
  for (int n : {5, 21}) {
    SCOPED_TRACE(n);
    ImagePtr image = make_binary(40, 20);
    dark_rect(image.get(), 8, 6, 1, n);
    trace(image.get());
    EXPECT_EQ(count_, n == 21 ? 1 : 0);
    std::vector<std::pair<int, int>> expected;
    for (int c = 6; c < 6 + n; c++) expected.emplace_back(8, c);
    for (int c = 6 + n - 2; c >= 6; c--) expected.emplace_back(8, c);
    EXPECT_EQ(points(0), expected);
    EXPECT_EQ(int(expected.size()), 2 * n - 1);
    EXPECT_TRUE(all_visited(8, 6, 1, n, 1));
  }
}

TEST_F(ContourTrace, RingIsTracedOnceFromOutside) {
  for (int thickness = 1; thickness <= 3; thickness++) {
    SCOPED_TRACE(thickness);
    ImagePtr image = make_binary(40, 40);
    dark_rect(image.get(), 10, 10, 12, 12);
    fill_rect(image.get(), 10 + thickness, 10 + thickness, 12 - 2 * thickness, 12 - 2 * thickness, 1);
    // A small blob in the hole, clear of the ring.
    dark_rect(image.get(), 15, 15, 2, 2);
    EXPECT_EQ(trace(image.get()), 1);
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(points(0), rectangle_walk(10, 10, 12, 12));
    EXPECT_EQ(lists_[0].count(), 45);
    // The whole ring is marked by the outer trace; the blob in the hole by its own trace,
    // which closes with 5 points in the next list slot and is not accepted.
    EXPECT_TRUE(all_visited(10, 10, thickness, 12, 1));
    EXPECT_TRUE(all_visited(21 - thickness + 1, 10, thickness, 12, 1));
    EXPECT_TRUE(all_visited(15, 15, 2, 2, 1));
    EXPECT_EQ(visited(14, 14), 0);  // the hole itself
    EXPECT_EQ(lists_[1].count(), 5);
  }
}

TEST_F(ContourTrace, BlobInsideLargeRingIsItsOwnContour) {
  ImagePtr image = make_binary(60, 60);
  dark_rect(image.get(), 5, 5, 30, 30);
  fill_rect(image.get(), 7, 7, 26, 26, 1);
  dark_rect(image.get(), 12, 14, 11, 11);
  EXPECT_EQ(trace(image.get()), 1);
  ASSERT_EQ(count_, 2);
  EXPECT_EQ(points(0), rectangle_walk(5, 5, 30, 30));
  EXPECT_EQ(points(1), rectangle_walk(12, 14, 11, 11));
}

TEST_F(ContourTrace, ArchClosesWithoutItsLeftLeg) {
  ImagePtr image = make_binary(30, 30);
  draw_art(image.get(), 10, 10,
           {"#######",
            "#######",
            "##...##",
            "##...##",
            "##...##"});
  trace(image.get());
  const std::vector<std::pair<int, int>> expected = {
      {10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14}, {10, 15}, {10, 16},  // top of the bar
      {11, 16}, {12, 16}, {13, 16}, {14, 16},                                // right leg, outside
      {14, 15}, {13, 15}, {12, 15},                                          // right leg, inside
      {11, 14}, {11, 13}, {11, 12}, {11, 11}, {11, 10},                      // under the bar
      {10, 10}};
  EXPECT_EQ(points(0), expected);
  EXPECT_EQ(lists_[0].count(), 20);
  // The left leg is off the contour but marked with the blob.
  EXPECT_TRUE(all_visited(12, 10, 3, 2, 1));
}

TEST_F(ContourTrace, CShapeNeverClosesFromItsTopLeft) {
  ImagePtr image = make_binary(30, 30);
  draw_art(image.get(), 10, 10,
           {"######",
            "######",
            "....##",
            "....##",
            "######",
            "######"});
  // The traces from the two start pixels of the top bar run round the inner cycle until
  // their lists overflow, and leave the blob unmarked; the start pixel of the joining block
  // on row 12 is the first whose trace closes (20 points, not accepted), and it marks
  // the whole blob.
  for (int room : {100, CONTOUR_MAX_POINTS}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(trace(image.get(), room), 0);
    EXPECT_EQ(count_, 0);
    ASSERT_EQ(lists_[0].count(), 20);
    EXPECT_EQ(points(0)[0], std::make_pair(12, 14));
    EXPECT_EQ(points(0)[19], std::make_pair(12, 14));
    EXPECT_TRUE(all_visited(10, 10, 2, 6, 1));
    EXPECT_TRUE(all_visited(14, 10, 2, 6, 1));
  }
}

TEST_F(ContourTrace, BorderBandEndsTraces) {
  // A 40 x 30 frame: moves are allowed onto rows 3 .. 27 and columns 3 .. 37.
  struct Case { int row, col; bool closes; };
  const Case cases[] = {
      {3, 3, true},     // touches the first allowed row and column
      {2, 10, false},   // first row on row 2
      {10, 2, false},   // first column on column 2
      {17, 10, true},   // last row on row 27 = h - 3
      {18, 10, false},  // last row on row 28 = h - 2
      {10, 27, true},   // last column on column 37 = w - 3
      {10, 28, false},  // last column on column 38 = w - 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "," << c.col);
    ImagePtr image = make_binary(40, 30);
    dark_rect(image.get(), c.row, c.col, 11, 11);
    EXPECT_EQ(trace(image.get()), c.closes ? 1 : 0);
    EXPECT_EQ(count_, c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_EQ(lists_[0].count(), 41);
    } else {
      // Every trace of the square hit the border: the blob is left unmarked, its list
      // emptied.
      EXPECT_TRUE(nothing_visited());
      EXPECT_EQ(lists_[0].count(), 0);
    }
  }
}

TEST_F(ContourTrace, AtMostTenContoursInRasterOrder) {
  ImagePtr image = make_binary(200, 60);
  std::vector<std::pair<int, int>> starts;
  for (int b = 0; b < 12; b++) {
    // Two rows of six squares; the second row starts lower, so it is scanned later.
    const int row = b < 6 ? 5 : 30, col = 5 + (b % 6) * 30;
    dark_rect(image.get(), row, col, 12, 12);
    starts.emplace_back(row, col);
  }
  EXPECT_EQ(trace(image.get()), 1);
  ASSERT_EQ(count_, 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(points(i)[0], starts[size_t(i)]) << i;
  // No eleventh trace started: the last two squares are not even marked.
  EXPECT_EQ(visited(30, 5 + 4 * 30), 0);
  EXPECT_EQ(visited(30, 5 + 5 * 30), 0);
}

TEST_F(ContourTrace, FramesWithoutStartPixels) {
  for (unsigned char value : {1, 0}) {
    SCOPED_TRACE(int(value));
    ImagePtr image = make_binary(50, 40);
    fill_rect(image.get(), 0, 0, 40, 50, value);
    lists_[0].append(Vector2(1.0f, 1.0f));
    EXPECT_EQ(trace(image.get()), 0);
    EXPECT_EQ(count_, 0);
    EXPECT_TRUE(nothing_visited());
  }
}

TEST_F(ContourTrace, EachCallStartsFromClearedMarks) {
  ImagePtr image = make_binary(40, 40);
  dark_rect(image.get(), 5, 5, 11, 11);
  trace(image.get());
  ImagePtr empty = make_binary(40, 40);
  EXPECT_EQ(trace(empty.get()), 0);
  EXPECT_TRUE(nothing_visited());
}

// The marked set by its definition: breadth first over the eight neighbours.
std::vector<unsigned char> reference_marks(const std::vector<unsigned char>& before, int row, int col,
                                           unsigned char label) {
  std::vector<unsigned char> marks = before;
  const int w = g_frame_width;
  std::deque<std::pair<int, int>> queue;
  marks[size_t(row * w + col)] = label;
  queue.emplace_back(row, col);
  while (!queue.empty()) {
    auto [r, c] = queue.front();
    queue.pop_front();
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        const int nr = r + dr, nc = c + dc;
        if ((dr == 0 && dc == 0) || !inside_frame(nr, nc)) continue;
        const size_t at = size_t(nr * w + nc);
        if (g_binary_pixels[at] != 0 || marks[at] == label) continue;
        marks[at] = label;
        queue.emplace_back(nr, nc);
      }
  }
  return marks;
}

TEST(MarkRegion, MatchesEightConnectedReachOnNoise) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    const int w = 20 + int(random() % 60), h = 20 + int(random() % 40);
    ImagePtr image = make_binary(w, h);
    const unsigned density = 40 + random() % 30;
    for (int i = 0; i < w * h; i++) image->planes[0][i] = (random() % 100) < density ? 0 : 1;
    use_frame(image.get());
    std::vector<unsigned char> before(size_t(w * h));
    // Some pixels already carry the label (or another one) and stop or pass the fill.
    for (auto& m : before) m = (random() % 10 == 0) ? (random() % 2 ? 2 : 1) : 0;
    std::copy(before.begin(), before.end(), g_visited_map);
    const int row = int(random() % unsigned(h)), col = int(random() % unsigned(w));
    const unsigned char label = 2;
    const std::vector<unsigned char> expected = reference_marks(before, row, col, label);
    mark_region(row, col, label);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), g_visited_map));
  }
}

// The tracer's rules written out plainly, one step at a time, for comparison on frames
// too irregular to work out by hand.
struct ReferenceTrace {
  std::vector<std::pair<int, int>> points;
  bool closed = false;
};

ReferenceTrace reference_trace(int i, int j, int max_points) {
  const int w = g_frame_width, h = g_frame_height;
  const int row_step[9] = {-1, -1, 0, 1, 1, 1, 0, -1, -1};
  const int col_step[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  auto object = [&](int r, int c) { return g_binary_pixels[r * w + c] == 0; };
  auto look_after = [](int k, int p) {
    const int table_low[9] = {0, 0, 0, 0, 2, 4, 4, 4, 6};
    const int from_p[9] = {99, 4, 99, 99, 99, 5, 6, 6, 99};  // p at or above: 6
    return p >= from_p[k] ? 6 : table_low[k];
  };
  ReferenceTrace t;
  t.points.emplace_back(i, j);
  int r = i, c = j, d = 0, p = 0;
  for (;;) {
    int k = -1;
    for (int look = d; look <= 7 && k < 0; look++)
      if (object(r + row_step[look], c + col_step[look])) k = look;
    bool moved = false;
    if (k < 0) {
      if (d == 0) return t;  // isolated
      if (object(r - 1, c)) {
        k = 8;
      } else {
        d = 1;
      }
    }
    if (k >= 0) {
      const int nr = r + row_step[k], nc = c + col_step[k];
      if (!(nr > 2 && nr < h - 2 && nc > 2 && nc < w - 2)) return t;  // border hit
      r = nr;
      c = nc;
      t.points.emplace_back(r, c);
      const int nd = look_after(k, p);
      p = d;
      d = nd;
      moved = true;
    }
    if (moved && r == i && c == j) {
      t.closed = true;
      return t;
    }
    if (int(t.points.size()) == max_points) return t;
  }
}

TEST_F(ContourTrace, MatchesThePlainRulesOnRandomBlobs) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    // Widths below, at and above the scan's sixteen pixels, and rows that end mid-word.
    const int w = 9 + int(random() % 55), h = 24 + int(random() % 30);
    ImagePtr image = make_binary(w, h);
    // A few overlapping rectangles and single pixels: corners, notches, diagonal joints.
    const int parts = 1 + int(random() % 12);
    for (int b = 0; b < parts; b++) {
      const int rows = 1 + int(random() % 8), cols = 1 + int(random() % 8);
      const int row = int(random() % unsigned(h - rows)), col = int(random() % unsigned(w - cols));
      fill_rect(image.get(), row, col, rows, cols, random() % 4 == 0 ? 1 : 0);
    }
    const int room = 60 + int(random() % 200);
    use_frame(image.get());

    // Expected: the raster scan driving the plain tracer and the reference marking.
    std::vector<unsigned char> marks(size_t(w * h), 0);
    std::vector<std::vector<std::pair<int, int>>> accepted;
    for (int i = 1; i < h - 1 && accepted.size() < 10; i++)
      for (int j = 1; j < w - 1 && accepted.size() < 10; j++) {
        if (pixel(image.get(), i, j) != 0 || pixel(image.get(), i, j - 1) == 0 || marks[size_t(i * w + j)] != 0)
          continue;
        ReferenceTrace t = reference_trace(i, j, room);
        if (!t.closed) continue;
        marks = reference_marks(marks, i, j, 1);
        if (int(t.points.size()) > CONTOUR_MIN_POINTS) accepted.push_back(t.points);
      }

    trace(image.get(), room);
    ASSERT_EQ(count_, int(accepted.size()));
    for (int i = 0; i < count_; i++) EXPECT_EQ(points(i), accepted[size_t(i)]) << i;
    EXPECT_TRUE(std::equal(marks.begin(), marks.end(), g_visited_map));
  }
}

TEST(MarkRegion, WholeFrameRegionStaysInsideTheBorder) {
  ImagePtr image = make_binary(FRAME_MAP_WIDTH, FRAME_MAP_HEIGHT);
  fill_rect(image.get(), 0, 0, FRAME_MAP_HEIGHT, FRAME_MAP_WIDTH, 0);
  use_frame(image.get());
  std::fill(g_visited_map, g_visited_map + FRAME_MAP_BYTES, 0);
  mark_region(120, 160, 1);
  int marked = 0;
  for (int i = 0; i < FRAME_MAP_BYTES; i++) marked += g_visited_map[i];
  EXPECT_EQ(marked, (FRAME_MAP_WIDTH - 2) * (FRAME_MAP_HEIGHT - 2));
  EXPECT_EQ(visited(0, 0), 0);
  EXPECT_EQ(visited(239, 319), 0);
}

TEST(MarkRegion, StartPixelIsMarkedWhateverItsValue) {
  ImagePtr image = make_binary(20, 20);
  dark_rect(image.get(), 6, 6, 3, 3);
  use_frame(image.get());
  std::fill(g_visited_map, g_visited_map + FRAME_MAP_BYTES, 0);
  // A background start pixel diagonal to the blob reaches it.
  mark_region(5, 5, 3);
  EXPECT_EQ(visited(5, 5), 3);
  EXPECT_TRUE(all_visited(6, 6, 3, 3, 3));
  EXPECT_EQ(visited(5, 6), 0);
}

}  // namespace
