// Frames per second of the whole frame loop (read, grey, process with every switch on,
// both views drawn and swapped, status line) on the sample video, in the real main window.
// Run under an X display, e.g. xvfb-run -a build/bench/bench_frame_loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app_data.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/sources.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "platform/imaging/image_file.h"
#include "tests/platform/capture/synthetic_device.h"

namespace {

// state.range(0) 1: the real window on the X display; 0: the GUI layer's scripted mode, where
// the views have no GL context and draw nothing, which shows what the drawing costs.
void BM_FrameLoop(benchmark::State& state) {
  const bool on_display = state.range(0) == 1;
  if (on_display && gui_open() != GUI_OK) {
    state.SkipWithError("needs an X display");
    return;
  }
  if (!on_display) gui_script_begin();
  gui_controls_open();
  gl_canvas_open();
  img_register_avi_format();
  // A camera that is never connected keeps the start-up from stopping at its message box.
  cap_use_provider(std::make_unique<SyntheticProvider>(std::vector<SyntheticSpec>{SyntheticSpec{}},
                                                       std::make_shared<SyntheticFeed>()));
  app_create_dialog();
  AppData* app = app_data_global();
  // The video opened as "Open Input Video File..." does, without its file dialog.
  int error = 0;
  app->videoin = img_file_open(TALMORA_SAMPLE_VIDEO, &error);
  if (app->videoin == nullptr) {
    state.SkipWithError("no sample video: build the sample_video target");
    return;
  }
  img_file_get_info(app->videoin, nullptr, nullptr, &app->frame_count);
  app->frame_index = 0;
  app_alloc_buffers(app);
  app_update_controls(app);
  app->flags = {1, 1, 1};

  for (auto _ : state) app_idle_cb();

  state.SetItemsProcessed(state.iterations());
  state.SetLabel(gui_get_attribute(app->status_label, "TITLE"));
  app_exit_cb(gui_get_handle("app_dialog"));
  gui_controls_close();
  gui_close();
  if (!on_display) gui_script_end();
}
// Long enough for the status line to have written several lines of its own.
BENCHMARK(BM_FrameLoop)->ArgName("on_display")->Arg(1)->Arg(0)->MinTime(4.0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
