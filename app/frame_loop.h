// The frame loop: one frame per idle call, from the running source through the core
// into both views and recordings, plus the status line.
#pragma once

#include <cstdint>

#include "platform/imaging/image.h"

struct AppData;

// Frames counted since the last status update (1 at start) and the clock of that update.
extern int g_fps_frames;
extern int g_fps_last_clock;

// The idle function installed under "iup-idle" while a source runs; always -2.
int app_idle_cb();

// Grey level of each pixel of gray from the same pixel of the packed RGB frame.
void app_rgb_to_gray(const unsigned char* rgb, Image* gray);

// Replaces count palette indices at the start of data by count R, G, B triples
// step bytes apart, in place.
void app_expand_palette(unsigned char* data, int count, int step, const std::uint32_t* palette,
                        int palette_count);

// Milliseconds since the process started.
int app_clock_ms();

// Step of the frame loop that keeps the status line: writes it when more than a second
// has passed at now_ms since the last one, and counts the frame.
void app_status_tick(AppData* app, int now_ms);
