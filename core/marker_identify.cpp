#include "core/marker_identify.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/contour_trace.h"
#include "core/frame.h"
#include "core/line_fit.h"
#include "core/wide_int.h"

namespace {

// The float nearest 0.3333, not 1/3: the sample point is a slightly shrunken centroid.
constexpr float kThird = 0.3333f;
// Step along a mid-line direction; it only fixes the second point of the line's fit.
constexpr float kMidLineStep = 3.0f;

void mark(long long row, long long col) {
  if (row < 0 || row >= g_frame_height || col < 0 || col >= g_frame_width) return;
  g_mark_map[row * g_frame_width + col] = 1;
}

// The stepping of one line from a step on: the major and minor coordinates there, their
// steps and the number of steps to make. The error term is kept as the remainder
// r = (2n i + N) mod 2N of step i, which lies in [0, 2N): it is the term of the rule plus
// 2N - 2n, so the rule's "err >= 0" is r >= 2N - 2n. Err holds values up to 4N.
template <typename Err>
struct LineSteps {
  long long major, minor, major_step, minor_step;
  Err remainder, threshold, two_small;  // r, 2N - 2n, 2n
  long long count;
};

// A step marks its pixel and, on a thick line, the two beside it; a step away from the
// map's edge writes all three without testing each.
template <bool ColumnMajor, bool Thick, typename Err>
void step_line(LineSteps<Err> s) {
  unsigned char* const map = g_mark_map;
  const long long w = g_frame_width, h = g_frame_height;
  for (long long i = 0; i < s.count; i++) {
    const long long row = ColumnMajor ? s.minor : s.major;
    const long long col = ColumnMajor ? s.major : s.minor;
    if (row >= 1 && row < h - 1 && col >= 1 && col < w - 1) {
      unsigned char* const p = map + row * w + col;
      p[0] = 1;
      if (Thick) {
        if (ColumnMajor) {
          p[w] = 1;
          p[-1] = 1;
        } else {
          p[-w] = 1;
          p[1] = 1;
        }
      }
    } else {
      mark(row, col);
      if (Thick) {
        if (ColumnMajor) {
          mark(row + 1, col);
          mark(row, col - 1);
        } else {
          mark(row - 1, col);
          mark(row, col + 1);
        }
      }
    }
    if (s.remainder < s.threshold) {
      s.remainder = s.remainder + s.two_small;
    } else {
      s.minor += s.minor_step;
      s.remainder = s.remainder - s.threshold;
    }
    s.major += s.major_step;
  }
}

template <typename Err>
void step_line(bool column_major, bool thick, const LineSteps<Err>& steps) {
  if (column_major) {
    if (thick) step_line<true, true>(steps);
    else step_line<true, false>(steps);
  } else {
    if (thick) step_line<false, true>(steps);
    else step_line<false, false>(steps);
  }
}

// Lines whose end points lie below 2^61 work in 128 bits, where 2n times a step count
// fits; the others in 320 bits.
using i128 = __int128;

// The line from pixel (r0, c0) towards pixel (r1, c1).
template <typename Int>
void draw_pixel_line(const Int& r0, const Int& c0, const Int& r1, const Int& c1, bool thick) {
  const Int zero(0);
  const Int dr = r1 - r0, dc = c1 - c0;
  const long long step_r = zero < dr ? 1 : -1;
  const long long step_c = zero < dc ? 1 : -1;
  const Int abs_r = dr < zero ? -dr : dr;
  const Int abs_c = dc < zero ? -dc : dc;
  const bool column_major = abs_r < abs_c;

  Int major0 = r0, minor0 = c0, big_n = abs_r, small_n = abs_c;
  long long major_step = step_r, minor_step = step_c, major_size = g_frame_height;
  if (column_major) {
    major0 = c0, minor0 = r0, big_n = abs_c, small_n = abs_r;
    major_step = step_c, minor_step = step_r, major_size = g_frame_width;
  }
  if (big_n == zero) return;

  // The error term of the stepping (start 2n - N, +2n a step, -2N on each minor move)
  // puts the minor coordinate of step i at floor((2n i + N) / 2N) moves. That closed form
  // lets a line from far outside the frame be stepped over its visible steps only: a step
  // touches major coordinates major and major - 1, so it matters for 0 <= major <= size.
  const Int size(major_size);
  Int lo = major_step > 0 ? -major0 : major0 - size;  // steps i whose major coordinate
  Int hi = major_step > 0 ? size - major0 : major0;   // lies in [0, major_size]
  if (lo < zero) lo = zero;
  if (big_n - Int(1) < hi) hi = big_n - Int(1);
  if (hi < lo) return;

  // Minor moves before step lo, and the remainder of the error term there (none and N
  // for a line that starts inside the frame).
  const Int two_big = big_n + big_n, two_small = small_n + small_n;
  Int moves = zero, remainder = big_n;
  if (zero < lo) {
    const Int sum = two_small * lo + big_n;  // not negative
    moves = sum / two_big;
    remainder = sum % two_big;
  }
  // The visible steps number at most major_size + 1 and move the minor coordinate once a
  // step at most: a line whose minor coordinate is beyond 2^62 there never enters the frame.
  long long minor;
  if (!narrow_checked(minor_step > 0 ? minor0 + moves : minor0 - moves, &minor)) return;
  const long long major = (long long)(major_step > 0 ? major0 + lo : major0 - lo);  // in [0, size]
  const long long count = (long long)(hi - lo) + 1;

  const Int threshold = two_big - two_small;
  if constexpr (std::is_same_v<Int, WideInt>) {
    if (!(big_n < Int(1LL << 62))) {
      step_line(column_major, thick,
                LineSteps<WideInt>{major, minor, major_step, minor_step, remainder, threshold, two_small, count});
      return;
    }
  }
  // 2N below 2^63: the remainder and its sums stay within 64 bits.
  step_line(column_major, thick,
            LineSteps<std::uint64_t>{major, minor, major_step, minor_step, std::uint64_t((long long)remainder),
                                     std::uint64_t((long long)threshold), std::uint64_t((long long)two_small), count});
}

// The pixel of a sample point, or false when it has none inside the int range.
bool sample_pixel(const Vector2& p, int* row, int* col) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  if (std::fabs(p.x) >= 1e9f || std::fabs(p.y) >= 1e9f) return false;  // far outside any frame
  *row = int(p.x);
  *col = int(p.y);
  return true;
}

// Run starts waiting in the fill, row in the high half and column in the low half; kept
// between fills so that a frame's fills allocate nothing. 16 bits hold any column: a
// frame with an inner pixel has 3 rows or more, so its 76,800 bytes allow 25,600 columns.
std::vector<std::uint32_t>& fill_stack() {
  static std::vector<std::uint32_t> stack;
  return stack;
}

}  // namespace

void line_through_points_grid(const Vector2* p, const Vector2* q, double* intercept, double* slope) {
  const FittedLine line = line_through_two(*p, *q);
  *intercept = line.a0;
  *slope = line.a1;
}

void build_marker_grid(const Vector2 corners[4], Vector2 grid[9]) {
  const Vector2 p0 = corners[0], p1 = corners[1], p2 = corners[2], p3 = corners[3];
  Vector2 p4 = p0 + (p3 - p0) * 0.5f;
  Vector2 p5 = p0 + (p1 - p0) * 0.5f;
  Vector2 p6 = p1 + (p2 - p1) * 0.5f;
  Vector2 p7 = p2 + (p3 - p2) * 0.5f;
  const Vector2 p8 = line_meeting(line_through_two(p3, p1), line_through_two(p2, p0));

  // Each edge's refined point: where the line through the centre, parallel to the
  // join of the two opposite mid-points, crosses the edge.
  Vector2 u = p6 - p4;
  u.normalize();
  u = u * kMidLineStep;
  const FittedLine across_u = line_through_two(p8, p8 + u);
  Vector2 v = p7 - p5;
  v.normalize();
  v = v * kMidLineStep;
  p6 = line_meeting(across_u, line_through_two(p2, p1));
  p4 = line_meeting(across_u, line_through_two(p3, p0));
  const FittedLine across_v = line_through_two(p8, p8 + v);
  p7 = line_meeting(across_v, line_through_two(p3, p2));
  p5 = line_meeting(across_v, line_through_two(p0, p1));

  grid[0] = p0;
  grid[1] = p1;
  grid[2] = p2;
  grid[3] = p3;
  grid[4] = p4;
  grid[5] = p5;
  grid[6] = p6;
  grid[7] = p7;
  grid[8] = p8;
}

int draw_mark_line(const Vector2* a, const Vector2* b, int thick) {
  const float ends[4] = {a->x, a->y, b->x, b->y};
  bool near = true;
  for (float v : ends) {
    if (!std::isfinite(v)) return 1;
    near = near && std::fabs(v) < 2305843009213693952.0f;  // 2^61
  }
  if (near) {
    draw_pixel_line<i128>((long long)a->x, (long long)a->y, (long long)b->x, (long long)b->y, thick);
  } else {
    draw_pixel_line(wide_truncated(a->x), wide_truncated(a->y), wide_truncated(b->x), wide_truncated(b->y),
                    thick);
  }
  return 1;
}

void fill_cell(int row, int col, int label, int* white, int* black) {
  if (!inside_frame(row, col)) return;
  const unsigned char tag = (unsigned char)label;
  const int w = g_frame_width;
  // The bounds of inside_frame, taken once for the whole region.
  const int row_lo = g_border, row_hi = g_frame_height - g_border;
  const int col_lo = g_border, col_hi = g_frame_width - g_border;
  auto free_at = [&](int r, int c) { return g_mark_map[r * w + c] != tag; };
  std::vector<std::uint32_t>& stack = fill_stack();
  stack.clear();
  auto push = [&](int r, int c) { stack.push_back(std::uint32_t(r) << 16 | std::uint32_t(c)); };

  // A seed on a line (or already filled) is not counted; the region then is what its free
  // neighbours reach.
  if (free_at(row, col)) {
    push(row, col);
  } else {
    if (row + 1 < row_hi && free_at(row + 1, col)) push(row + 1, col);
    if (col + 1 < col_hi && free_at(row, col + 1)) push(row, col + 1);
    if (row - 1 >= row_lo && free_at(row - 1, col)) push(row - 1, col);
    if (col - 1 >= col_lo && free_at(row, col - 1)) push(row, col - 1);
  }

  // Span by span: a free run of a row is filled at once, and each free run touching it on
  // the rows above and below is queued once. The region and its counts are those of a
  // pixel-by-pixel fill of the four neighbours.
  int whites = 0, blacks = 0;
  while (!stack.empty()) {
    const std::uint32_t p = stack.back();
    stack.pop_back();
    const int r = int(p >> 16), c = int(p & 0xFFFF);
    if (!free_at(r, c)) continue;  // filled since it was queued
    int left = c, right = c;
    while (left - 1 >= col_lo && free_at(r, left - 1)) left--;
    while (right + 1 < col_hi && free_at(r, right + 1)) right++;
    unsigned char* map = &g_mark_map[r * w];
    const unsigned char* pixels = &g_binary_pixels[r * w];
    int dark = 0;
    for (int x = left; x <= right; x++) {
      map[x] = tag;
      dark += pixels[x] == 0;
    }
    blacks += dark;
    whites += right - left + 1 - dark;
    for (int nr = r - 1; nr <= r + 1; nr += 2) {
      if (nr < row_lo || nr >= row_hi) continue;
      const unsigned char* next = &g_mark_map[nr * w];
      for (int x = left; x <= right; x++) {
        if (next[x] == tag) continue;
        push(nr, x);  // one seed for the free run that starts here
        while (x < right && next[x + 1] != tag) x++;
      }
    }
  }
  *white += whites;
  *black += blacks;
}

float count_cell(int row, int col, int label, int* white, int* black) {
  fill_cell(row, col, label, white, black);
  if (*white == 0 || *black == 0) return 0.0f;
  return float(*black) / float(*white);
}

int cell_is_white(int white, int black) { return white > black / 4 ? 1 : 0; }

namespace {

int sample_cell(const Vector2& sample) {
  int white = 0, black = 0;
  int row, col;
  if (sample_pixel(sample, &row, &col)) count_cell(row, col, 1, &white, &black);
  return cell_is_white(white, black);
}

// First k (cells taken modulo 8) at which the pattern starts, or -1.
int find_pattern(const int spaces[8], const int* pattern, int length) {
  for (int k = 0; k < 8; k++) {
    bool match = true;
    for (int j = 0; j < length && match; j++) match = spaces[(k + j) % 8] == pattern[j];
    if (match) return k;
  }
  return -1;
}

}  // namespace

void read_cell_pattern(const int spaces[8], int* code, int* rotation) {
  int white_cells = 0;
  for (int k = 0; k < 8; k++) white_cells += spaces[k];
  *code = 0;
  *rotation = -1;
  if (white_cells < 2 || white_cells > 6) return;
  *code = 10 * white_cells;
  if (white_cells <= 3) {
    static const int kPair[2] = {1, 1};
    const int k = find_pattern(spaces, kPair, 2);
    // A first pair that meets at an edge's refined point gives no orientation.
    if (k >= 0 && k % 2 == 0) *rotation = k / 2;
  } else if (white_cells <= 5) {
    static const int kRun[3] = {1, 1, 1};
    const int k = find_pattern(spaces, kRun, 3);
    if (k >= 0) *rotation = k / 2;
  } else {
    static const int kGap[3] = {0, 1, 0};
    const int k = find_pattern(spaces, kGap, 3);
    if (k >= 0) *rotation = k / 2;
  }
}

int identify_marker(MarkerCandidate* candidate) {
  Vector2 pp[4];
  for (int i = 0; i < 4; i++) {
    pp[i] = *candidate->vertex(i);
    candidate->cells[i].corner = pp[i];
  }
  Vector2 points[9];
  build_marker_grid(pp, points);

  static const int kLines[8][3] = {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 0, 1},
                                   {0, 2, 0}, {1, 3, 0}, {7, 5, 0}, {4, 6, 0}};
  for (const auto& l : kLines) draw_mark_line(&points[l[0]], &points[l[1]], l[2]);

  // Cell k is the triangle (A, B, centre); the three points are summed in this order.
  static const int kCellSums[8][3] = {{0, 8, 4}, {0, 5, 8}, {5, 1, 8}, {1, 6, 8},
                                      {6, 2, 8}, {2, 7, 8}, {7, 3, 8}, {3, 4, 8}};
  int spaces[8];
  for (int k = 0; k < 8; k++) {
    const int* s = kCellSums[k];
    const Vector2 center = ((points[s[0]] + points[s[1]]) + points[s[2]]) * kThird;
    spaces[k] = sample_cell(center);
  }

  int code, rotation;
  read_cell_pattern(spaces, &code, &rotation);
  if (code != 0) candidate->code = code;
  if (rotation >= 0) {
    candidate->corner_b = pp[rotation];
    candidate->corner_a = pp[(rotation + 1) % 4];
    candidate->corner_c = pp[(rotation + 2) % 4];
    candidate->corner_d = pp[(rotation + 3) % 4];
  }
  return 1;
}

int identify_marker_quadrants(MarkerCandidate* candidate) {
  Vector2 pp[4];
  for (int i = 0; i < 4; i++) {
    pp[i] = *candidate->vertex(i);
    candidate->cells[i].corner = pp[i];
  }
  const Vector2 pp5 = (pp[0] + pp[1]) * 0.5f;
  const Vector2 pp6 = (pp[3] + pp[2]) * 0.5f;
  const Vector2 pp7 = (pp[0] + pp[3]) * 0.5f;
  const Vector2 pp8 = (pp[1] + pp[2]) * 0.5f;
  draw_mark_line(&pp[0], &pp[1], 1);
  draw_mark_line(&pp[1], &pp[2], 1);
  draw_mark_line(&pp[2], &pp[3], 1);
  draw_mark_line(&pp[3], &pp[0], 1);
  draw_mark_line(&pp5, &pp6, 1);
  draw_mark_line(&pp7, &pp8, 1);

  const Vector2 quad[4] = {pp[0] + (pp[2] - pp[0]) * 0.25f, pp[1] + (pp[3] - pp[1]) * 0.25f,
                           pp[0] + (pp[2] - pp[0]) * 0.75f, pp[1] + (pp[3] - pp[1]) * 0.75f};
  for (int i = 0; i < 4; i++) {
    CornerCell& cell = candidate->cells[i];
    cell.sample = quad[i];
    int white = 0, black = 0;
    int row, col;
    if (sample_pixel(quad[i], &row, &col)) count_cell(row, col, 1, &white, &black);
    cell.white_count = white;
    cell.black_count = black;
  }

  // The two quadrants with the most white; the other two must be (nearly) black.
  int first = -1, best = -1;
  for (int i = 0; i < 4; i++)
    if (candidate->cells[i].white_count > best) best = candidate->cells[i].white_count, first = i;
  int second = -1;
  best = -1;
  for (int i = 0; i < 4; i++)
    if (i != first && candidate->cells[i].white_count > best)
      best = candidate->cells[i].white_count, second = i;
  const int allowed = candidate->cells[second].white_count == 0 ? 0 : 1;
  for (int i = 0; i < 4; i++)
    if (i != first && i != second && candidate->cells[i].white_count > allowed) return 0;

  candidate->corner_b = candidate->cells[second].corner;
  candidate->corner_a = candidate->cells[(second + 1) % 4].corner;
  candidate->corner_c = candidate->cells[(second + 2) % 4].corner;
  candidate->corner_d = candidate->cells[(second + 3) % 4].corner;
  return 1;
}
