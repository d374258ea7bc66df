// The core's frame entry and its module state: frame size, binary pixels, the two
// byte maps, the contour lists and the frame's candidates.
#pragma once

#include "core/marker_candidate.h"
#include "core/process_flags.h"
#include "platform/imaging/image.h"

// The byte maps hold one 320 x 240 frame; a frame is tracked only when its
// width x height fits them.
constexpr int FRAME_MAP_WIDTH = 320;
constexpr int FRAME_MAP_HEIGHT = 240;
constexpr int FRAME_MAP_BYTES = FRAME_MAP_WIDTH * FRAME_MAP_HEIGHT;

constexpr int MAX_CANDIDATES = 10;
constexpr int CONTOUR_MAX_POINTS = 1800;
constexpr int CONTOUR_MIN_POINTS = 40;

extern int g_frame_width;   // also the row stride of the binary plane and of both maps
extern int g_frame_height;
extern const unsigned char* g_binary_pixels;  // 0 object (dark), 1 background
extern int g_border;                          // always 1
extern unsigned char g_visited_map[FRAME_MAP_BYTES];  // the tracer's handled blobs
extern unsigned char g_mark_map[FRAME_MAP_BYTES];     // the identification's lines and cells
extern int g_tracking_initialized;
extern MarkerCandidate** g_contours;    // ten raw contour lists, null until first tracked
extern MarkerCandidate** g_candidates;  // the frame's ten candidates, null until first tracked
extern int g_candidate_count;           // candidates of the last tracked frame

// One frame: binarise gray (when flags->process), track it (when flags->track is 1) and
// write the binary frame back into gray as 0 and 255. rgb, value1 and value2 are unused.
void process_frame(const unsigned char* rgb, Image* gray, Image* work, ProcessFlags* flags,
                   double value1, double value2);
void track_markers(Image* binary, MarkerCandidate** candidates, int* count, int use_kalman);
void create_candidates();
void free_candidates();
void free_tracking_state();
// Copies dst's width x height bytes from src into dst's pixel plane.
void copy_to_image(const unsigned char* src, Image* dst);
