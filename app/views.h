// The two OpenGL views: the colour frame on the left, the processed frame on the right.
#pragma once

#include "platform/gui/gui.h"

// Redraws one view (is_left 1: colour frame, 0: processed frame); always -2.
int app_repaint(GuiElement* canvas, int is_left);
int app_left_repaint_cb(GuiElement* canvas);
int app_right_repaint_cb(GuiElement* canvas);
// One unit per pixel, origin at the view's lower left corner, in the current context.
void app_reshape(int width, int height);
int app_resize_cb(GuiElement* canvas, int width, int height);
