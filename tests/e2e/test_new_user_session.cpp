// A new user's first session with the real program: the sample video opened from the menu,
// the three switches on, a few seconds of the left view recorded, a snapshot saved, "Exit".
// The files are then checked as a user's other tools would read them. Also a snapshot saved
// over the very file that plays.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/image_file.h"
#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;
using Frame = std::vector<unsigned char>;  // packed R, G, B, top row first

// Every frame of a video or image file as ffmpeg decodes it.
std::vector<Frame> decode_all(const std::string& path) {
  std::vector<Frame> frames;
  FILE* pipe = popen(("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
  if (pipe == nullptr) return frames;
  Frame frame(kFrameBytes);
  while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) frames.push_back(frame);
  pclose(pipe);
  return frames;
}

// The first frame of frames equal to f, or -1.
int index_of(const std::vector<Frame>& frames, const Frame& f) {
  for (size_t i = 0; i < frames.size(); i++)
    if (frames[i] == f) return int(i);
  return -1;
}

std::string probe_field(const std::string& path, const char* entries) {
  std::string out = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries " +
                          std::string(entries) + " -of default=nw=1:nk=1 '" + path + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The place of a format in the "Format Selection" list that a snapshot offers.
int format_item(const char* name) {
  img_register_avi_format();  // as the program does before any file operation
  const char* names[50];
  int count = 0;
  img_format_list(names, &count);
  for (int i = 0; i < count; i++)
    if (std::string(names[i]) == name) return i;
  return -1;
}

bool saturated(const unsigned char* p) {
  int hi = std::max({p[0], p[1], p[2]});
  int lo = std::min({p[0], p[1], p[2]});
  return hi - lo > 80;
}

TEST(NewUserSession, OpensTheSampleProcessesRecordsSnapsAndExits) {
  std::vector<Frame> sample = decode_all(TALMORA_SAMPLE_VIDEO);
  ASSERT_GT(sample.size(), 100u) << "the sample video is not readable";
  for (const Frame& f : sample)
    for (size_t i = 0; i < f.size(); i += 3) ASSERT_FALSE(saturated(&f[i])) << "the sample is grey";
  const int png_item = format_item("PNG");
  ASSERT_GE(png_item, 0);

  TestDir dir;
  AppSession app(dir.path);
  ASSERT_TRUE(app.started()) << "no window titled Talmora";

  // The user keeps the sample in the folder they start the program from.
  app.open_sample_video();
  for (int item = 1; item <= 3; item++) app.menu("Process", item);  // user1, user2, user3

  // The processed frame: black and white only, and both of them.
  struct Counts {
    int black = 0, white = 0, other = 0, coloured = 0;
  } seen;
  auto count_views = [&] {
    seen = Counts{};
    const std::vector<Window> views = app.views();
    if (views.size() != 2) return false;
    const Frame right = app.view_pixels(views[1], kWidth, kHeight);
    const Frame left = app.view_pixels(views[0], kWidth, kHeight);
    if (right.size() != kFrameBytes || left.size() != kFrameBytes) return false;
    for (size_t i = 0; i < right.size(); i += 3) {
      bool grey = right[i] == right[i + 1] && right[i] == right[i + 2];
      if (grey && right[i] == 0) seen.black++;
      else if (grey && right[i] == 255) seen.white++;
      else seen.other++;
    }
    // Objects over the markers: the frame is grey, so colour comes only from the overlay.
    for (size_t i = 0; i < left.size(); i += 3) seen.coloured += saturated(&left[i]);
    return seen.other == 0 && seen.black > 1000 && seen.white > 1000 && seen.coloured > 500;
  };
  EXPECT_TRUE(wait_until(count_views)) << "the views never showed the processed frames";
  EXPECT_EQ(seen.other, 0) << "right view pixels neither black nor white";
  EXPECT_GT(seen.black, 1000);
  EXPECT_GT(seen.white, 1000);
  EXPECT_GT(seen.coloured, 500) << "no objects drawn over the markers";

  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file("left.avi");
  ASSERT_TRUE(app.answer_box("Open")) << "no question to create the file";
  app.answer_list(2);  // "AVI"
  const std::string video = dir.path + "/left.avi";
  ASSERT_TRUE(wait_until([&] { return file_size(video) > 10L * long(kFrameBytes); }))
      << "the left view is not being recorded";
  app.menu("File", 1);  // again: the recording stops
  EXPECT_TRUE(app.answer_box("Message")) << "no \"Video file closed.\"";

  app.menu("File", 3);  // "Save Left Image..."
  app.answer_file("snapshot.png");
  ASSERT_TRUE(app.answer_box("Open")) << "no question to create the file";
  app.answer_list(png_item);

  app.menu("File", 5);  // "Exit"
  int code = -2;
  ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "\"Exit\" did not end the program";
  EXPECT_EQ(code, 0);

  EXPECT_EQ(probe_field(video, "stream=r_frame_rate"), "15/1");
  std::string counts = probe_field(video, "stream=nb_frames,nb_read_frames");
  int in_header = 0, decoded = 0;
  std::istringstream(counts) >> in_header >> decoded;
  EXPECT_GT(in_header, 0);
  EXPECT_EQ(decoded, in_header) << "the container's count and the frames in it differ";
  EXPECT_EQ(shell("ffmpeg -v error -i " + video + " -f null - 2>&1"), "");

  // The left recording holds the colour frames without the overlay, in the video's order.
  std::vector<Frame> recorded = decode_all(video);
  ASSERT_EQ(int(recorded.size()), in_header);
  int first = index_of(sample, recorded[0]);
  ASSERT_GE(first, 0) << "the first recorded frame is no frame of the sample";
  for (size_t i = 0; i < recorded.size(); i++)
    ASSERT_TRUE(recorded[i] == sample[(size_t(first) + i) % sample.size()]) << "recorded frame " << i;

  const std::string png = dir.path + "/snapshot.png";
  EXPECT_EQ(probe_field(png, "stream=codec_name,width,height"), "png\n320\n240");
  std::vector<Frame> snapshot = decode_all(png);
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_GE(index_of(sample, snapshot[0]), 0) << "the snapshot is not a frame of the sample";
}

// A grey PNG plays as the input; "Save Left Image..." as PNG over that same file replaces it
// with a colour image of the same size while it is open. The program goes on playing (the
// frames it can no longer read show the last one again), "Exit" ends it normally, and the
// file is the whole snapshot.
TEST(NewUserSession, SnapshotSavedOverThePlayingImage) {
  const int png_item = format_item("PNG");
  ASSERT_GE(png_item, 0);
  TestDir dir;
  const std::string input = dir.path + "/input.png";
  shell("convert -size 320x240 gradient:black-white -colorspace Gray -depth 8 '" + input + "'");
  ASSERT_EQ(probe_field(input, "stream=pix_fmt"), "gray") << "no grey input made";
  AppSession app(dir.path);
  ASSERT_TRUE(app.started()) << "no window titled Talmora";
  app.menu("Capture", 1);  // "Open Input Video File..."
  app.answer_file("input.png");

  app.menu("File", 3);  // "Save Left Image..."
  app.answer_file("input.png");
  app.answer_list(png_item);
  EXPECT_TRUE(wait_until([&] { return probe_field(input, "stream=pix_fmt") == "rgb24"; }))
      << "the snapshot did not replace the input";
  int code = -2;
  ASSERT_FALSE(app.wait_exit(0, &code)) << "the program ended after the snapshot, code " << code;
  // The gradient runs from black at the top to white at the bottom (the view's first row).
  auto shows_the_gradient = [&] {
    const std::vector<Window> views = app.views();
    if (views.size() != 2) return false;
    const Frame left = app.view_pixels(views[0], kWidth, kHeight);
    return left.size() == kFrameBytes && left[3 * (kWidth / 2)] == 255 &&
           left[3 * (kFrameBytes / 3 - kWidth / 2)] == 0;
  };
  EXPECT_TRUE(wait_until(shows_the_gradient)) << "the view no longer shows the gradient";
  // The program still plays and answers: its menu opens, and "Exit" ends it.
  app.menu("File", 5);  // "Exit"
  ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "\"Exit\" did not end the program";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(probe_field(input, "stream=codec_name,width,height,pix_fmt"), "png\n320\n240\nrgb24");
  EXPECT_EQ(shell("ffmpeg -v error -i '" + input + "' -f null - 2>&1"), "");
}

}  // namespace
