// Test access to the capture module: a synthetic source in place of the machine's devices,
// and the frame lock the streaming thread takes.
#pragma once

#include <memory>
#include <mutex>

#include "platform/capture/capture_device.h"

struct Capture;

// The provider the next cap_create uses instead of the V4L2 devices; null restores them.
void cap_use_provider(std::unique_ptr<CaptureProvider> provider);

// The lock under which the streaming thread stores each frame.
std::mutex& cap_frame_lock(Capture* capture);
// How many frames the streaming thread has stored since the capture was made.
unsigned long long cap_frames_stored(Capture* capture);
