// Runs one rendered frame through the frame entry with processing and tracking on (no
// Kalman tracks), leaving its markers in g_candidates.
#pragma once

#include "core/frame.h"
#include "core/process_flags.h"
#include "platform/imaging/image.h"
#include "tools/marker_render.h"

inline void track_rendered_frame(const MarkerFrame& frame) {
  Image* gray = img_create(MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY, IMG_BYTE);
  Image* work = img_create_like(gray);
  copy_to_image(frame.pixels.data(), gray);
  ProcessFlags flags{1, 1, 0};
  process_frame(nullptr, gray, work, &flags, 0.0, 0.0);
  img_destroy(work);
  img_destroy(gray);
}
