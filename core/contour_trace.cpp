#include "core/contour_trace.h"

#include <cstring>
#include <vector>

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

// The raster scan skips whole blocks of a row that hold no left edge of a blob (an object
// pixel after a background pixel); the fixed length lets the compiler test a block with
// vector code.
constexpr int kScanBlock = 32;

bool block_has_left_edge(const unsigned char* __restrict pixels) {
  unsigned char edge = 0;
  for (int k = 0; k < kScanBlock; k++) edge |= (pixels[k] == 0) & (pixels[k - 1] != 0);
  return edge != 0;
}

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

void mark_region(int row, int col, unsigned char label) {
  // Scanline fill over an explicit stack: a region can cover the whole frame, so the
  // marking must not recurse per pixel. The stack keeps its capacity across calls.
  static std::vector<int> seeds;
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

  seeds.clear();
  marks[row * w + col] = label;
  for (int k = 0; k < 8; k++) {
    const int r = row + kRowStep[k], c = col + kColStep[k];
    if (fillable(r, c)) seeds.push_back(r * w + c);
  }

  while (!seeds.empty()) {
    const int at = seeds.back();
    seeds.pop_back();
    if (marks[at] == label) continue;
    const int r = at / w, c = at % w;
    const unsigned char* const pixel_row = pixels + r * w;
    unsigned char* const mark_row = marks + r * w;
    int left = c, right = c;
    while (left > first_col && pixel_row[left - 1] == 0 && mark_row[left - 1] != label) left--;
    while (right < last_col && pixel_row[right + 1] == 0 && mark_row[right + 1] != label) right++;
    std::memset(mark_row + left, label, size_t(right - left + 1));

    // Diagonal steps reach one column beyond the span on the rows above and below.
    const int from = left > first_col ? left - 1 : first_col;
    const int to = right < last_col ? right + 1 : last_col;
    for (int nr = r - 1; nr <= r + 1; nr += 2) {
      if (nr < first_row || nr > last_row) continue;
      const unsigned char* const next_pixels = pixels + nr * w;
      const unsigned char* const next_marks = marks + nr * w;
      bool in_run = false;
      for (int nc = from; nc <= to; nc++) {
        const bool ok = next_pixels[nc] == 0 && next_marks[nc] != label;
        if (ok && !in_run) seeds.push_back(nr * w + nc);
        in_run = ok;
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
  for (int i = g_border; i < h - g_border && *count < max_contours; i++) {
    const unsigned char* row = g_binary_pixels + i * w;
    const unsigned char* visited = g_visited_map + i * w;
    for (int block = g_border; block <= last_col && *count < max_contours; block += kScanBlock) {
      const int end = block + kScanBlock <= last_col + 1 ? block + kScanBlock : last_col + 1;
      if (end - block == kScanBlock && !block_has_left_edge(row + block)) continue;
      for (int j = block; j < end && *count < max_contours; j++) {
        if (row[j] != 0 || row[j - 1] == 0 || visited[j] != 0) continue;
        MarkerCandidate* list = contours[*count];
        if (trace_one(i, j, list, max_points) == TraceEnd::closed) {
          mark_region(int(list->vertex(0)->x), int(list->vertex(0)->y), 1);
          if (list->count() > min_points) (*count)++;
        } else {
          list->clear();
        }
      }
    }
  }
  return *count > 0 ? 1 : 0;
}
