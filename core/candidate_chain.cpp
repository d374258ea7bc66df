#include "core/candidate_chain.h"

void run_candidate_chain(MarkerCandidate* contour, MarkerCandidate* candidate, int use_kalman) {
  // The candidate chain goes here.
  (void)contour;
  (void)candidate;
  (void)use_kalman;
}
