#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <algorithm>
#include <set>
#include <utility>

#include "core/marker_identify.h"
#include "core/wide_int.h"
#include "tests/core/shape_fixture.h"
#include "tools/marker_render.h"

using namespace shape_test;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

PixelSet marked_pixels() {
  PixelSet out;
  for (int r = 0; r < g_frame_height; r++)
    for (int c = 0; c < g_frame_width; c++)
      if (marked(r, c)) out.insert({r, c});
  return out;
}

TEST(DrawMarkLine, SteppingTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Vector2 a, b;
    int thick;
    PixelSet expected;
  } cases[] = {
      {"thin, column-major", {2, 3}, {5, 9}, 0, {{2, 3}, {3, 4}, {3, 5}, {4, 6}, {4, 7}, {5, 8}}},
      {"the same line drawn back", {5, 9}, {2, 3}, 0, {{5, 9}, {4, 8}, {4, 7}, {3, 6}, {3, 5}, {2, 4}}},
      {"thick, column-major", {10.9f, 20.2f}, {10.1f, 25.7f}, 1,
       {{10, 19}, {10, 20}, {10, 21}, {10, 22}, {10, 23}, {10, 24},
        {11, 20}, {11, 21}, {11, 22}, {11, 23}, {11, 24}}},
      {"thick, equal counts are row-major", {3, 3}, {6, 6}, 1,
       {{3, 3}, {4, 4}, {5, 5}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
      {"truncation toward zero", {-0.5f, 5.9f}, {2.5f, 2.0f}, 0, {{0, 5}, {1, 4}, {1, 3}}},
      {"end points in one pixel, thin", {3.7f, 3.2f}, {3.1f, 3.9f}, 0, {}},
      {"end points in one pixel, thick", {3.7f, 3.2f}, {3.1f, 3.9f}, 1, {}},
      {"NaN end point", {nan, 3}, {10, 10}, 1, {}},
      {"infinite end point", {2, 3}, {10, inf}, 1, {}},
  };
  BinaryFrame frame(40, 30);
  for (const auto& c : cases) {
    frame.activate();
    EXPECT_EQ(draw_mark_line(&c.a, &c.b, c.thick), 1);
    EXPECT_EQ(marked_pixels(), c.expected) << c.name;
  }
}

// The stepping as plain code, marking only what falls in the frame.
PixelSet reference_line(long long r0, long long c0, long long r1, long long c1, bool thick) {
  PixelSet out;
  auto mark = [&](long long r, long long c) {
    if (r >= 0 && r < g_frame_height && c >= 0 && c < g_frame_width) out.insert({int(r), int(c)});
  };
  const long long dr = r1 - r0, dc = c1 - c0;
  const long long sr = dr > 0 ? 1 : -1, sc = dc > 0 ? 1 : -1;
  const long long ar = std::llabs(dr), ac = std::llabs(dc);
  const bool column_major = ac > ar;
  const long long big = column_major ? ac : ar, small = column_major ? ar : ac;
  long long err = 2 * small - big, r = r0, c = c0;
  for (long long i = 0; i < big; i++) {
    mark(r, c);
    if (thick) {
      if (column_major) {
        mark(r + 1, c);
        mark(r, c - 1);
      } else {
        mark(r - 1, c);
        mark(r, c + 1);
      }
    }
    if (err >= 0) {
      column_major ? r += sr : c += sc;
      err -= 2 * big;
    }
    column_major ? c += sc : r += sr;
    err += 2 * small;
  }
  return out;
}

TEST(DrawMarkLine, EndPointsOutsideTheFrameStepAsIfInside) {
  struct Case {
    float r0, c0, r1, c1;
  } cases[] = {
      {-50, -20, 100, 300}, {239, 319, -30, -400}, {-3e6f, 5, 100, 200},
      {120, 160, 4e6f, -7e6f}, {-2e6f, -2e6f, 2e6f, 2e6f}, {10, -5e6f, 200, 5e6f},
  };
  BinaryFrame frame;
  for (const auto& c : cases)
    for (int thick = 0; thick < 2; thick++) {
      frame.activate();
      const Vector2 a(c.r0, c.c0), b(c.r1, c.c1);
      draw_mark_line(&a, &b, thick);
      const PixelSet expected =
          reference_line((long long)c.r0, (long long)c.c0, (long long)c.r1, (long long)c.c1, thick);
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(marked_pixels(), expected) << c.r0 << "," << c.c0 << " -> " << c.r1 << "," << c.c1;
    }
}

TEST(DrawMarkLine, RandomLinesAcrossTheMapEdgesMatchThePlainStepping) {
  // End points inside, on and beyond every edge of the map, so that steps on the edge, next
  // to it and far from it all occur, thick and thin.
  std::mt19937 random(29);
  std::uniform_real_distribution<float> row(-12.0f, 252.0f), col(-12.0f, 332.0f);
  BinaryFrame frame;
  for (int round = 0; round < 400; round++) {
    frame.activate();
    const Vector2 a(row(random), col(random)), b(row(random), col(random));
    const int thick = round % 2;
    draw_mark_line(&a, &b, thick);
    EXPECT_EQ(marked_pixels(), reference_line((long long)a.x, (long long)a.y, (long long)b.x, (long long)b.y, thick))
        << a.x << "," << a.y << " -> " << b.x << "," << b.y << (thick ? " thick" : " thin");
  }
}

// The same stepping in exact wide integers, for end points anywhere up to the largest float.
// It starts two steps before the frame, in the state that the error term's closed form gives
// there (floor((2n i + N) / 2N) minor moves before step i, err = 2n - N + 2n i - 2N moves),
// and stops two steps past it. An end point that is not finite marks nothing.
PixelSet reference_far_line(const Vector2& a, const Vector2& b, bool thick) {
  for (float v : {a.x, a.y, b.x, b.y})
    if (!std::isfinite(v)) return {};
  const WideInt zero = wide_from(0), one = wide_from(1), two = wide_from(2);
  const WideInt r0 = wide_truncated(a.x), c0 = wide_truncated(a.y);
  const WideInt dr = wide_truncated(b.x) - r0, dc = wide_truncated(b.y) - c0;
  const WideInt sr = zero < dr ? one : -one, sc = zero < dc ? one : -one;
  const WideInt ar = dr * sr, ac = dc * sc;
  const bool column_major = ar < ac;
  const WideInt big = column_major ? ac : ar, small = column_major ? ar : ac;
  const WideInt major_step = column_major ? sc : sr, minor_step = column_major ? sr : sc;
  const WideInt size = wide_from(column_major ? g_frame_width : g_frame_height);
  WideInt major = column_major ? c0 : r0, minor = column_major ? r0 : c0;
  const WideInt before = wide_from(-2), past = size + two;

  WideInt first = major_step == one ? before - major : major - past;
  if (first < zero) first = zero;
  if (big < first) first = big;
  WideInt moves, unused;
  wide_divide(two * small * first + big, two * big, &moves, &unused);
  WideInt err = two * small - big + two * small * first - two * big * moves;
  major = major + major_step * first;
  minor = minor + minor_step * moves;

  PixelSet out;
  auto mark = [&](const WideInt& major_at, const WideInt& minor_at) {
    long long r, c;
    if (!wide_to_small(column_major ? minor_at : major_at, &r) ||
        !wide_to_small(column_major ? major_at : minor_at, &c))
      return;
    if (r >= 0 && r < g_frame_height && c >= 0 && c < g_frame_width) out.insert({int(r), int(c)});
  };
  for (WideInt i = first; i < big; i = i + one) {
    if (major_step == one ? past < major : major < before) break;
    mark(major, minor);
    if (thick) {
      if (column_major) {  // (r + 1, c) and (r, c - 1)
        mark(major, minor + one);
        mark(major - one, minor);
      } else {  // (r - 1, c) and (r, c + 1)
        mark(major - one, minor);
        mark(major, minor + one);
      }
    }
    if (!(err < zero)) {
      minor = minor + minor_step;
      err = err - two * big;
    }
    major = major + major_step;
    err = err + two * small;
  }
  return out;
}

TEST(DrawMarkLine, TheWideReferenceStartingNearTheFrameIsThePlainStepping) {
  // Lines of up to 10^5 steps, which plain stepping walks in full, from inside the frame
  // and from far on every side.
  std::mt19937 random(31);
  std::uniform_real_distribution<float> near_row(-12.0f, 252.0f), near_col(-12.0f, 332.0f);
  std::uniform_real_distribution<float> far(-5e4f, 5e4f);
  BinaryFrame frame;
  frame.activate();
  for (int round = 0; round < 600; round++) {
    const Vector2 a = round % 3 ? Vector2(far(random), far(random)) : Vector2(near_row(random), near_col(random));
    const Vector2 b = round % 2 ? Vector2(far(random), far(random)) : Vector2(near_row(random), near_col(random));
    const bool thick = round % 4 < 2;
    EXPECT_EQ(reference_far_line(a, b, thick),
              reference_line((long long)a.x, (long long)a.y, (long long)b.x, (long long)b.y, thick))
        << a.x << "," << a.y << " -> " << b.x << "," << b.y;
  }
}

TEST(DrawMarkLine, HugeEndPoints) {
  const float top = std::numeric_limits<float>::max();
  BinaryFrame frame;
  auto run = [](int row, int from, int to) {
    PixelSet out;
    for (int c = std::min(from, to); c <= std::max(from, to); c++) out.insert({row, c});
    return out;
  };
  PixelSet diagonal, column10, steep;
  for (int r = 0; r < 240; r++) diagonal.insert({r, r});
  for (int r = 11; r < 240; r++) column10.insert({r, 10});
  for (int i = 0; i < 180; i++) steep.insert({60 + i, 70 + i});
  struct Case {
    const char* name;
    Vector2 a, b;
    int thick;
    PixelSet expected;
  } cases[] = {
      {"along a row from -1e18 to 1e18", {10, -1e18f}, {10, 1e18f}, 0, run(10, 0, 319)},
      {"along a row from inside to 2e18", {60, 70}, {60, 2e18f}, 0, run(60, 70, 319)},
      {"along a row from inside to 3e18", {60, 70}, {60, 3e18f}, 0, run(60, 70, 319)},
      {"along a row from inside to the largest float", {60, 70}, {60, top}, 0, run(60, 70, 319)},
      {"along a row from inside to the lowest float", {60, 70}, {60, -top}, 0, run(60, 0, 70)},
      {"along a row from the largest float to the lowest", {239, top}, {239, -top}, 0, run(239, 0, 319)},
      {"diagonal from -1e18 to 1e18", {-1e18f, -1e18f}, {1e18f, 1e18f}, 0, diagonal},
      {"diagonal from the lowest float to the largest", {-top, -top}, {top, top}, 0, diagonal},
      {"diagonal from the largest float to the lowest", {top, top}, {-top, -top}, 0, diagonal},
      // Equal counts are row-major: the thick marks are (r - 1, c) and (r, c + 1).
      {"across the corner from the largest floats, thick", {top, -top}, {-top, top}, 1,
       {{0, 0}, {0, 1}, {1, 0}}},
      // Five column moves over 1e30 rows, the last one 1e29 rows before the end.
      {"steep from 1e30 into the frame", {1e30f, 5}, {10, 10}, 0, column10},
      {"steep from inside to (3e18, 3e18)", {60, 70}, {3e18f, 3e18f}, 0, steep},
      // Rows 60 to 61 (63) over 2^101 columns: the error term is 0 at column -1, so the
      // row steps there, and column 0 is the first one on row 61 (62); drawn back, the row
      // steps at column 1 and column 0 is on row 61.
      {"one row over 2^101 columns, stepping at column 0", {60, -0x1p100f}, {61, 0x1p100f}, 0, run(61, 0, 319)},
      {"three rows over 2^101 columns", {60, -0x1p100f}, {63, 0x1p100f}, 0, run(62, 0, 319)},
      {"three rows over 2^101 columns, drawn back", {63, 0x1p100f}, {60, -0x1p100f}, 0,
       [&] { PixelSet p = run(62, 1, 319); p.insert({61, 0}); return p; }()},
      {"both ends far, missing the frame", {-1e30f, 5e29f}, {7e29f, 3e30f}, 1, {}},
      {"a NaN end point far away", {60, 70}, {std::numeric_limits<float>::quiet_NaN(), top}, 1, {}},
      {"an infinite end point", {60, 70}, {60, std::numeric_limits<float>::infinity()}, 1, {}},
  };
  for (const auto& c : cases) {
    frame.activate();
    draw_mark_line(&c.a, &c.b, c.thick);
    EXPECT_EQ(marked_pixels(), c.expected) << c.name;
    EXPECT_EQ(reference_far_line(c.a, c.b, c.thick), c.expected) << c.name;
  }
}

TEST(DrawMarkLine, LinesThroughTheCornerScaledUpToTheLargestFloatsMatchThePlainStepping) {
  // A line through the frame's corner pixel (0, 0) crosses the frame in the same pixels
  // however far out its ends are moved along it: the stepping reaches (0, 0) with the error
  // term it starts with. So a short line, stepped plainly, gives the pixels of its copies
  // scaled by 2^k (exact in floats), up to ends near the largest float.
  std::mt19937 random(37);
  BinaryFrame frame;
  for (int round = 0; round < 800; round++) {
    int ur = int(random() % 41), uc = int(random() % 41);
    if (ur == 0 && uc == 0) uc = 1;
    if (random() % 4 == 0) ur = -ur;  // mostly into the frame, sometimes past its corner
    if (random() % 4 == 0) uc = -uc;
    const int longest = std::max(std::abs(ur), std::abs(uc));
    const int k_from = 400 / longest + 1 + int(random() % 20), k_to = 400 / longest + 1 + int(random() % 20);
    const int direction = random() % 2 ? 1 : -1;
    const long long r0 = -direction * k_from * ur, c0 = -direction * k_from * uc;
    const long long r1 = direction * k_to * ur, c1 = direction * k_to * uc;
    const int shift = int(random() % 114);
    const bool thick = random() % 2;
    const Vector2 a(std::ldexp(float(r0), shift), std::ldexp(float(c0), shift));
    const Vector2 b(std::ldexp(float(r1), shift), std::ldexp(float(c1), shift));
    frame.activate();
    draw_mark_line(&a, &b, thick);
    EXPECT_EQ(marked_pixels(), reference_line(r0, c0, r1, c1, thick))
        << r0 << "," << c0 << " -> " << r1 << "," << c1 << " times 2^" << shift << (thick ? " thick" : " thin");
  }
}

// An end point for the random far lines: near or inside the frame, far out with either
// coordinate or both, or one coordinate on the frame's scale and the other far.
Vector2 random_end_point(std::mt19937& random) {
  auto far = [&] {
    const float v = std::ldexp(std::uniform_real_distribution<float>(0.5f, 1.0f)(random), 20 + int(random() % 109));
    return random() % 2 ? -v : v;
  };
  auto near = [&](float size) { return std::uniform_real_distribution<float>(-12.0f, size + 12.0f)(random); };
  switch (random() % 4) {
    case 0: return Vector2(near(240), near(320));
    case 1: return Vector2(far(), far());
    case 2: return Vector2(near(240), far());
    default: return Vector2(far(), near(320));
  }
}

TEST(DrawMarkLine, RandomFarLinesMatchTheWideReference) {
  std::mt19937 random(41);
  BinaryFrame frame;
  int crossing = 0;
  for (int round = 0; round < 3000; round++) {
    const Vector2 a = random_end_point(random), b = random_end_point(random);
    const bool thick = round % 2;
    frame.activate();
    draw_mark_line(&a, &b, thick);
    const PixelSet expected = reference_far_line(a, b, thick);
    crossing += !expected.empty();
    EXPECT_EQ(marked_pixels(), expected) << a.x << "," << a.y << " -> " << b.x << "," << b.y << (thick ? " thick" : " thin");
  }
  EXPECT_GT(crossing, 1000);  // most lines that reach the frame do so from far away
}

TEST(FillCell, CountsTheRegionWithinTheBorder) {
  BinaryFrame frame(40, 30);
  frame.activate();
  int white = 0, black = 0;
  fill_cell(12, 17, 1, &white, &black);
  EXPECT_EQ(white, 28 * 38);
  EXPECT_EQ(black, 0);

  for (const auto& [r, c] : {std::pair{0, 5}, std::pair{29, 5}, std::pair{7, 0}, std::pair{7, 39}}) {
    frame.activate();
    white = black = 0;
    fill_cell(r, c, 1, &white, &black);
    EXPECT_EQ(white + black, 0) << r << "," << c;
    EXPECT_EQ(marked_count(), 0);
  }
}

TEST(FillCell, SeedOnALineSpreadsToBothSidesUncounted) {
  BinaryFrame frame(40, 30);
  for (int r = 5; r < 10; r++)
    for (int c = 30; c < 34; c++) frame.set(r, c, 0);  // 20 object pixels right of the line
  frame.activate();
  const Vector2 top(0, 20), bottom(30, 20);
  draw_mark_line(&top, &bottom, 0);  // column 20, rows 0 .. 29
  int white = 0, black = 0;
  const float ratio = count_cell(14, 20, 1, &white, &black);
  EXPECT_EQ(black, 20);
  EXPECT_EQ(white, 28 * 38 - 28 - 20);  // the line's 28 inner pixels are not counted
  EXPECT_FLOAT_EQ(ratio, 20.0f / float(white));

  // A second fill finds everything taken.
  white = black = 0;
  EXPECT_EQ(count_cell(3, 3, 1, &white, &black), 0.0f);
  EXPECT_EQ(white + black, 0);
}

// The fill as plain code: one pixel at a time over the four neighbours.
void reference_fill(std::vector<std::uint8_t>& map, const BinaryFrame& frame, int row, int col,
                    int* white, int* black) {
  const int w = frame.width, h = frame.height;
  auto inside = [&](int r, int c) { return r >= 1 && r < h - 1 && c >= 1 && c < w - 1; };
  if (!inside(row, col)) return;
  std::vector<std::pair<int, int>> stack{{row, col}};
  if (map[size_t(row) * w + col] == 0) {
    map[size_t(row) * w + col] = 1;
    ++*(frame.at(row, col) ? white : black);
  }
  while (!stack.empty()) {
    const auto [r, c] = stack.back();
    stack.pop_back();
    for (const auto& [dr, dc] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
      const int nr = r + dr, nc = c + dc;
      if (!inside(nr, nc) || map[size_t(nr) * w + nc]) continue;
      map[size_t(nr) * w + nc] = 1;
      ++*(frame.at(nr, nc) ? white : black);
      stack.push_back({nr, nc});
    }
  }
}

TEST(FillCell, SameRegionAndCountsAsAPixelByPixelFill) {
  // Scattered marks and object pixels make ragged regions with holes and narrow passages.
  BinaryFrame frame(64, 48);
  std::uint32_t state = 12345;
  auto next = [&]() { return (state = state * 1103515245u + 12345u) >> 16; };
  for (auto& p : frame.pixels) p = next() % 3 ? 1 : 0;
  frame.activate();
  for (int i = 0; i < frame.width * frame.height; i++) g_mark_map[i] = next() % 100 < 38;
  std::vector<std::uint8_t> expected(g_mark_map, g_mark_map + frame.width * frame.height);
  for (int seed = 0; seed < 60; seed++) {
    const int r = int(next() % 48), c = int(next() % 64);  // edge seeds and marked seeds too
    int white = 0, black = 0, ref_white = 0, ref_black = 0;
    fill_cell(r, c, 1, &white, &black);
    reference_fill(expected, frame, r, c, &ref_white, &ref_black);
    ASSERT_EQ(white, ref_white) << r << "," << c;
    ASSERT_EQ(black, ref_black) << r << "," << c;
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), g_mark_map)) << r << "," << c;
  }
}

TEST(CellBit, WhiteBeatsAQuarterOfBlack) {
  struct {
    int white, black, bit;
  } cases[] = {{3, 12, 0}, {3, 11, 1}, {1, 3, 1}, {1, 0, 1}, {0, 0, 0}, {0, 3, 0}, {1, 7, 0}, {2, 7, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(cell_is_white(c.white, c.black), c.bit) << c.white << " / " << c.black;
}

TEST(CellPattern, CodeAndRotationTable) {
  struct Case {
    std::set<int> white;
    int code, rotation;
  } cases[] = {
      {{0, 1}, 20, 0},          {{6, 7}, 20, 3},          {{2, 3}, 20, 1},
      {{1, 2}, 20, -1},         {{7, 0}, 20, -1},         {{0, 4}, 20, -1},
      {{1, 2, 3}, 30, -1},      {{2, 3, 4}, 30, 1},       {{6, 7, 0}, 30, 3},
      {{0, 1, 2, 3}, 40, 0},    {{0, 2, 4, 6}, 40, -1},   {{5, 6, 7, 0}, 40, 2},
      {{3, 4, 5, 6, 7}, 50, 1}, {{7, 0, 1, 4, 5}, 50, 3}, {{0, 2, 4, 6, 7}, 50, 3},
      {{1, 3, 4, 5, 6, 7}, 60, 0}, {{0, 1, 2, 4, 6, 7}, 60, 1}, {{0, 1, 4, 5, 6, 7}, 60, -1},
      {{}, 0, -1},              {{3}, 0, -1},             {{0, 1, 2, 3, 4, 5, 6}, 0, -1},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 0, -1},
  };
  for (const auto& c : cases) {
    int spaces[8] = {};
    for (int k : c.white) spaces[k] = 1;
    int code = -5, rotation = -5;
    read_cell_pattern(spaces, &code, &rotation);
    std::string name;
    for (int k : c.white) name += std::to_string(k) + " ";
    EXPECT_EQ(code, c.code) << "white " << name;
    EXPECT_EQ(rotation, c.rotation) << "white " << name;
  }
}

// The renderer's cells of every code read back as that code at its own rotation.
TEST(CellPattern, RendererCodesReadBackInEveryRotation) {
  for (int code : {20, 30, 40, 50, 60}) {
    bool cells[8];
    ASSERT_TRUE(marker_code_cells(code, cells));
    for (int r = 0; r < 4; r++) {
      int spaces[8] = {};
      for (int k = 0; k < 8; k++) spaces[(k + 2 * r) % 8] = cells[k];
      int got_code, got_rotation;
      read_cell_pattern(spaces, &got_code, &got_rotation);
      EXPECT_EQ(got_code, code);
      EXPECT_EQ(got_rotation, r) << "code " << code;
    }
  }
}

// A marker square drawn by the renderer, binarised at mid grey, as the current frame.
BinaryFrame render_binary(int code, const MarkerCorners& corners) {
  MarkerFrame grey = marker_frame_new();
  EXPECT_TRUE(marker_draw_quad(grey, code, corners));
  BinaryFrame frame;
  for (size_t i = 0; i < grey.pixels.size(); i++) frame.pixels[i] = grey.pixels[i] > 127 ? 1 : 0;
  return frame;
}

Vector2 as_vector(const MarkerPoint& p) { return Vector2(float(p.row), float(p.col)); }

TEST(IdentifyMarker, RenderedSquaresGiveCodeAndOrientation) {
  struct Case {
    int code;
    int shift;  // the list point at which the renderer puts corner B
    int rotation;
  } cases[] = {{20, 0, 0}, {30, 1, 1}, {60, 0, 0}, {40, 3, 3}, {50, 2, 2}};
  struct Placement {
    double row, col, angle;
  } placements[] = {
      {120, 160, 20},       // no two corners share a row
      {120, 160, 0},        // upright at whole pixels
      {120.3, 160.6, 0},    // upright at sub-pixel corners
      {120, 160, 45},       // standing on a corner: a diagonal along a row
      {119.5, 161.25, 90},  // upright, turned
  };
  for (const Placement& at : placements) {
    for (double side : {60.0, 100.0}) {
      for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " side " + std::to_string(side) + " angle " +
                     std::to_string(at.angle) + " at " + std::to_string(at.row) + ", " + std::to_string(at.col));
        // List points p0 .. p3 in trace order.
        const MarkerCorners square = marker_square(at.row, at.col, side, at.angle);
        const MarkerPoint list[4] = {square.b, square.a, square.c, square.d};
        const MarkerCorners drawn = {list[c.shift], list[(c.shift + 1) % 4], list[(c.shift + 2) % 4],
                                     list[(c.shift + 3) % 4]};
        BinaryFrame frame = render_binary(c.code, drawn);
        frame.activate();
        MarkerCandidate candidate;
        const Vector2 p[4] = {as_vector(list[0]), as_vector(list[1]), as_vector(list[2]),
                              as_vector(list[3])};
        set_points(candidate, {p[0], p[1], p[2], p[3]});
        EXPECT_EQ(identify_marker(&candidate), 1);
        EXPECT_EQ(candidate.code, c.code);
        EXPECT_EQ(candidate.corner_b, p[c.rotation]);
        EXPECT_EQ(candidate.corner_a, p[(c.rotation + 1) % 4]);
        EXPECT_EQ(candidate.corner_c, p[(c.rotation + 2) % 4]);
        EXPECT_EQ(candidate.corner_d, p[(c.rotation + 3) % 4]);
        for (int i = 0; i < 4; i++) EXPECT_EQ(candidate.cells[i].corner, p[i]);
        EXPECT_EQ(candidate.count(), 4);
      }
    }
  }
}

void preset(MarkerCandidate& candidate) {
  candidate.code = 50;
  candidate.corner_a.set(1, 2);
  candidate.corner_b.set(3, 4);
  candidate.corner_c.set(5, 6);
  candidate.corner_d.set(7, 8);
}

void expect_preset(const MarkerCandidate& candidate) {
  EXPECT_EQ(candidate.code, 50);
  EXPECT_EQ(candidate.corner_a, Vector2(1, 2));
  EXPECT_EQ(candidate.corner_b, Vector2(3, 4));
  EXPECT_EQ(candidate.corner_c, Vector2(5, 6));
  EXPECT_EQ(candidate.corner_d, Vector2(7, 8));
}

// Grids of squares with lines along rows: a line through two points of one row is that row.
TEST(IdentifyMarker, UprightGrids) {
  struct Case {
    const char* name;
    Vector2 corners[4];
    Vector2 grid[5];  // points 4 .. 8
  } cases[] = {
      {"axis-aligned square",
       {{40, 40}, {40, 140}, {140, 140}, {140, 40}},
       {{90, 40}, {40, 90}, {90, 140}, {140, 90}, {90, 90}}},
      {"axis-aligned square at sub-pixel corners",
       {{40.25f, 40.5f}, {40.25f, 140.75f}, {140.5f, 140.75f}, {140.5f, 40.5f}},
       {{90.375f, 40.5f}, {40.25f, 90.625f}, {90.375f, 140.75f}, {140.5f, 90.625f}, {90.375f, 90.625f}}},
      {"square standing on a corner",
       {{50, 100}, {100, 150}, {150, 100}, {100, 50}},
       {{75, 75}, {75, 125}, {125, 125}, {125, 75}, {100, 100}}},
  };
  for (const Case& c : cases) {
    Vector2 grid[9];
    build_marker_grid(c.corners, grid);
    for (int i = 0; i < 4; i++) EXPECT_EQ(grid[i], c.corners[i]) << c.name << " point " << i;
    for (int i = 4; i < 9; i++) {
      EXPECT_EQ(grid[i].x, c.grid[i - 4].x) << c.name << " point " << i;
      EXPECT_EQ(grid[i].y, c.grid[i - 4].y) << c.name << " point " << i;
    }
  }

  // Only edge p0-p1 along a row: its refined point is on that row, where the line through
  // the centre crosses it; the other points are those of slanted lines.
  const Vector2 corners[4] = {{40, 40}, {40, 140}, {150, 130}, {135, 45}};
  Vector2 grid[9];
  build_marker_grid(corners, grid);
  for (int i = 0; i < 9; i++) EXPECT_TRUE(std::isfinite(grid[i].x) && std::isfinite(grid[i].y)) << i;
  EXPECT_EQ(grid[5].x, 40.0f);
  Vector2 v = (grid[2] + (grid[3] - grid[2]) * 0.5f) - (grid[0] + (grid[1] - grid[0]) * 0.5f);
  v.normalize();
  double a0, a1;
  const Vector2 ahead = grid[8] + v * 3.0f;
  line_through_points_grid(&grid[8], &ahead, &a0, &a1);
  EXPECT_EQ(grid[5].y, float(40.0 * a1 + a0));
}

// The upright square's lines are all drawn, and on a light frame every cell is white:
// eight white cells give no code.
TEST(IdentifyMarker, AxisAlignedSquareIsCutIntoEightCells) {
  const Vector2 corners[4] = {{40, 40}, {40, 140}, {140, 140}, {140, 40}};
  BinaryFrame frame;  // light everywhere: any fill counts white
  frame.activate();
  MarkerCandidate candidate;
  set_points(candidate, {corners[0], corners[1], corners[2], corners[3]});
  preset(candidate);
  identify_marker(&candidate);
  expect_preset(candidate);
  EXPECT_EQ(candidate.cells[2].corner, corners[2]);
  EXPECT_TRUE(marked(40, 90));   // edge
  EXPECT_TRUE(marked(60, 60));   // diagonal p0-p2
  EXPECT_TRUE(marked(60, 120));  // diagonal p1-p3
  EXPECT_TRUE(marked(90, 60));   // mid-line along row 90
  EXPECT_TRUE(marked(60, 90));   // mid-line along column 90
  EXPECT_TRUE(marked(50, 80));   // the cells were filled
  EXPECT_TRUE(marked(130, 100));
  EXPECT_FALSE(marked(20, 20));  // and nothing outside
}

TEST(IdentifyMarker, LaterCandidateFillsStopAtEarlierMarks) {
  // Two overlapping light squares: the second one's cells are partly taken already,
  // so it reads fewer white pixels than it would alone, never more.
  BinaryFrame frame;
  frame.activate();
  MarkerCandidate first, second;
  set_points(first, {{60, 110}, {80, 170}, {140, 150}, {120, 90}});
  set_points(second, {{80, 130}, {100, 190}, {160, 170}, {140, 110}});
  identify_marker(&first);
  const int after_first = marked_count();
  identify_marker(&second);
  const int after_both = marked_count();
  frame.activate();
  identify_marker(&second);
  const int second_alone = marked_count();
  EXPECT_GT(after_first, 0);
  EXPECT_LT(after_both - after_first, second_alone);
}

TEST(IdentifyMarkerQuadrants, TwoLightQuadrantsOrientTheMarker) {
  const Vector2 p[4] = {{40, 40}, {40, 100}, {100, 100}, {100, 40}};
  struct Case {
    const char* name;
    int light_c0, light_c1, light_r0, light_r1;  // light block inside the dark square
    int result;
  } cases[] = {
      {"quadrants 1 and 2 light", 75, 95, 45, 95, 1},
      {"three light quadrants", 45, 95, 45, 95, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryFrame frame;
    for (int r = 40; r <= 100; r++)
      for (int col = 40; col <= 100; col++) frame.set(r, col, 0);
    for (int r = c.light_r0; r <= c.light_r1; r++)
      for (int col = c.light_c0; col <= c.light_c1; col++) frame.set(r, col, 1);
    if (c.result == 0)  // keep quadrant 0 dark
      for (int r = 45; r < 70; r++)
        for (int col = 45; col < 70; col++) frame.set(r, col, 0);
    frame.activate();
    MarkerCandidate candidate;
    set_points(candidate, {p[0], p[1], p[2], p[3]});
    preset(candidate);
    EXPECT_EQ(identify_marker_quadrants(&candidate), c.result);
    EXPECT_EQ(candidate.code, 50);  // never set here
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(candidate.cells[i].corner, p[i]);
      EXPECT_EQ(candidate.cells[i].white_count + candidate.cells[i].black_count > 0, true) << i;
    }
    EXPECT_EQ(candidate.cells[1].sample, Vector2(55, 85));
    if (c.result == 1) {
      EXPECT_GT(candidate.cells[1].white_count, 0);
      EXPECT_GT(candidate.cells[2].white_count, 0);
      EXPECT_EQ(candidate.cells[0].white_count, 0);
      EXPECT_EQ(candidate.cells[3].white_count, 0);
      EXPECT_EQ(candidate.corner_b, p[2]);
      EXPECT_EQ(candidate.corner_a, p[3]);
      EXPECT_EQ(candidate.corner_c, p[0]);
      EXPECT_EQ(candidate.corner_d, p[1]);
    } else {
      expect_preset(candidate);
    }
  }
}

}  // namespace
