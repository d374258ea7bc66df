// The augmented-reality overlay drawn over the colour frame of the left view.
#pragma once

// Runs in every repaint of either view, after the frame is drawn and before the buffers
// are swapped; is_left is 1 for the left view.
void app_draw_overlays(int is_left);
