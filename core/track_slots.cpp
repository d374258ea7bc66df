#include "core/track_slots.h"

TrackSlot g_track_slots[TRACK_SLOT_COUNT];

// Counts matches and openings, so that each slot's last_use orders the tracks by when
// they were last seen.
static unsigned long long g_track_clock = 0;

namespace {

constexpr float kMatchRadius = 10.0f;
constexpr float kMeasurementNoise = 10.0f;
constexpr float kVelocityNoise = 0.1f;
constexpr double kTimeStep = 1.0;
constexpr int kCorners = 4;

void read_corners(const MarkerCandidate* candidate, double* rows, double* cols) {
  for (int j = 0; j < kCorners; j++) {
    rows[j] = double(candidate->vertex(j)->x);
    cols[j] = double(candidate->vertex(j)->y);
  }
}

int find_matching_slot(const Vector2& center) {
  for (int u = 0; u < TRACK_SLOT_COUNT; u++) {
    const Vector2 temp = g_track_slots[u].last_center - center;
    // A NaN distance fails the test, so a non-finite centre never matches.
    if (temp.length() < kMatchRadius && g_track_slots[u].active == 1) return u;
  }
  return -1;
}

// The first free slot; when all are in use, the one whose last match or opening is the
// oldest (the lowest index among equals). Reusing it keeps the tracker running where
// there is no room for one more track.
int slot_to_open() {
  int oldest = 0;
  for (int u = 0; u < TRACK_SLOT_COUNT; u++) {
    if (g_track_slots[u].active == 0) return u;
    if (g_track_slots[u].last_use < g_track_slots[oldest].last_use) oldest = u;
  }
  return oldest;
}

}  // namespace

void reset_track_slots() {
  for (TrackSlot& slot : g_track_slots) {
    slot.active = 0;
    slot.filter = nullptr;
    slot.last_center.set(-100.0f, -100.0f);
    slot.last_use = 0;
  }
}

void associate_track(MarkerCandidate* candidate) {
  const Vector2 center = candidate->centroid();
  double rows[kCorners], cols[kCorners];
  read_corners(candidate, rows, cols);

  const int matched = find_matching_slot(center);
  if (matched >= 0) {
    TrackSlot& slot = g_track_slots[matched];
    if (kalman_step(kCorners, rows, cols, kVelocityNoise, kTimeStep, slot.filter) == 1) {
      candidate->clear();
      for (int j = 0; j < kCorners; j++) candidate->append(Vector2(float(rows[j]), float(cols[j])));
    }
    // The centre follows the measured corners, not the filtered ones.
    slot.last_center = center;
    slot.active = 1;
    slot.last_use = ++g_track_clock;
    return;
  }

  TrackSlot& slot = g_track_slots[slot_to_open()];
  if (slot.filter) {
    kalman_free(slot.filter);
    slot.filter = nullptr;
  }
  slot.filter = kalman_create(kCorners, rows, cols, kMeasurementNoise);
  slot.active = 1;
  slot.last_center = center;
  slot.last_use = ++g_track_clock;
}
