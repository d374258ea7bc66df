// The acceptance tests and the corner hysteresis that the candidate chain applies
// between its stages.
#pragma once

#include "core/vector2.h"

// 1 when a polygon's perimeter is long enough for a marker (100 pixels or more).
int perimeter_large_enough(float perimeter);
// 1 when the refinement changed the perimeter by at most 12 pixels; a change that is
// not a number (non-finite refined corners) passes.
int perimeter_change_small(float before, float after);
// Holds a corner that moved less than 2 pixels at its previous value, then makes the
// previous value the corner's.
void hold_corner(Vector2& corner, Vector2& previous);
