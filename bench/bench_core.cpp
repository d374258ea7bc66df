// Frames per second of the core's frame entry on 320 x 240 grey frames with tracking on:
// no blob, one and ten dark marker-sized squares, Kalman tracks off and on.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame.h"

namespace {

constexpr int kWidth = 320, kHeight = 240, kSide = 36;

// Light background with the given number of dark squares, five to a row.
std::vector<unsigned char> blob_frame(int blobs) {
  std::vector<unsigned char> frame(size_t(kWidth) * kHeight, 200);
  for (int b = 0; b < blobs; b++) {
    const int row = 30 + (b / 5) * 110, col = 14 + (b % 5) * 60;
    for (int r = row; r < row + kSide; r++) std::memset(&frame[size_t(r) * kWidth + col], 30, kSide);
  }
  return frame;
}

void BM_ProcessFrame(benchmark::State& state) {
  const int blobs = int(state.range(0));
  const std::vector<unsigned char> source = blob_frame(blobs);
  Image* gray = img_create(kWidth, kHeight, IMG_GRAY, IMG_BYTE);
  Image* work = img_create(kWidth, kHeight, IMG_GRAY, IMG_BYTE);
  ProcessFlags flags{1, 1, int(state.range(1))};
  for (auto _ : state) {
    // The frame loop hands over a fresh grey frame each time; process_frame overwrites it.
    copy_to_image(source.data(), gray);
    process_frame(nullptr, gray, work, &flags, 0.0, 0.0);
    benchmark::DoNotOptimize(g_candidate_count);
  }
  if (g_candidate_count != blobs) state.SkipWithError("unexpected number of contours");
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["contours"] = g_candidate_count;
  img_destroy(work);
  img_destroy(gray);
  free_tracking_state();
  free_candidates();
  g_candidate_count = 0;
}

BENCHMARK(BM_ProcessFrame)
    ->ArgNames({"blobs", "kalman"})
    ->ArgsProduct({{0, 1, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
