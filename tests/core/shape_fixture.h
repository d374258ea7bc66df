// Small fixtures for the shape stages: binary frames that the identification reads,
// point lists, contours along straight edges and traced blobs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/contour_trace.h"
#include "core/frame.h"
#include "core/marker_candidate.h"
#include "core/track_slots.h"
#include "platform/imaging/image.h"

namespace shape_test {

// A binary frame (1 background, 0 object) that becomes the core's current frame.
struct BinaryFrame {
  int width, height;
  std::vector<std::uint8_t> pixels;
  explicit BinaryFrame(int w = 320, int h = 240) : width(w), height(h), pixels(size_t(w) * h, 1) {}
  void set(int row, int col, std::uint8_t v) { pixels[size_t(row) * width + col] = v; }
  std::uint8_t at(int row, int col) const { return pixels[size_t(row) * width + col]; }
  // Frame state as track_markers leaves it for the identification, map cleared.
  void activate() const {
    g_frame_width = width;
    g_frame_height = height;
    g_binary_pixels = pixels.data();
    std::memset(g_mark_map, 0, size_t(width) * height);
  }
};

inline bool marked(int row, int col) { return g_mark_map[row * g_frame_width + col] != 0; }

inline int marked_count() {
  int n = 0;
  for (int i = 0; i < g_frame_width * g_frame_height; i++) n += g_mark_map[i] != 0;
  return n;
}

inline void set_points(MarkerCandidate& list, std::initializer_list<Vector2> points,
                       int capacity = 0) {
  const int need = std::max(capacity, int(points.size()));
  if (list.capacity() < need) list.reserve(need);
  list.clear();
  for (const Vector2& p : points) list.append(p);
}

inline void set_points(MarkerCandidate& list, const std::vector<Vector2>& points) {
  if (list.capacity() < int(points.size())) list.reserve(int(points.size()));
  list.clear();
  for (const Vector2& p : points) list.append(p);
}

inline std::vector<Vector2> points_of(const MarkerCandidate& list) {
  std::vector<Vector2> out;
  for (int i = 0; i < list.count(); i++) out.push_back(*list.vertex(i));
  return out;
}

// A closed contour that runs from corner to corner along straight pixel steps (rounded
// positions) and repeats its first point at the end, as the tracer leaves one.
inline std::vector<Vector2> contour_through(std::initializer_list<Vector2> corners) {
  std::vector<Vector2> c(corners);
  std::vector<Vector2> out;
  for (size_t i = 0; i < c.size(); i++) {
    const Vector2& a = c[i];
    const Vector2& b = c[(i + 1) % c.size()];
    const int steps = int(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    for (int s = 0; s < steps; s++) {
      const double t = double(s) / steps;
      out.emplace_back(float(std::lround(a.x + (b.x - a.x) * t)),
                       float(std::lround(a.y + (b.y - a.y) * t)));
    }
  }
  out.push_back(out.front());
  return out;
}

// Traces the frame's blobs as the frame entry does; the lists stay alive with the object.
struct Traced {
  std::vector<std::unique_ptr<MarkerCandidate>> lists;
  std::vector<MarkerCandidate*> pointers;
  int count = 0;
  explicit Traced(const BinaryFrame& frame) {
    for (int i = 0; i < MAX_CANDIDATES; i++) {
      lists.emplace_back(new MarkerCandidate());
      lists.back()->reserve(CONTOUR_MAX_POINTS);
      pointers.push_back(lists.back().get());
    }
    Image* image = img_create(frame.width, frame.height, IMG_BINARY, IMG_BYTE);
    std::memcpy(image->planes[0], frame.pixels.data(), frame.pixels.size());
    frame.activate();
    trace_contours(image, pointers.data(), &count, CONTOUR_MAX_POINTS, CONTOUR_MIN_POINTS,
                   MAX_CANDIDATES);
    img_destroy(image);
    frame.activate();  // the identification reads the fixture's own pixels
  }
  MarkerCandidate& operator[](int i) { return *lists[size_t(i)]; }
};

// Releases every track's filter and frees the slots, so that a test starts without tracks.
inline void clear_tracks() {
  for (TrackSlot& slot : g_track_slots)
    if (slot.filter) kalman_free(slot.filter);
  reset_track_slots();
}

inline int active_tracks() {
  int n = 0;
  for (const TrackSlot& slot : g_track_slots) n += slot.active == 1;
  return n;
}

}  // namespace shape_test
