// Frames per second of the frame entry on rendered 320 x 240 marker frames, one and ten
// markers, Kalman tracks off and on: the whole candidate chain runs for every marker.
#include <benchmark/benchmark.h>

#include "core/frame.h"
#include "tools/marker_render.h"

namespace {

MarkerFrame marker_frame(int markers) {
  MarkerFrame frame = marker_frame_new();
  const int codes[] = {20, 30, 40, 50, 60};
  if (markers == 1) {
    marker_draw_quad(frame, 40, marker_square(120, 160, 80, 17));
    return frame;
  }
  for (int i = 0; i < markers; i++)
    marker_draw_quad(frame, codes[i % 5],
                     marker_square(60 + 120 * (i / 5), 32 + 64 * (i % 5), 40, 15 + 7 * i));
  return frame;
}

void BM_CandidateChain(benchmark::State& state) {
  const int markers = int(state.range(0));
  const MarkerFrame source = marker_frame(markers);
  Image* gray = img_create(MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY, IMG_BYTE);
  Image* work = img_create(MARKER_FRAME_WIDTH, MARKER_FRAME_HEIGHT, IMG_GRAY, IMG_BYTE);
  ProcessFlags flags{1, 1, int(state.range(1))};
  for (auto _ : state) {
    // process_frame overwrites the grey frame, as the frame loop's next frame would.
    copy_to_image(source.pixels.data(), gray);
    process_frame(nullptr, gray, work, &flags, 0.0, 0.0);
    benchmark::DoNotOptimize(g_candidate_count);
  }
  int identified = 0;
  for (int i = 0; i < g_candidate_count; i++)
    identified += g_candidates[i]->is_valid() && g_candidates[i]->code != 0;
  if (identified != markers) state.SkipWithError("markers not identified");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  img_destroy(work);
  img_destroy(gray);
  free_tracking_state();
  free_candidates();
  g_candidate_count = 0;
}

BENCHMARK(BM_CandidateChain)
    ->ArgNames({"markers", "kalman"})
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
