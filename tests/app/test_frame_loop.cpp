#include <cstring>

#include "app/frame_loop.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"

namespace {

TEST(RgbToGray, WeightsTruncationAndPixelOrder) {
  struct Case {
    unsigned char r, g, b;
    int gray;
  };
  const Case cases[] = {
      {255, 255, 255, 255},  // 255.2295: the weights add up to more than 1
      {0, 0, 255, 29},       // 29.07
      {255, 0, 0, 76},       // 76.4745, with 0.2999 and not 0.299 (76.245 would also give 76)
      {0, 255, 0, 149},      // 149.685
      {1, 1, 1, 1},          // 1.0009
      {10, 0, 0, 2},         // 2.999: 0.299 would give 2.99, 0.3 exactly 3
      {0, 0, 0, 0},
  };
  const int n = int(std::size(cases));
  Image* gray = img_create(n, 1, IMG_GRAY, IMG_BYTE);
  std::vector<unsigned char> rgb;
  for (const Case& c : cases) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  app_rgb_to_gray(rgb.data(), gray);
  for (int i = 0; i < n; i++) EXPECT_EQ(gray->planes[0][i], cases[i].gray) << "pixel " << i;
  img_destroy(gray);
}

TEST(ExpandPalette, InPlaceFromTheLastPixel) {
  const std::uint32_t palette[3] = {0x010203, 0xA0B0C0, 0xFFFFFF};
  // Four index bytes at the start of a buffer that holds the expanded frame.
  unsigned char data[12] = {2, 0, 1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  app_expand_palette(data, 4, 3, palette, 3);
  const unsigned char expected[12] = {255, 255, 255, 1, 2, 3, 0xA0, 0xB0, 0xC0, 255, 255, 255};
  EXPECT_EQ(std::memcmp(data, expected, 12), 0);
}

TEST(ExpandPalette, IndexBeyondThePaletteIsBlack) {
  const std::uint32_t palette[2] = {0x000000, 0xFFFFFF};
  unsigned char data[6] = {1, 7};
  app_expand_palette(data, 2, 3, palette, 2);
  const unsigned char expected[6] = {255, 255, 255, 0, 0, 0};
  EXPECT_EQ(std::memcmp(data, expected, 6), 0);
}

class StatusLine : public AppTest {};

TEST_F(StatusLine, FormatAndCounting) {
  start_app();
  AppData* a = app();
  a->flags = {1, 0, 1};
  a->value1 = 0.5;
  a->value2 = 0.25;
  struct Step {
    int frames_before;
    int last_clock;
    int now;
    const char* title;  // null: unchanged
    int frames_after;
    int last_after;
  };
  const Step steps[] = {
      {5, 0, 1000, nullptr, 6, 0},  // exactly one second: not yet
      // 29 frames in the 1200 ms after an update: the counter stands at 30.
      {30, 1000, 2200, "fps: 25.00  flags:101 value1: 0.50  value2: 0.25", 2, 2200},
      {2, 2200, 2300, nullptr, 3, 2200},
      // A rate of thousands fills the three-digit field and more.
      {2501, 0, 1001, "fps: 2498.50  flags:101 value1: 0.50  value2: 0.25", 2, 1001},
  };
  for (const Step& s : steps) {
    gui_set_attribute(a->status_label, "TITLE", "status");
    g_fps_frames = s.frames_before;
    g_fps_last_clock = s.last_clock;
    app_status_tick(a, s.now);
    EXPECT_STREQ(gui_get_attribute(a->status_label, "TITLE"), s.title != nullptr ? s.title : "status")
        << s.now;
    EXPECT_EQ(g_fps_frames, s.frames_after);
    EXPECT_EQ(g_fps_last_clock, s.last_after);
  }
}

TEST_F(StatusLine, FramesOfTheLoopAreCounted) {
  start_app();
  std::string path = test_dir() + "/one.tif";
  write_frames(path, "TIFF", {gray_frame(3, 2, 50)});
  open_video(path);
  // The test has run for less than the first second since the clock's start is far away.
  g_fps_last_clock = app_clock_ms() + 1000000;
  run_frames(4);
  EXPECT_EQ(g_fps_frames, 5);
  EXPECT_STREQ(gui_get_attribute(app()->status_label, "TITLE"), "status");
  // Once a second has passed since the last line, the next frame writes one.
  g_fps_last_clock = app_clock_ms() - 2000;
  run_frames(1);
  EXPECT_EQ(std::strncmp(gui_get_attribute(app()->status_label, "TITLE"), "fps: ", 5), 0);
  EXPECT_EQ(g_fps_frames, 2);
}

class FrameLoop : public AppTest {};

TEST_F(FrameLoop, ProcessedFrameReplacesTheGreyFrame) {
  start_app();
  // Left half dark, right half light: binarised to 0 and 255.
  FixtureFrame frame = gray_frame(4, 1, 0);
  frame.bytes = {10, 20, 200, 250};
  std::string path = test_dir() + "/halves.tif";
  write_frames(path, "TIFF", {frame});
  open_video(path);
  run_frames(1);
  const unsigned char* gray = app()->gray_image->planes[0];
  EXPECT_EQ(std::vector<int>(gray, gray + 4), (std::vector<int>{10, 20, 200, 250}));
  app()->flags.process = 1;
  run_frames(1);
  EXPECT_EQ(std::vector<int>(gray, gray + 4), (std::vector<int>{0, 0, 255, 255}));
  // The colour frame stays as the source gave it.
  EXPECT_EQ(app()->rgb_buffer[3 * 3], 250);
}

}  // namespace
