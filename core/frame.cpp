#include "core/frame.h"

#include <cstdint>
#include <cstring>

#include "core/candidate_chain.h"
#include "core/contour_trace.h"
#include "core/track_slots.h"

int g_frame_width = 0;
int g_frame_height = 0;
const unsigned char* g_binary_pixels = nullptr;
int g_border = 1;
unsigned char g_visited_map[FRAME_MAP_BYTES];
unsigned char g_mark_map[FRAME_MAP_BYTES];
int g_tracking_initialized = 0;
MarkerCandidate** g_contours = nullptr;
MarkerCandidate** g_candidates = nullptr;
int g_candidate_count = 0;

static bool fits_byte_maps(const Image* image) {
  return std::int64_t(image->width) * image->height <= FRAME_MAP_BYTES;
}

void process_frame(const unsigned char* rgb, Image* gray, Image* work, ProcessFlags* flags,
                   double value1, double value2) {
  (void)rgb;
  (void)value1;
  (void)value2;
  if (flags->process == 0) return;
  Image* binary = img_create(gray->width, gray->height, IMG_BINARY, IMG_BYTE);
  if (!binary) return;
  img_gaussian(gray, work, 0.1f);
  // The level comes from the grey frame itself, not from the smoothed work image.
  img_threshold_half_range(gray, binary);
  if (flags->track == 1) {
    if (!g_candidates) create_candidates();
    track_markers(binary, g_candidates, &g_candidate_count, flags->use_kalman);
  }
  img_convert_color_space(binary, gray);
  img_destroy(binary);
}

void track_markers(Image* binary, MarkerCandidate** candidates, int* count, int use_kalman) {
  // The byte maps and everything measured from the frame centre are built for one
  // 320 x 240 frame. A frame of more pixels is not tracked, so that nothing is ever
  // written past the two maps; process_frame still binarises it and writes it back. It
  // has no candidates: markers found in an earlier, smaller frame are not its own.
  if (!fits_byte_maps(binary)) {
    *count = 0;
    return;
  }

  const int w = binary->width, h = binary->height;
  g_frame_width = w;
  g_frame_height = h;
  // The tracer clears the visited map itself, first thing, so only the mark map is cleared here.
  std::memset(g_mark_map, 0, size_t(w) * size_t(h));

  if (g_tracking_initialized == 0) {
    g_contours = new MarkerCandidate*[MAX_CANDIDATES];
    for (int i = 0; i < MAX_CANDIDATES; i++) {
      g_contours[i] = new MarkerCandidate;
      g_contours[i]->reserve(CONTOUR_MAX_POINTS);
    }
    reset_track_slots();
    g_tracking_initialized = 1;
  }

  for (int i = 0; i < MAX_CANDIDATES; i++) {
    g_contours[i]->clear();
    candidates[i]->clear();
  }

  trace_contours(binary, g_contours, count, CONTOUR_MAX_POINTS, CONTOUR_MIN_POINTS,
                 MAX_CANDIDATES);
  if (*count < 1) return;

  for (int i = 0; i < *count; i++) run_candidate_chain(g_contours[i], candidates[i], use_kalman);
}

void create_candidates() {
  g_candidates = new MarkerCandidate*[MAX_CANDIDATES];
  for (int i = 0; i < MAX_CANDIDATES; i++) g_candidates[i] = new MarkerCandidate;
}

void free_candidates() {
  if (!g_candidates) return;
  for (int i = 0; i < MAX_CANDIDATES; i++) delete g_candidates[i];
  delete[] g_candidates;
  g_candidates = nullptr;
}

void free_tracking_state() {
  if (!g_contours) return;
  for (int i = 0; i < MAX_CANDIDATES; i++) {
    delete g_contours[i];
    // The track slots are released here too: they are set up with the contour lists.
    if (g_track_slots[i].filter) {
      kalman_free(g_track_slots[i].filter);
      g_track_slots[i].filter = nullptr;
    }
  }
  delete[] g_contours;
  g_contours = nullptr;
  g_tracking_initialized = 0;
}

void copy_to_image(const unsigned char* src, Image* dst) {
  std::memcpy(dst->planes[0], src, size_t(dst->width) * size_t(dst->height));
}
