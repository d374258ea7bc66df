#include "platform/capture/capture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/capture/capture_dialogs.h"
#include "platform/capture/capture_testing.h"

namespace {

constexpr int kMaxDevices = 30;
constexpr auto kLivePause = std::chrono::milliseconds(200);
constexpr int kStreamPollMs = 100;
// The imaging layer's packed RGB mode (IMG_PACKED), the one mode frames are copied in.
constexpr int kPackedRgb = 0x200;

std::unique_ptr<CaptureProvider> g_provider_override;
std::unique_ptr<CaptureProvider> g_provider;
std::vector<std::string> g_descriptions;

}  // namespace

struct Capture {
  std::unique_ptr<CaptureDevice> device;
  int connected = -1;
  bool live = false;                      // streaming was started and not stopped
  std::atomic<bool> stream_ended{false};  // the streaming thread ended it: the device went away
  std::vector<std::string> dialog_names;

  // Frame hand-over between the streaming thread and cap_frame.
  std::mutex frame_lock;  // guards frame, frame_width, frame_height, frame_sequence, stream_*
  std::vector<unsigned char> frame;
  int frame_width = 0;
  int frame_height = 0;
  // While the streaming thread runs only it asks the device, whose size changes when the
  // source does; callers are answered with what it saw last.
  int stream_width = 0;
  int stream_height = 0;
  // The size cap_frame_size last reported: the size of the caller's buffer (caller's thread).
  int told_width = 0;
  int told_height = 0;
  std::atomic<unsigned long long> frame_sequence{0};
  unsigned long long taken_sequence = 0;
  std::mutex signal_lock;
  std::condition_variable frame_signal;

  std::thread streamer;
  std::atomic<bool> stop_streaming{false};
};

void cap_use_provider(std::unique_ptr<CaptureProvider> provider) {
  g_provider_override = std::move(provider);
}

std::mutex& cap_frame_lock(Capture* capture) { return capture->frame_lock; }

unsigned long long cap_frames_stored(Capture* capture) { return capture->frame_sequence.load(); }

Capture* cap_create() {
  g_provider = g_provider_override ? std::move(g_provider_override) : make_v4l2_provider();
  g_descriptions.clear();
  std::vector<std::string> names = g_provider->device_names();
  if (names.size() > size_t(kMaxDevices)) names.resize(kMaxDevices);
  for (size_t i = 0; i < names.size(); i++)
    g_descriptions.push_back(std::to_string(i) + " - " + names[i]);
  if (g_descriptions.empty()) {
    g_provider.reset();
    return nullptr;
  }
  return new Capture;
}

int cap_device_count() { return int(g_descriptions.size()); }

const char* cap_device_description(int index) {
  if (index < 0 || index >= cap_device_count()) return nullptr;
  return g_descriptions[size_t(index)].c_str();
}

static void stream_frames(Capture* capture) {
  std::vector<unsigned char> scratch;
  while (!capture->stop_streaming.load()) {
    const int got = capture->device->next_frame(&scratch, kStreamPollMs);
    // Unplugged: streaming is over and the device is no longer live. Some drivers only fall
    // silent when their device goes, so a wait without a frame asks whether it is still there.
    if (got < 0 || (got == 0 && !capture->device->alive())) {
      capture->stream_ended = true;
      break;
    }
    int width = 0, height = 0;
    if (!capture->device->frame_size(&width, &height)) width = height = 0;
    {
      std::lock_guard<std::mutex> hold(capture->frame_lock);
      capture->stream_width = width;
      capture->stream_height = height;
      if (got == 0) continue;
      capture->frame.swap(scratch);
      capture->frame_width = width;
      capture->frame_height = height;
      capture->frame_sequence.fetch_add(1);
    }
    std::lock_guard<std::mutex> signal(capture->signal_lock);
    capture->frame_signal.notify_all();
  }
}

static bool start_streaming(Capture* capture) {
  if (!capture->device->start()) return false;
  int width = 0, height = 0;
  if (!capture->device->frame_size(&width, &height)) width = height = 0;
  capture->stream_width = capture->told_width = width;
  capture->stream_height = capture->told_height = height;
  // A frame left from before a stop or a format change is not handed out afterwards.
  capture->taken_sequence = capture->frame_sequence.load();
  capture->stream_ended = false;
  capture->stop_streaming = false;
  capture->streamer = std::thread(stream_frames, capture);
  return true;
}

static void stop_streaming(Capture* capture) {
  capture->stop_streaming = true;
  if (capture->streamer.joinable()) capture->streamer.join();
  capture->device->stop();
}

static void list_dialogs(Capture* capture) {
  capture->dialog_names.clear();
  CaptureDevice* device = capture->device.get();
  if (!device->formats().empty()) capture->dialog_names.push_back("Format...");
  if (!device->controls().empty()) capture->dialog_names.push_back("Source...");
  if (device->inputs().size() > 1) capture->dialog_names.push_back("Crossbar...");
  if (device->has_tuner()) capture->dialog_names.push_back("TV Tuner...");
}

// The tracking core is built for 320 x 240, so ask for that size when the device offers it.
static void prefer_320_by_240(CaptureDevice* device) {
  for (const CaptureFormat& format : device->formats())
    if (format.width == 320 && format.height == 240) {
      device->set_format(format);
      return;
    }
}

void cap_disconnect(Capture* capture) {
  if (!capture || !capture->device) return;
  if (capture->live) {
    stop_streaming(capture);
    capture->live = false;
  }
  capture->device.reset();
  capture->connected = -1;
  capture->dialog_names.clear();
}

// Stops a stream that the device ended (it was unplugged), so that live afterwards says
// whether streaming runs.
static void stop_ended_stream(Capture* capture) {
  if (capture->live && capture->stream_ended.load()) {
    stop_streaming(capture);
    capture->live = false;
  }
}

int cap_connect(Capture* capture, int index) {
  if (index == -1) return capture->connected;
  // A device that was unplugged and plugged back in is a new one behind the same index:
  // its old handle stays dead, so it is opened again. While a stream runs, only its thread
  // may touch the handle (a restart replaces it); that thread ends the stream once the
  // device is gone, so a running stream means a live device.
  if (index == capture->connected) {
    stop_ended_stream(capture);
    if (capture->live || capture->device->alive()) return 1;
  }
  cap_disconnect(capture);
  if (index < 0 || index >= cap_device_count()) return 0;
  std::unique_ptr<CaptureDevice> device = g_provider->open(index);
  if (!device) return 0;
  capture->device = std::move(device);
  capture->connected = index;
  prefer_320_by_240(capture->device.get());
  list_dialogs(capture);
  return 1;
}

int cap_live(Capture* capture, int flag) {
  if (!capture || !capture->device) return 0;
  stop_ended_stream(capture);
  if (flag == -1) return capture->live ? 1 : 0;
  if ((flag != 0) == capture->live) return 1;
  if (flag != 0) {
    if (!start_streaming(capture)) return 0;
    capture->live = true;
  } else {
    stop_streaming(capture);
    capture->live = false;
  }
  std::this_thread::sleep_for(kLivePause);
  return 1;
}

void cap_frame_size(Capture* capture, int* width, int* height) {
  int w = 0, h = 0;
  if (capture && capture->device) {
    if (capture->streamer.joinable()) {
      std::lock_guard<std::mutex> hold(capture->frame_lock);
      w = capture->stream_width;
      h = capture->stream_height;
    } else if (!capture->device->frame_size(&w, &h)) {
      w = h = 0;
    }
    capture->told_width = w;
    capture->told_height = h;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int cap_dialog_count(Capture* capture) {
  return capture ? int(capture->dialog_names.size()) : 0;
}

const char* cap_dialog_name(Capture* capture, int index) {
  if (index < 0 || index >= cap_dialog_count(capture)) return nullptr;
  return capture->dialog_names[size_t(index)].c_str();
}

int cap_show_dialog(Capture* capture, int index, void* parent) {
  const char* name = cap_dialog_name(capture, index);
  if (!name) return 0;
  // A format change needs the stream stopped; the caller normally has stopped it already.
  stop_ended_stream(capture);
  const bool was_live = capture->live;
  if (was_live) stop_streaming(capture);
  const int shown = show_capture_dialog(capture->device.get(), name, parent);
  if (was_live && !start_streaming(capture)) capture->live = false;
  return shown;
}

void cap_destroy(Capture* capture) {
  if (!capture) return;
  cap_disconnect(capture);
  delete capture;
}

int cap_frame(Capture* capture, unsigned char* buffer, int color_mode, int timeout_ms) {
  if (!capture || !capture->device) return 0;
  stop_ended_stream(capture);
  if (!capture->live || !buffer) return 0;
  if (color_mode != kPackedRgb) return 0;
  {
    std::unique_lock<std::mutex> signal(capture->signal_lock);
    capture->frame_signal.wait_for(signal, std::chrono::milliseconds(timeout_ms), [capture] {
      return capture->frame_sequence.load() > capture->taken_sequence;
    });
  }
  std::unique_lock<std::mutex> hold(capture->frame_lock, std::try_to_lock);
  if (!hold.owns_lock()) return 0;
  if (capture->frame_sequence.load() <= capture->taken_sequence) return 0;
  // Only a frame of the size the caller was last told fits its buffer: the source may have
  // changed size since.
  const int width = capture->told_width;
  const int height = capture->told_height;
  const size_t row = size_t(width) * 3;
  if (width != capture->frame_width || height != capture->frame_height ||
      capture->frame.size() < row * size_t(height))
    return 0;
  for (int y = 0; y < height; y++)
    std::memcpy(buffer + size_t(height - 1 - y) * row, capture->frame.data() + size_t(y) * row, row);
  capture->taken_sequence = capture->frame_sequence.load();
  return 1;
}
