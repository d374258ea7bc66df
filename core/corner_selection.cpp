#include "core/corner_selection.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/line_fit.h"

namespace {

// A vertex whose neighbours' directions have |cos| at least this lies on a straight edge.
constexpr float kStraightCos = 0.9f;
constexpr float kEmptySlot = -3.0f;

// The fit over contour points ia .. ib, forward and across the start when ib <= ia; x is
// the row and y the column.
FittedLine fit_between(const MarkerCandidate& contour, int ia, int ib) {
  const int last = contour.count() - 2;  // the last point repeats the first
  LineSums sums;
  auto take = [&](int i) {
    const Vector2* p = contour.vertex(i);
    line_sums_add(sums, p->x, p->y);
  };
  if (ia < ib) {
    for (int i = ia; i <= ib; i++) take(i);
  } else {
    for (int i = ia; i <= last; i++) take(i);
    for (int i = 0; i <= ib; i++) take(i);
  }
  return line_from_sums(sums);
}

int find_point(const MarkerCandidate& contour, const Vector2& p) {
  for (int i = 0; i <= contour.count() - 2; i++)
    if (*contour.vertex(i) == p) return i;
  return -1;
}

// Corner k of the refined list: the meeting point of edges k and k + 1.
void replace_by_intersections(MarkerCandidate& candidate, const FittedLine edges[4]) {
  Vector2 corners[4];
  for (int k = 0; k < 4; k++) corners[k] = line_meeting(edges[k], edges[(k + 1) % 4]);
  candidate.clear();
  for (int k = 0; k < 4; k++) candidate.append(corners[k]);
}

}  // namespace

int select_corners(MarkerCandidate& polygon) {
  const int n = polygon.count();
  if (n == 4) return 1;
  if (n < 4) return 0;

  float angles[4] = {kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot};
  int indexs[4] = {0, 0, 0, 0};
  bool search = true;
  for (int i = 0; i < n; i++) {
    int target = 0;
    if (search) {
      for (int s = 1; s < 4; s++)
        if (angles[s] < angles[target]) target = s;
      search = false;
    }
    const Vector2& p = *polygon.vertex(i);
    Vector2 u = *polygon.vertex(i == 0 ? n - 1 : i - 1) - p;
    Vector2 w = *polygon.vertex(i == n - 1 ? 0 : i + 1) - p;
    u.normalize();
    w.normalize();
    float c = dot(u, w);
    if (c < 0.0f) c = -c;
    if (c < kStraightCos) {
      angles[target] = c;
      indexs[target] = i;
      search = true;
    }
  }

  // The slots in increasing vertex index, the first slot winning a tie.
  Vector2 corners[4];
  bool taken[4] = {false, false, false, false};
  for (int pass = 0; pass < 4; pass++) {
    int best = -1;
    for (int s = 0; s < 4; s++)
      if (!taken[s] && (best < 0 || indexs[s] < indexs[best])) best = s;
    taken[best] = true;
    corners[pass] = *polygon.vertex(indexs[best]);
  }
  polygon.clear();
  for (int k = 0; k < 4; k++) polygon.append(corners[k]);
  return 1;
}

void fit_edge_line(const MarkerCandidate& contour, const Vector2& a, const Vector2& b, double* a0,
                   double* a1) {
  const int ia = find_point(contour, a);
  const int ib = find_point(contour, b);
  if (ia < 0 || ib < 0) return;
  const FittedLine line = fit_between(contour, ia, ib);
  *a0 = line.a0;
  *a1 = line.a1;
}

void fit_edge_line_indexed(const MarkerCandidate& contour, const Vector2& a, const Vector2& b,
                           int first, int last, double* a0, double* a1) {
  (void)a;
  (void)b;
  const FittedLine line = fit_between(contour, first, last);
  *a0 = line.a0;
  *a1 = line.a1;
}

void refine_corners(const MarkerCandidate& contour, MarkerCandidate& candidate) {
  // An edge whose corner is missing from the contour keeps NaN rather than garbage.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  FittedLine edges[4];
  for (int q = 0; q < 4; q++) {
    const int ia = find_point(contour, *candidate.vertex(q));
    const int ib = find_point(contour, *candidate.vertex((q + 1) % 4));
    edges[q] = ia < 0 || ib < 0 ? FittedLine{nan, nan, false, 0.0f} : fit_between(contour, ia, ib);
  }
  replace_by_intersections(candidate, edges);
}

void refine_corners_indexed(MarkerCandidate& contour, MarkerCandidate& candidate) {
  FittedLine edges[4];
  for (int q = 0; q < 4; q++)
    edges[q] = fit_between(contour, candidate.corner_indices[q], candidate.corner_indices[(q + 1) % 4]);
  replace_by_intersections(candidate, edges);
  contour.clear();
}

int find_corners_k_cosine(MarkerCandidate& contour, MarkerCandidate& candidate) {
  constexpr int kSpan = 10;        // neighbours on each side
  constexpr int kMaxCandidates = 26;
  constexpr int kClusterSize = 10;
  if (contour.count() <= 4) return 1;
  // Around the closed contour its closing repeat of the start pixel is not a point of its
  // own: counting it would put a zero step next to the start and hide a corner there.
  const int n = *contour.vertex(contour.count() - 1) == *contour.vertex(0) ? contour.count() - 1
                                                                           : contour.count();

  float* straightness = new float[n];
  float* opening = new float[n];
  auto at = [&](int i) -> const Vector2& { return *contour.vertex(((i % n) + n) % n); };
  for (int i = 0; i < n; i++) {
    const Vector2& p = at(i);
    Vector2 before, after;
    for (int j = 1; j <= kSpan; j++) {
      before += at(i - j);
      after += at(i + j);
    }
    before *= 1.0f / kSpan;
    after *= 1.0f / kSpan;
    Vector2 l = before - p;
    Vector2 r = after - p;
    l.normalize();
    r.normalize();
    float sum_l = 0.0f, sum_r = 0.0f;
    for (int j = 1; j <= kSpan; j++) {
      Vector2 dl = at(i - j) - p;
      Vector2 dr = at(i + j) - p;
      dl.normalize();
      dr.normalize();
      sum_l += dot(dl, l);
      sum_r += dot(dr, r);
    }
    const float mean_l = sum_l / kSpan;
    const float mean_r = sum_r / kSpan;
    straightness[i] = std::fabs(0.5f * (mean_l + mean_r));
    opening[i] = std::fabs(dot(r, l));
  }

  int picks[kMaxCandidates];
  int picked = 0;
  for (int i = 0; i < n; i++) {
    if (straightness[i] > 0.965f && opening[i] < 0.895f) {
      if (picked == kMaxCandidates) break;
      picks[picked++] = i;
    }
  }
  delete[] straightness;
  delete[] opening;
  std::printf("numOfCandidates : %d \n", picked);

  // Four clusters of nearby candidates; cluster 0 also takes those just before the
  // contour's end, which lie next to its start.
  int members[4][kClusterSize];
  int sizes[4] = {0, 0, 0, 0};
  int next = 0;
  int end = picked;  // candidates from here on went to cluster 0 from the far end
  for (int k = 0; k < 4; k++) {
    if (next >= end) break;
    const int start = picks[next];
    while (next < end && picks[next] - start <= kSpan && sizes[k] < kClusterSize)
      members[k][sizes[k]++] = picks[next++];
    if (k == 0) {
      while (end > next && picks[end - 1] > n - kSpan && sizes[0] < kClusterSize)
        members[0][sizes[0]++] = picks[--end] - n;
    }
  }

  int corners[4];
  for (int k = 0; k < 4; k++) {
    int index = -1;
    if (sizes[k] > 0) {
      int sum = 0;
      for (int j = 0; j < sizes[k]; j++) sum += members[k][j];
      index = sum / sizes[k];
      if (index < 0) index += n;
    }
    if (index < 0 || index > n - 1) {
      std::printf("Error -- %d !!!\n", 1136);
      index = 0;
    }
    corners[k] = index;
  }
  if (candidate.capacity() < 4) candidate.reserve(4);
  candidate.clear();
  for (int k = 0; k < 4; k++) {
    contour.corner_indices[k] = corners[k];
    candidate.corner_indices[k] = corners[k];
    candidate.append(*contour.vertex(corners[k]));
  }
  return 1;
}
