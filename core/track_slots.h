// The ten Kalman tracks that follow markers from frame to frame.
#pragma once

#include "core/kalman.h"
#include "core/marker_candidate.h"

constexpr int TRACK_SLOT_COUNT = 10;

struct TrackSlot {
  Vector2 last_center;         // centroid of the candidate that last matched or opened it
  int active = 0;              // 1 once in use
  KalmanFilter* filter = nullptr;
  // Order of the last match or opening, so that a full set of tracks can give up
  // the one that has gone unseen longest.
  unsigned long long last_use = 0;
};

extern TrackSlot g_track_slots[TRACK_SLOT_COUNT];

// Every slot free, no filter, centre (-100, -100).
void reset_track_slots();
// Matches the candidate's four corners to a track (replacing them by the filtered corners
// when the measurement fits) or opens a track for it. Called only with the Kalman switch
// on, for a valid candidate whose code is not 20, holding exactly four corners.
void associate_track(MarkerCandidate* candidate);
