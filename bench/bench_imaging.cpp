// Frames per second of the imaging layer's video files at the tracker's 320 x 240:
// reading in order from an uncompressed AVI, an MJPEG AVI and a multi-page TIFF, and
// writing an uncompressed AVI.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imaging/image_file.h"

namespace {

// One frame takes 320 * 240 * 3 = 230,400 bytes, so 120 uncompressed frames come to about 27.6 MB.
constexpr int kWidth = 320, kHeight = 240, kFrames = 120;

std::vector<unsigned char> frame(int index) {
  std::vector<unsigned char> p(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      unsigned char* px = &p[(size_t(y) * kWidth + size_t(x)) * 3];
      // The casts wrap modulo 256, and index shifts each channel so that successive frames differ.
      // For index 7, x 100 and y 200 the pixel is 121, 137, 179: 400 - 7 = 393 wraps to 137, and
      // 100 ^ 200 is 172.
      px[0] = (unsigned char)(x + index * 3);
      px[1] = (unsigned char)(y * 2 - index);
      px[2] = (unsigned char)((x ^ y) + index);
    }
  return p;
}

// The files, made once for all benchmarks in a scratch folder.
struct Files {
  std::string dir, raw_avi, mjpeg_avi, tiff;
  bool mjpeg_ok = false;
  Files() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/talmora-bench-imaging-XXXXXX";
    dir = mkdtemp(tmpl);
    raw_avi = dir + "/raw.avi";
    mjpeg_avi = dir + "/mjpeg.avi";
    tiff = dir + "/pages.tif";
    // Comes before the first write, which asks for the "AVI" format by name.
    img_register_avi_format();
    write(raw_avi, "AVI");
    write(tiff, "TIFF");
    // Converts the raw AVI just written, so both files show the same pictures and the order of
    // these steps matters.
    const std::string cmd = "ffmpeg -v error -y -i '" + raw_avi + "' -c:v mjpeg -q:v 3 '" + mjpeg_avi + "'";
    mjpeg_ok = std::system(cmd.c_str()) == 0;
  }
  // Runs at program exit, as the object is a static, and also removes the written.avi of the write
  // benchmark.
  ~Files() { std::system(("rm -rf '" + dir + "'").c_str()); }
  static void write(const std::string& path, const char* format) {
    int error = 0;
    ImageFile* f = img_file_create(path.c_str(), format, &error);
    // If the file could not be created the loop is skipped, and a benchmark that needs it reports
    // that it cannot open it.
    for (int i = 0; f && i < kFrames; i++) {
      const std::vector<unsigned char> p = frame(i);
      img_file_write_info(f, kWidth, kHeight, IMG_RGB | IMG_PACKED, IMG_BYTE);
      img_file_write_data(f, p.data());
    }
    if (f) img_file_close(f);
  }
};

Files& files() {
  // Built on the first call, which each benchmark makes before its timed loop, so making the files
  // is not measured.
  static Files f;
  return f;
}

// As the frame loop reads a video: header then pixels, frame after frame, wrapping.
void read_in_order(benchmark::State& state, const std::string& path) {
  int error = 0;
  ImageFile* f = img_file_open(path.c_str(), &error);
  if (!f) {
    state.SkipWithError("cannot open the file");
    return;
  }
  int count = 0;
  img_file_get_info(f, nullptr, nullptr, &count);
  std::vector<unsigned char> buffer(size_t(kWidth) * kHeight * 3);
  int index = 0;
  for (auto _ : state) {
    int w = 0, h = 0, mode = 0;
    // Reading the info of a frame selects it for the data call that follows. The buffer is sized
    // for the frames made above, three packed bytes per pixel.
    if (img_file_read_info(f, index, &w, &h, &mode, nullptr) != IMG_ERR_NONE ||
        img_file_read_data(f, buffer.data(), 1, IMG_PACKED) != IMG_ERR_NONE) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    // After the last frame, index 119 of 120, reading starts again at 0, so the loop can run for
    // any number of iterations.
    if (++index == count) index = 0;
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  img_file_close(f);
}

void BM_ReadUncompressedAvi(benchmark::State& state) { read_in_order(state, files().raw_avi); }
void BM_ReadMjpegAvi(benchmark::State& state) {
  // Without a working ffmpeg only this benchmark is skipped; the others do not use its file.
  if (!files().mjpeg_ok) {
    state.SkipWithError("ffmpeg could not make the MJPEG file");
    return;
  }
  read_in_order(state, files().mjpeg_avi);
}
void BM_ReadTiffPages(benchmark::State& state) { read_in_order(state, files().tiff); }

void BM_WriteUncompressedAvi(benchmark::State& state) {
  const std::string path = files().dir + "/written.avi";
  // One frame is prepared beforehand and written again and again, so making pixels is not timed.
  const std::vector<unsigned char> p = frame(7);
  int error = 0;
  ImageFile* f = img_file_create(path.c_str(), "AVI", &error);
  int written = 0;
  for (auto _ : state) {
    // A fresh file now and then keeps the disk use small.
    if (written == 600) {
      // Closing and creating are kept out of the timing. At 600 frames the file has reached about
      // 138 MB.
      state.PauseTiming();
      img_file_close(f);
      f = img_file_create(path.c_str(), "AVI", &error);
      written = 0;
      state.ResumeTiming();
    }
    if (img_file_write_info(f, kWidth, kHeight, IMG_RGB | IMG_PACKED, IMG_BYTE) != IMG_ERR_NONE ||
        img_file_write_data(f, p.data()) != IMG_ERR_NONE) {
      state.SkipWithError("write failed");
      break;
    }
    written++;
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  img_file_close(f);
}

BENCHMARK(BM_ReadUncompressedAvi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMjpegAvi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTiffPages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteUncompressedAvi)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
