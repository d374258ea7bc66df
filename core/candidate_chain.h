// The per-contour stage of track_markers: turns one traced contour into one judged
// candidate (polygon, corners, refinement, track, code and orientation).
#pragma once

#include "core/marker_candidate.h"

void run_candidate_chain(MarkerCandidate* contour, MarkerCandidate* candidate, int use_kalman);
