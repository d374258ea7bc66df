// How long a test waits for what it needs (a window, a pixel, a file) before it fails:
// generous, so that a starved machine is slow but not red.
#pragma once

constexpr double kPatience = 30;
