// Files made by other people's tools (ImageMagick's convert, ffmpeg), and truncated and
// corrupted copies of them, opened through "Capture" > "Open Input Video File...": each
// plays or gives "Error reading video file.", and none brings the program down.
#include <gtest/gtest.h>

#include "tests/command_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"

namespace {

constexpr int kWidth = 61;  // odd, so that rows padded to four bytes show
constexpr int kHeight = 47;

std::string run(const std::string& command) { return command_output(command); }

// A colour picture whose rows, columns and channels all differ.
std::string write_source(const std::string& dir) {
  std::string path = dir + "/source.ppm";
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      out << char(x * 4) << char(y * 5) << char((x * y) & 0xFF);
  return path;
}

struct Foreign {
  const char* name;
  const char* command;  // {src} and {out} are replaced; run in the test's directory
  bool lossy;           // the frame is compared with a tolerance
};

// A few formats of each kind: the still images our readers handle, and videos in
// containers and codecs that FFmpeg reads.
const Foreign kForeign[] = {
    {"im.png", "convert {src} {out}", false},
    {"im-gray.png", "convert {src} -colorspace gray {out}", false},
    {"im.jpg", "convert {src} -quality 95 {out}", true},
    {"im.bmp", "convert {src} {out}", false},
    {"im.tif", "convert {src} -compress lzw {out}", false},
    {"im-pages.tif", "convert {src} {src} {src} {out}", false},
    {"im.gif", "convert {src} -colors 64 {out}", false},
    {"im.pcx", "convert {src} {out}", false},
    {"im.tga", "convert {src} {out}", false},
    {"im.sgi", "convert {src} {out}", false},
    {"im.ras", "convert {src} {out}", false},
    {"im.pnm", "convert {src} {out}", false},
    {"im.ico", "convert {src} {out}", false},
    {"ff-raw.avi", "ffmpeg -v error -loop 1 -i {src} -frames:v 8 -c:v rawvideo -pix_fmt bgr24 {out}", false},
    {"ff-gray.avi", "ffmpeg -v error -loop 1 -i {src} -frames:v 8 -c:v rawvideo -pix_fmt gray {out}", false},
    {"ff-mjpeg.avi", "ffmpeg -v error -loop 1 -i {src} -frames:v 8 -c:v mjpeg -q:v 2 -pix_fmt yuvj444p {out}", true},
    {"ff-ffv1.mkv", "ffmpeg -v error -loop 1 -i {src} -frames:v 8 -c:v ffv1 -pix_fmt bgr0 {out}", false},
    {"ff-mpeg4.mp4", "ffmpeg -v error -loop 1 -i {src} -frames:v 8 -c:v mpeg4 -q:v 1 {out}", true},
    {"ff-anim.gif", "ffmpeg -v error -loop 1 -i {src} -frames:v 4 {out}", true},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The first frame as ffmpeg decodes it, packed R, G, B, bottom row first like the program's
// colour buffer. Subsampled colour is widened by repeating samples, as the program does, so
// that only the decoders themselves may differ.
std::vector<unsigned char> reference_frame(const std::string& path) {
  std::string raw = run("ffmpeg -v error -i '" + path +
                        "' -frames:v 1 -sws_flags neighbor -f rawvideo -pix_fmt rgb24 -");
  std::vector<unsigned char> out;
  const size_t row = size_t(kWidth) * 3;
  if (raw.size() != row * kHeight) return out;
  for (int y = kHeight - 1; y >= 0; y--) out.insert(out.end(), raw.begin() + long(y * row), raw.begin() + long((y + 1) * row));
  return out;
}

// Truncated and corrupted copies of a file, named after it so that its extension stays.
std::vector<std::string> damaged_copies(const std::string& dir, const std::string& name) {
  const std::vector<unsigned char> whole = file_bytes(dir + "/" + name);
  std::vector<std::string> copies;
  auto add = [&](const std::string& tag, const std::vector<unsigned char>& bytes) {
    std::string path = dir + "/" + tag + "-" + name;
    write_bytes(path, bytes);
    copies.push_back(path);
  };
  for (size_t keep : {size_t(0), size_t(8), size_t(40), whole.size() / 2, whole.size() - 1})
    if (keep < whole.size()) add("cut" + std::to_string(keep), {whole.begin(), whole.begin() + long(keep)});
  // Bytes replaced at random, in the headers and anywhere; the seed keeps each run the same.
  std::mt19937 random(20261219);
  int variant = 0;
  for (int count : {1, 4, 16, 64})
    for (bool header_only : {true, false}) {
      std::vector<unsigned char> bytes = whole;
      size_t span = header_only ? std::min<size_t>(bytes.size(), 128) : bytes.size();
      for (int i = 0; i < count; i++) bytes[random() % span] = static_cast<unsigned char>(random());
      add("bad" + std::to_string(variant++), bytes);
    }
  return copies;
}

class ForeignFiles : public AppTest {
 protected:
  enum Outcome { kError, kPlays, kNoFrame };

  // Opens path as a user would, in a fresh program, and runs the frame loop a while with
  // every switch on.
  Outcome open_and_play(const std::string& path) {
    if (started_) TearDown();
    start_app();
    started_ = true;
    take_messages();  // "No Capture Device available!"
    open_video(path);
    std::vector<Message> shown = take_messages();
    Outcome outcome;
    if (!shown.empty() && shown.front() == Message("Error", "Error reading video file.")) {
      outcome = kError;
      EXPECT_EQ(shown.size(), 1u) << path;
      EXPECT_FALSE(frame_loop_installed()) << path;
    } else {
      // An unreadable first header gives the one other message a source may give.
      for (const Message& m : shown) EXPECT_EQ(m, Message("Error!", "Invalid image size.")) << path;
      int before = app()->frame_index;
      const size_t size = app()->gray_image ? size_t(app()->gray_image->width) * app()->gray_image->height * 3 : 0;
      if (size > 0) std::memset(app()->rgb_buffer, 0xA5, size);
      // Every switch on: whatever the frames hold also goes through the tracking.
      for (const char* item : {"user1", "user2", "user3"}) choose(item);
      run_frames(2 * (app()->frame_count > 0 ? app()->frame_count : 1) + 3);
      bool taken = app()->frame_index != before ||
                   (size > 0 && std::any_of(app()->rgb_buffer, app()->rgb_buffer + size,
                                            [](unsigned char c) { return c != 0xA5; }));
      outcome = taken ? kPlays : kNoFrame;
    }
    return outcome;
  }

  bool started_ = false;
};

TEST_F(ForeignFiles, PlayAndShowTheirFirstFrame) {
  const std::string dir = test_dir();
  const std::string source = write_source(dir);
  for (const Foreign& f : kForeign) {
    SCOPED_TRACE(f.name);
    std::string out = dir + "/" + f.name;
    std::string command = replace_all(replace_all(f.command, "{src}", source), "{out}", out);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<unsigned char> expected = reference_frame(out);
    ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * 3) << "ffmpeg cannot read it back";

    ASSERT_EQ(open_and_play(out), kPlays);
    ASSERT_EQ(app()->gray_image->width, kWidth);
    ASSERT_EQ(app()->gray_image->height, kHeight);
    // Frame 0 is shown again once the loop has gone round.
    open_video(out);
    run_frames(1);
    // Lossy codecs leave each decoder its own rounding; lossless files must match exactly.
    int worst = 0;
    for (size_t i = 0; i < expected.size(); i++)
      worst = std::max(worst, std::abs(int(app()->rgb_buffer[i]) - int(expected[i])));
    EXPECT_LE(worst, f.lossy ? 6 : 0) << "first frame differs from ffmpeg's reading";
  }
}

TEST_F(ForeignFiles, DamagedCopiesPlayOrAreRefused) {
  const std::string dir = test_dir();
  const std::string source = write_source(dir);
  int counts[3] = {};
  int files = 0;
  for (const Foreign& f : kForeign) {
    std::string out = dir + "/" + f.name;
    std::string command = replace_all(replace_all(f.command, "{src}", source), "{out}", out);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& copy : damaged_copies(dir, f.name)) {
      SCOPED_TRACE(copy);
      counts[open_and_play(copy)]++;
      files++;
    }
  }
  std::printf("%d damaged copies: %d refused, %d played, %d opened without a readable frame\n",
              files, counts[kError], counts[kPlays], counts[kNoFrame]);
  // Cutting a file to nothing or to its first bytes always leaves it unreadable.
  EXPECT_GE(counts[kError], 2 * int(std::size(kForeign)));
}

}  // namespace
