#include "core/contour_trace.h"

#include <cstring>
#include <vector>

#include "core/byte_masks.h"
#include "core/frame.h"

namespace {

// Row and column offsets of the tracer's directions: 0 up, then clockwise to 7
// up-left, and 8 a second look upwards.
constexpr int kRowStep[9] = {-1, -1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kColStep[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
constexpr int kLookUpAgain = 8;

// The direction at which the step after a move in direction k starts looking, given p,
// the start direction of the step before.
int next_look(int k, int p) {
  switch (k) {
    case 1: return p >= 4 ? 6 : 0;
    case 4: return 2;
    case 5: return p >= 5 ? 6 : 4;
    case 6:
    case 7: return p >= 6 ? 6 : 4;
    case 8: return 6;
    default: return 0;  // 0, 2, 3
  }
}

enum class TraceEnd { closed, border_hit, isolated, overflow };

// Walks along the edge of the blob whose start pixel is (row, col), appending every pixel
// stepped on to list.
TraceEnd trace_one(int row, int col, MarkerCandidate* list, int max_points) {
  const int h = g_frame_height, w = g_frame_width;
  const unsigned char* const pixels = g_binary_pixels;
  auto is_object = [&](int r, int c) { return pixels[r * w + c] == 0; };
  // A move must stay strictly inside these bounds.
  const int low = g_border + 1, row_high = h - g_border - 1, col_high = w - g_border - 1;

  list->reset();
  list->append(Vector2(float(row), float(col)));
  int r = row, c = col;
  int d = 0, p = 0;
  for (;;) {
    int k = d;
    while (k < 8 && !is_object(r + kRowStep[k], c + kColStep[k])) k++;
    if (k == 8) {
      if (d == 0) return TraceEnd::isolated;
      if (!is_object(r + kRowStep[kLookUpAgain], c + kColStep[kLookUpAgain])) {
        // No move; the next step looks all the way round from up-right.
        d = 1;
        continue;
      }
      k = kLookUpAgain;
    }
    const int nr = r + kRowStep[k], nc = c + kColStep[k];
    if (nr <= low || nr >= row_high || nc <= low || nc >= col_high) return TraceEnd::border_hit;
    r = nr;
    c = nc;
    list->append(Vector2(float(r), float(c)));
    const int next = next_look(k, p);
    p = d;
    d = next;
    if (r == row && c == col) return TraceEnd::closed;
    if (list->count() == max_points) return TraceEnd::overflow;
  }
}

}  // namespace

bool inside_frame(int row, int col) {
  return g_border <= row && row < g_frame_height - g_border && g_border <= col &&
         col < g_frame_width - g_border;
}

namespace {

// A pixel to fill from, with the span of the row it was found from (parent_dir is the
// step from that row to this one, 0 for none): that span is marked already, so the
// scan back into its row can leave it out.
struct FillSeed {
  int row, col;
  int parent_dir;
  int parent_left, parent_right;
};

}  // namespace

void mark_region(int row, int col, unsigned char label) {
  // Scanline fill over an explicit stack: a region can cover the whole frame, so the
  // marking must not recurse per pixel. The stack keeps its capacity across calls.
  static std::vector<FillSeed> seeds;
  // Locals, not the module state: every byte written to the map could otherwise alias it.
  const int w = g_frame_width;
  const int first_row = g_border, last_row = g_frame_height - g_border - 1;
  const int first_col = g_border, last_col = w - g_border - 1;
  const unsigned char* const pixels = g_binary_pixels;
  unsigned char* const marks = g_visited_map;
  auto fillable = [&](int r, int c) {
    return r >= first_row && r <= last_row && c >= first_col && c <= last_col &&
           pixels[r * w + c] == 0 && marks[r * w + c] != label;
  };
  // Pushes one seed for each run of fillable pixels in row r between columns from and to.
  auto push_runs = [&](int r, int from, int to, int dir, int left, int right) {
    const unsigned char* const row_pixels = pixels + r * w;
    const unsigned char* const row_marks = marks + r * w;
    bool in_run = false;
    for (int c = from; c <= to; c++) {
      const bool ok = row_pixels[c] == 0 && row_marks[c] != label;
      if (ok && !in_run) seeds.push_back({r, c, dir, left, right});
      in_run = ok;
    }
  };

  seeds.clear();
  marks[row * w + col] = label;
  for (int k = 0; k < 8; k++) {
    const int r = row + kRowStep[k], c = col + kColStep[k];
    if (fillable(r, c)) seeds.push_back({r, c, 0, 0, -1});
  }

  while (!seeds.empty()) {
    const FillSeed seed = seeds.back();
    seeds.pop_back();
    const int r = seed.row;
    unsigned char* const mark_row = marks + r * w;
    if (mark_row[seed.col] == label) continue;
    const unsigned char* const pixel_row = pixels + r * w;
    int left = seed.col, right = seed.col;
    while (left > first_col && pixel_row[left - 1] == 0 && mark_row[left - 1] != label) left--;
    while (right < last_col && pixel_row[right + 1] == 0 && mark_row[right + 1] != label) right++;
    byte_masks::set_bytes(mark_row + left, right - left + 1, label);

    // Diagonal steps reach one column beyond the span on the rows above and below.
    const int from = left > first_col ? left - 1 : first_col;
    const int to = right < last_col ? right + 1 : last_col;
    for (int dir = -1; dir <= 1; dir += 2) {
      const int nr = r + dir;
      if (nr < first_row || nr > last_row) continue;
      if (dir == -seed.parent_dir) {
        // The parent span itself is marked: scan only what lies beyond it.
        push_runs(nr, from, seed.parent_left - 1 < to ? seed.parent_left - 1 : to, dir, left, right);
        push_runs(nr, seed.parent_right + 1 > from ? seed.parent_right + 1 : from, to, dir, left, right);
      } else {
        push_runs(nr, from, to, dir, left, right);
      }
    }
  }
}

int trace_contours(const Image* binary, MarkerCandidate** contours, int* count, int max_points,
                   int min_points, int max_contours) {
  g_binary_pixels = binary->planes[0];
  const int w = binary->width, h = binary->height;
  std::memset(g_visited_map, 0, size_t(w) * size_t(h));
  *count = 0;

  const int last_col = w - g_border - 1;
  auto try_start = [&](int i, int j) {
    if (g_visited_map[i * w + j] != 0) return;
    MarkerCandidate* list = contours[*count];
    if (trace_one(i, j, list, max_points) == TraceEnd::closed) {
      mark_region(int(list->vertex(0)->x), int(list->vertex(0)->y), 1);
      if (list->count() > min_points) (*count)++;
    } else {
      list->clear();
    }
  };
  // Left edges of blobs, sixteen pixels at a time: an object pixel after a background one.
  for (int i = g_border; i < h - g_border && *count < max_contours; i++) {
    const unsigned char* row = g_binary_pixels + i * w;
    unsigned before = row[g_border - 1] == 0 ? 1u : 0u;  // pixel j - 1 is an object pixel
    for (int j = g_border; j <= last_col && *count < max_contours; j += byte_masks::kWidth) {
      const unsigned object =
          byte_masks::equal_mask(row, j, w, 0) & byte_masks::low_bits(last_col - j + 1);
      for (unsigned edges = byte_masks::run_starts(object, before); edges != 0 && *count < max_contours;
           edges &= edges - 1)
        try_start(i, j + byte_masks::lowest_bit(edges));
      before = byte_masks::carry_out(object);
    }
  }
  return *count > 0 ? 1 : 0;
}
