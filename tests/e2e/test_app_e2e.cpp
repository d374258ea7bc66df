#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrameBytes = kWidth * kHeight * 3;

// Frames top row first, packed R, G, B, written as an uncompressed AVI by ffmpeg; its name
// in dir.
std::string write_video(const std::string& dir, const std::vector<std::vector<unsigned char>>& frames) {
  std::string raw = dir + "/frames.rgb";
  std::ofstream out(raw, std::ios::binary);
  for (const auto& f : frames) out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  out.close();
  shell("ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x240 -r 15 -i " + raw +
        " -c:v rawvideo -pix_fmt bgr24 " + dir + "/input.avi");
  return "input.avi";
}

// A frame whose halves and columns differ, so that row order and offsets show.
std::vector<unsigned char> pattern_frame() {
  std::vector<unsigned char> f;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      f.insert(f.end(), {static_cast<unsigned char>(x & 0xFF), static_cast<unsigned char>(y < 120 ? 40 : 220),
                         static_cast<unsigned char>((x + y) & 0xFF)});
  return f;
}

// Frame k of the recording fixture: one colour each, different for every k.
std::vector<unsigned char> numbered_frame(int k) {
  std::vector<unsigned char> f;
  for (int i = 0; i < kWidth * kHeight; i++)
    f.insert(f.end(), {static_cast<unsigned char>(8 * k), static_cast<unsigned char>(250 - 7 * k), 60});
  return f;
}

int gray_of(const unsigned char* p) { return int(double(p[0]) * 0.2999 + double(p[1]) * 0.587 + double(p[2]) * 0.114); }

std::vector<unsigned char> bottom_first(const std::vector<unsigned char>& f) {
  std::vector<unsigned char> out;
  for (int y = kHeight - 1; y >= 0; y--)
    out.insert(out.end(), f.begin() + y * kWidth * 3, f.begin() + (y + 1) * kWidth * 3);
  return out;
}

struct Probe {
  std::string rate;
  int frames_in_header = -1;
  int frames_decoded = -1;
  std::string errors;
};

Probe probe(const std::string& path) {
  Probe p;
  std::istringstream in(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=r_frame_rate,nb_frames,nb_read_frames -of default=nw=1 " + path));
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "r_frame_rate") p.rate = value;
    if (key == "nb_frames") p.frames_in_header = std::atoi(value.c_str());
    if (key == "nb_read_frames") p.frames_decoded = std::atoi(value.c_str());
  }
  p.errors = shell("ffmpeg -v error -i " + path + " -f null - 2>&1");
  return p;
}

// Every frame of a recorded video as packed R, G, B, top row first (a grey recording's
// palette gives R = G = B = the level).
std::vector<std::vector<unsigned char>> decode(const std::string& path) {
  std::string raw = shell("ffmpeg -v error -i " + path + " -f rawvideo -pix_fmt rgb24 -");
  size_t size = size_t(kFrameBytes);
  std::vector<std::vector<unsigned char>> frames;
  for (size_t at = 0; at + size <= raw.size(); at += size)
    frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
  return frames;
}

void touch(const std::string& path) { std::ofstream(path) << "old"; }

TEST(Program, StartsPlaysAVideoFromTheMenuAndClosesLikeExit) {
  TestDir test_dir;
  const std::string& dir = test_dir.path;
  std::vector<unsigned char> frame = pattern_frame();
  std::string video = write_video(dir, std::vector<std::vector<unsigned char>>(20, frame));

  AppSession app(dir);
  ASSERT_TRUE(app.started()) << "no window titled Talmora";
  EXPECT_EQ(app.title(), "Talmora");
  app.menu("Capture", 1);  // "Open Input Video File..."
  app.answer_file(video);

  const std::vector<unsigned char> expected = bottom_first(frame);
  // Right view pixels that are not the grey frame.
  auto grey_errors = [&](const std::vector<unsigned char>& right) {
    int wrong = right.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i + 2 < right.size() && i + 2 < expected.size(); i += 3) {
      int g = gray_of(&expected[i]);
      wrong += right[i] != g || right[i + 1] != g || right[i + 2] != g;
    }
    return wrong;
  };
  std::vector<Window> views;
  ASSERT_TRUE(wait_until([&] {
    views = app.views();
    return views.size() == 2 && app.view_pixels(views[0], kWidth, kHeight) == expected &&
           grey_errors(app.view_pixels(views[1], kWidth, kHeight)) == 0;
  })) << "the views never showed the frame";
  EXPECT_TRUE(app.view_pixels(views[0], kWidth, kHeight) == expected) << "left view differs from the frame";
  EXPECT_EQ(grey_errors(app.view_pixels(views[1], kWidth, kHeight)), 0) << "right view pixels that are not the grey frame";

  expect_exit_by_close_box(app);
}

// Records both views of a looping video of numbered frames, ends the program the given way,
// and checks both files. end_signal 0: the close box; else that signal.
void record_both(const char* left_format, int left_item, int end_signal) {
  TestDir test_dir;
  const std::string& dir = test_dir.path;
  const int n = 30;
  std::vector<std::vector<unsigned char>> source;
  for (int k = 0; k < n; k++) source.push_back(numbered_frame(k));
  std::string video = write_video(dir, source);
  std::string left_name = std::string("left.") + left_format;
  std::string left = dir + "/" + left_name;
  std::string right = dir + "/right.avi";
  touch(left);  // existing files: replaced without a question
  touch(right);

  AppSession app(dir);
  ASSERT_TRUE(app.started());
  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file(left_name);
  app.answer_list(left_item);
  app.menu("File", 2);  // "Save Right Video..."
  app.answer_file("right.avi");
  app.answer_list(2);  // "AVI"
  app.menu("Capture", 1);
  app.answer_file(video);
  // A few grey frames in the right recording (the left one takes them at the same pass).
  ASSERT_TRUE(wait_until([&] { return file_size(right) > 3L * kWidth * kHeight; }))
      << "the right view is not being recorded";
  if (end_signal != 0)
    app.signal(end_signal);
  else
    app.close_box();
  int code = -2;
  ASSERT_TRUE(app.wait_exit(kPatience, &code));
  EXPECT_EQ(code, 0);

  Probe p = probe(right);
  EXPECT_EQ(p.rate, "15/1");
  EXPECT_GT(p.frames_in_header, 0);
  EXPECT_EQ(p.frames_decoded, p.frames_in_header);
  EXPECT_EQ(p.errors, "");
  // The processed frames (processing off: the grey frames), from frame 0 on, in a loop.
  std::vector<std::vector<unsigned char>> recorded = decode(right);
  ASSERT_EQ(int(recorded.size()), p.frames_in_header);
  for (size_t i = 0; i < recorded.size(); i++) {
    unsigned char level = static_cast<unsigned char>(gray_of(source[i % n].data()));
    ASSERT_TRUE(recorded[i] == std::vector<unsigned char>(kFrameBytes, level)) << "right frame " << i;
  }

  if (std::string(left_format) == "avi") {
    Probe l = probe(left);
    EXPECT_EQ(l.rate, "15/1");
    EXPECT_EQ(l.frames_decoded, l.frames_in_header);
    EXPECT_EQ(l.frames_in_header, p.frames_in_header);
    EXPECT_EQ(l.errors, "");
    std::vector<std::vector<unsigned char>> colour = decode(left);
    ASSERT_EQ(colour.size(), recorded.size());
    for (size_t i = 0; i < colour.size(); i++) ASSERT_TRUE(colour[i] == source[i % n]) << "left frame " << i;
  } else {
    // One page per frame.
    std::string pages = shell("identify " + left + " 2>/dev/null | wc -l");
    EXPECT_EQ(std::atoi(pages.c_str()), p.frames_in_header);
  }
}

TEST(Program, RecordsAviOfBothViews) { record_both("avi", 2, 0); }

TEST(Program, RecordsTiffWithOnePagePerFrame) { record_both("tif", 0, 0); }

TEST(Program, TerminationSignalLeavesCompleteRecordings) { record_both("avi", 2, SIGTERM); }

TEST(Program, InterruptLeavesCompleteRecordings) { record_both("avi", 2, SIGINT); }

TEST(Program, TerminationSignalWithoutSourceEndsTheProgram) {
  TestDir test_dir;
  AppSession app(test_dir.path);
  ASSERT_TRUE(app.started());
  app.signal(SIGTERM);
  int code = 0;
  EXPECT_TRUE(app.wait_exit(kPatience, &code)) << "the signal was ignored";
}

}  // namespace
