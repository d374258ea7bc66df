// Inside the GUI layer: which element kinds are registered.
#pragma once

bool gui_controls_registered();  // the valuator
bool gui_canvas_registered();    // the OpenGL canvas
