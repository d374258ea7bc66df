#include "app/overlay.h"

void app_draw_overlays(int /*is_left*/) {
  // The overlay pass goes here: the light marker first, then every valid candidate.
}
