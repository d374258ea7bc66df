// The record every stage of the tracker passes around: an owning list of points (a raw
// contour, a polygon or four corners) plus one marker's results for the overlay.
#pragma once

#include "core/vector2.h"

// Two points and three counters; four of them sit inside every MarkerCandidate.
class CornerCell {
 public:
  Vector2 sample;       // written only by the quadrant identification
  Vector2 corner;       // one of the marker's four unordered corners
  int reserved = 0;
  int white_count = 0;  // background pixels of the cell (quadrant identification)
  int black_count = 0;  // object pixels of the cell (quadrant identification)

  CornerCell();
  ~CornerCell();
};

class MarkerCandidate {
 public:
  // The points live in one contiguous block of vertex_capacity entries; entries
  // 0 .. vertex_count - 1 are the list. Null until the first reserve().
  Vector2* vertices = nullptr;
  int vertex_count = 0;
  int vertex_capacity = 0;
  int reserved = 0;

  // Oriented corners, as the identification left them.
  Vector2 corner_a, corner_b, corner_c, corner_d;
  // The oriented corners as the last corner hysteresis left them.
  Vector2 prev_corner_a, prev_corner_b, prev_corner_c, prev_corner_d;
  Vector2 spare_points[4];
  int corner_indices[4] = {0, 0, 0, 0};
  CornerCell cells[4];
  int code = 0;  // 20, 30, 40, 50 or 60 once identified; 0 means no code
  int calib_point_count = 0;
  Vector2 model_points[13];
  Vector2 image_points[13];
  int valid = 1;

  MarkerCandidate();
  virtual ~MarkerCandidate();
  // The record owns its storage: copying it would release the points twice.
  MarkerCandidate(const MarkerCandidate&) = delete;
  MarkerCandidate& operator=(const MarkerCandidate&) = delete;

  // Replaces the storage by room for n points; the list is then empty.
  void reserve(int n);
  int capacity() const;
  // Never grows the storage: the caller keeps count() < capacity().
  void append(const Vector2& p);
  // The i-th stored point itself, 0 <= i < count().
  Vector2* vertex(int i);
  const Vector2* vertex(int i) const;
  int count() const;
  // Empty the list and make the record valid; storage and capacity stay.
  void clear();
  void reset();
  void invalidate();
  int is_valid() const;
  // Mean of the points; the list must not be empty.
  Vector2 centroid() const;
  // Length of the closed polygon through the points; 0 for 2 points or fewer.
  float perimeter() const;
  // Fills calib_point_count, model_points and image_points from the oriented corners.
  void build_calibration_points(float side);
};

// The list accessors are inline: the tracer appends every contour point through them.
inline int MarkerCandidate::capacity() const { return vertex_capacity; }

inline void MarkerCandidate::append(const Vector2& p) {
  vertices[vertex_count] = p;
  vertex_count++;
}

inline Vector2* MarkerCandidate::vertex(int i) { return &vertices[i]; }
inline const Vector2* MarkerCandidate::vertex(int i) const { return &vertices[i]; }
inline int MarkerCandidate::count() const { return vertex_count; }
inline void MarkerCandidate::invalidate() { valid = 0; }
inline int MarkerCandidate::is_valid() const { return valid; }
