// Input videos that are damaged or change while they play: a file cut off inside its last
// image plays the images before it in a loop, and a snapshot saved over the playing file
// is read safely at the next frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/imaging/image_file.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"

namespace {

class DamagedInputs : public AppTest {
 protected:
  void SetUp() override {
    start_app();
    take_messages();  // "No Capture Device available!"
  }
  // The red byte of the first pixel of each of n frames the loop takes.
  std::vector<int> play(int n) {
    std::vector<int> shown;
    for (int i = 0; i < n; i++) {
      run_frames(1);
      shown.push_back(app()->rgb_buffer[0]);
    }
    return shown;
  }
};

// Grey noise whose first pixel is first.
FixtureFrame noise_frame(int width, int height, unsigned char first) {
  FixtureFrame frame = gray_frame(width, height, first);
  std::uint32_t seed = first;
  for (size_t i = 1; i < frame.bytes.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    frame.bytes[i] = static_cast<unsigned char>(seed >> 24);
  }
  return frame;
}

// Each multi-image format, cut in the middle of its third image's bytes (halfway between
// the sizes of the file with two and with three images): two frames play in turn.
TEST_F(DamagedInputs, FileCutInItsLastImagePlaysTheImagesBefore) {
  const std::string dir = test_dir();
  for (const char* format : {"TIFF", "GIF", "PNM", "AVI"}) {
    SCOPED_TRACE(format);
    // Frames of noise, so that the middle of the third lies in its pixels and not in its
    // palette or an index; the first pixel tells them apart.
    const std::vector<FixtureFrame> frames = {noise_frame(64, 32, 10), noise_frame(64, 32, 20),
                                              noise_frame(64, 32, 30)};
    const std::string two = dir + "/two." + format, three = dir + "/three." + format;
    write_frames(two, format, {frames[0], frames[1]});
    write_frames(three, format, frames);
    std::vector<unsigned char> bytes = file_bytes(three);
    const size_t cut = (file_bytes(two).size() + bytes.size()) / 2;
    ASSERT_LT(cut, bytes.size());
    bytes.resize(cut);
    const std::string path = dir + "/cut." + format;
    write_bytes(path, bytes);

    open_video(path);
    ASSERT_TRUE(take_messages().empty());
    EXPECT_EQ(app()->frame_count, 2);
    EXPECT_EQ(play(5), (std::vector<int>{10, 20, 10, 20, 10}));
    choose("Start/Stop");
  }
}

// A file whose header reads but whose pixels are cut off: its frames are taken without a
// message and show black, never what the memory of an earlier source's buffer held.
TEST_F(DamagedInputs, FirstFrameWithUnreadablePixelsShowsBlack) {
  const std::string dir = test_dir();
  const std::string earlier = dir + "/earlier.PNG", cut = dir + "/cut.PNG";
  write_frames(earlier, "PNG", {noise_frame(64, 32, 200)});
  write_frames(cut, "PNG", {noise_frame(64, 32, 50)});
  std::vector<unsigned char> bytes = file_bytes(cut);
  bytes.resize(bytes.size() / 2);
  write_bytes(cut, bytes);

  open_video(earlier);
  run_frames(2);
  ASSERT_EQ(app()->rgb_buffer[0], 200);
  open_video(cut);
  ASSERT_TRUE(take_messages().empty());
  run_frames(3);
  EXPECT_TRUE(take_messages().empty());
  EXPECT_TRUE(frame_loop_installed());
  const std::vector<unsigned char> shown(app()->rgb_buffer, app()->rgb_buffer + 64 * 32 * 3);
  EXPECT_EQ(shown, std::vector<unsigned char>(shown.size(), 0));
  choose("Start/Stop");
}

// "Save Left Image..." over the file that plays, in its own format. PNG and JPEG: the file
// now holds a colour image of the same size, which the open input must not decode into the
// buffer of its grey header. TIFF: a short file of one page replaces pages of noise that
// the open input has yet to read. The frames go on without a message, and the snapshot
// is whole.
TEST_F(DamagedInputs, SnapshotSavedOverThePlayingFile) {
  const std::string dir = test_dir();
  for (const char* format : {"PNG", "JPEG", "TIFF"}) {
    SCOPED_TRACE(format);
    const std::string path = dir + "/input." + format;
    std::vector<FixtureFrame> frames = {noise_frame(320, 240, 100)};
    if (std::string(format) == "TIFF")
      for (unsigned char level : {20, 30, 40}) frames.push_back(noise_frame(320, 240, level));
    write_frames(path, format, frames);
    open_video(path);
    ASSERT_TRUE(take_messages().empty());
    run_frames(1);
    save_as("Save Left Image...", path, format);
    EXPECT_TRUE(take_messages().empty());
    const std::vector<unsigned char> before(app()->rgb_buffer, app()->rgb_buffer + 320 * 240 * 3);
    run_frames(6);
    EXPECT_TRUE(take_messages().empty());
    EXPECT_TRUE(frame_loop_installed());
    // PNG and JPEG refuse the changed file: the frame before it stays as it was.
    if (std::string(format) != "TIFF") {
      EXPECT_TRUE(std::equal(before.begin(), before.end(), app()->rgb_buffer)) << "the last frame changed";
    }

    int error = 0;
    ImageFile* snapshot = img_file_open(path.c_str(), &error);
    ASSERT_NE(snapshot, nullptr);
    int width = 0, height = 0, mode = -1, count = 0;
    img_file_get_info(snapshot, nullptr, nullptr, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(img_file_read_info(snapshot, 0, &width, &height, &mode, nullptr), IMG_ERR_NONE);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(mode & 0xFF, IMG_RGB);
    img_file_close(snapshot);
    choose("Start/Stop");
  }
}

}  // namespace
