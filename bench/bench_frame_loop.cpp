// Frames per second of the whole frame loop (read, grey, process with every switch on,
// both views drawn and swapped, status line) on the sample video, in the real main window.
// Run under an X display, e.g. xvfb-run -a build/bench/bench_frame_loop.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/app_data.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "app/sources.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "platform/imaging/image_file.h"
#include "tests/platform/capture/synthetic_provider.h"

namespace {

// Builds the main window (on the display, or in the GUI layer's scripted mode where the views
// have no GL context and draw nothing) and plays the sample video with every switch on.
// Null, with the reason given to state, when that cannot be done.
AppData* start_playing(benchmark::State& state, bool on_display) {
  if (on_display && gui_open() != GUI_OK) {
    state.SkipWithError("needs an X display");
    return nullptr;
  }
  if (!on_display) gui_script_begin();
  gui_controls_open();
  gl_canvas_open();
  img_register_avi_format();
  // A camera that is never connected keeps the start-up from stopping at its message box.
  cap_use_provider(std::make_unique<SyntheticProvider>(std::vector<SyntheticCamera>{SyntheticCamera{}},
                                                       std::make_shared<SyntheticFeed>()));
  g_fps_frames = 1;
  g_fps_last_clock = app_clock_ms();
  app_create_dialog();
  AppData* app = app_data_global();
  // The video opened as "Open Input Video File..." does, without its file dialog.
  int error = 0;
  app->videoin = img_file_open(TALMORA_SAMPLE_VIDEO, &error);
  if (app->videoin == nullptr) {
    state.SkipWithError("no sample video: build the sample_video target");
    return nullptr;
  }
  img_file_get_info(app->videoin, nullptr, nullptr, &app->frame_count);
  app->frame_index = 0;
  app_alloc_buffers(app);
  app_update_controls(app);
  app->flags = {1, 1, 1};
  return app;
}

void finish(bool on_display) {
  if (app_data_global() != nullptr) app_exit_cb(gui_get_handle("app_dialog"));
  gui_controls_close();
  gui_close();
  if (!on_display) gui_script_end();
}

// The frame loop called back to back; state.range(0) 1: on the display, 0: nothing drawn,
// which shows what the drawing costs.
void BM_FrameLoop(benchmark::State& state) {
  const bool on_display = state.range(0) == 1;
  AppData* app = start_playing(state, on_display);
  if (app == nullptr) return;
  for (auto _ : state) app_idle_cb();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(gui_get_attribute(app->status_label, "TITLE"));
  finish(on_display);
}
BENCHMARK(BM_FrameLoop)->ArgName("on_display")->Arg(1)->Arg(0)->MinTime(4.0)->Unit(benchmark::kMicrosecond);

// The program's own main loop for five seconds, ended by a termination signal as a user's
// Ctrl+C would; the figure is the one its status line shows.
void BM_MainLoopStatusLine(benchmark::State& state) {
  AppData* app = start_playing(state, true);
  if (app == nullptr) return;
  GuiElement* status = app->status_label;
  app_install_signal_handlers();
  for (auto _ : state) {
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      kill(getpid(), SIGTERM);
    });
    gui_main_loop();
    stopper.join();
  }
  const char* line = gui_get_attribute(status, "TITLE");
  state.counters["status_fps"] = std::atof(line + 5);  // after "fps: "
  state.SetLabel(line);
  finish(true);
}
BENCHMARK(BM_MainLoopStatusLine)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
