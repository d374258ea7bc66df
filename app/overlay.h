// The augmented-reality overlay drawn over the colour frame of the left view: one object
// per marker of the last tracked frame, posed by the marker's camera calibration.
#pragma once

class MarkerCandidate;

// 1 once a light marker (code 20) has been drawn in this repaint; cleared at the end of
// every repaint. It starts at 1, so a first repaint with candidates draws them lit.
extern int g_light_on;
// Translation (Tx, Ty, Tz) of the last light marker drawn, kept across repaints.
extern float g_light_position[3];
// Angles in degrees of the small spheres orbiting beside the torus, cube and sphere.
extern float g_torus_orbit_angle;
extern float g_cube_orbit_angle;
extern float g_sphere_orbit_angle;

// The overlay pass, run in every repaint of either view after the frame is drawn and
// before the buffers are swapped; is_left is 1 for the left view, the only one drawn on.
void app_draw_overlays(int is_left);

// Draws one marker's object by its code, in the 320 x 240 area at the view's lower left.
void app_draw_overlay(MarkerCandidate* candidate);

// Draws text in a GLUT bitmap font at the raster position (x, y, z).
void app_draw_text(float x, float y, float z, void* font, const char* text);
