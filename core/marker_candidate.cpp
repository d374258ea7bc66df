#include "core/marker_candidate.h"

#include <cmath>

CornerCell::CornerCell() : sample(0.0f, 0.0f), corner(0.0f, 0.0f) {}
CornerCell::~CornerCell() {}

MarkerCandidate::MarkerCandidate() {}

MarkerCandidate::~MarkerCandidate() { delete[] vertices; }

void MarkerCandidate::reserve(int n) {
  vertex_capacity = n;
  if (vertices) {
    clear();
    delete[] vertices;
  }
  vertices = new Vector2[n > 0 ? n : 0];
  vertex_count = 0;
}

void MarkerCandidate::clear() {
  // The points are values in the block: leaving the list needs no release of its own.
  vertex_count = 0;
  valid = 1;
}

void MarkerCandidate::reset() { clear(); }

Vector2 MarkerCandidate::centroid() const {
  Vector2 sum(0.0f, 0.0f);
  for (int i = 0; i < vertex_count; i++) sum += vertices[i];
  sum *= float(1.0 / double(vertex_count));
  return sum;
}

// One edge: the squared length is rounded to float, the root is taken in double and
// only the running sum is rounded back to float.
static float add_edge(float sum, const Vector2& from, const Vector2& to) {
  const Vector2 d = to - from;
  const float q = float(double(d.x) * d.x + double(d.y) * d.y);
  return float(double(sum) + std::sqrt(double(q)));
}

float MarkerCandidate::perimeter() const {
  const int n = vertex_count;
  if (n < 3) return 0.0f;
  float s = 0.0f;
  for (int i = 0; i + 1 < n; i++) s = add_edge(s, vertices[i], vertices[i + 1]);
  return add_edge(s, vertices[0], vertices[n - 1]);
}
