/*
 * Takes one traced contour through simplification, corner selection, line-fit refinement, optional
 * track association and identification, all on the same candidate record. A failed test
 * invalidates the candidate and returns, so later stages see only survivors. Corners of identified
 * markers other than code 20 are then steadied against values kept from earlier calls.
 */
#include "core/candidate_chain.h"

#include <cmath>

#include "core/candidate_rules.h"
#include "core/corner_selection.h"
#include "core/marker_identify.h"
#include "core/polygon_simplify.h"
#include "core/track_slots.h"

namespace {

constexpr float kSimplifyTolerance = 5.5f;
constexpr float kMinPerimeter = 100.0f;
constexpr float kMaxPerimeterChange = 12.0f;
// The light-source marker follows every frame: no track, no hysteresis.
constexpr int kLightCode = 20;
// A corner that moved less than this (squared: 2.0 pixels) keeps its previous value.
constexpr float kHoldRadiusSquared = 4.0f;

}  // namespace

int perimeter_large_enough(float perimeter) { return perimeter < kMinPerimeter ? 0 : 1; }

int perimeter_change_small(float before, float after) {
  const float change = std::fabs(after - before);
  return change > kMaxPerimeterChange ? 0 : 1;
}

void hold_corner(Vector2& corner, Vector2& previous) {
  const Vector2 d = corner - previous;
  const float moved = float(double(d.x) * d.x + double(d.y) * d.y);
  // A held corner leaves previous unchanged, so slow drift adds up: along one axis from 100,
  // readings of 101.5 and 103 give 100, then 103, the second being 3 pixels away.
  if (moved < kHoldRadiusSquared) corner = previous;
  previous = corner;
}

void run_candidate_chain(MarkerCandidate* contour, MarkerCandidate* candidate, int use_kalman) {
  simplify_contour(*contour, *candidate, kSimplifyTolerance);
  if (!perimeter_large_enough(candidate->perimeter())) {
    candidate->invalidate();
    return;
  }
  if (select_corners(*candidate) == 0) {
    candidate->invalidate();
    return;
  }
  // Taken before refinement overwrites the four corners; dropping vertices can shorten a polygon
  // that passed the first test.
  const float before = candidate->perimeter();
  if (!perimeter_large_enough(before)) {
    candidate->invalidate();
    return;
  }
  // The corners must still be exact contour points here, because each edge's fit looks up its ends
  // by equality.
  refine_corners(*contour, *candidate);
  if (!perimeter_change_small(before, candidate->perimeter())) {
    candidate->invalidate();
    return;
  }
  // The code here is the one earlier frames left in the record.
  if (use_kalman != 0 && candidate->is_valid() == 1 && candidate->code != kLightCode)
    associate_track(candidate);
  if (identify_marker(candidate) == 0) {
    candidate->invalidate();
    return;
  }
  if (candidate->code != kLightCode) {
    hold_corner(candidate->corner_b, candidate->prev_corner_b);
    hold_corner(candidate->corner_a, candidate->prev_corner_a);
    hold_corner(candidate->corner_c, candidate->prev_corner_c);
    hold_corner(candidate->corner_d, candidate->prev_corner_d);
  }
}
