// The scene of the sample video: five markers, one of each code, drifting, tilting and
// turning slowly in front of a camera of f = 500. The motion repeats after
// SAMPLE_FRAME_COUNT frames, so the video loops without a jump.
#pragma once

#include "tools/marker_render.h"

constexpr int SAMPLE_FRAME_COUNT = 300;
constexpr int SAMPLE_MARKER_COUNT = 5;
constexpr int SAMPLE_CODES[SAMPLE_MARKER_COUNT] = {20, 30, 40, 50, 60};

// The camera pose of marker k (0 .. 4, code SAMPLE_CODES[k]) in frame index.
MarkerPose sample_scene_pose(int index, int k);

// Draws frame index of the scene; corners (when not null) receives each marker's true
// corners. False when a marker could not be drawn.
bool sample_scene_frame(int index, MarkerFrame* frame, MarkerCorners* corners);
