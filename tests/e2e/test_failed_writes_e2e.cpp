// The real program recording and saving where the world refuses: a file size limit, a
// full disk, a FIFO, the file the other recording writes. It reports each failure, goes
// on running, and leaves whole files behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A looping input video of changing colour frames, as "input.avi" in dir.
void write_input(const std::string& dir) {
  shell("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -frames:v 20 -c:v rawvideo "
        "-pix_fmt bgr24 " + dir + "/input.avi");
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the file has grown past bytes; false when it did not.
bool wait_size(const std::string& path, long bytes) {
  return wait_until([&] { return file_size(path) > bytes; });
}

// ffprobe's frame counts: of the header and decoded, as "header/decoded".
std::string frames_of(const std::string& path) {
  std::string out = shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_frames,nb_read_frames -of csv=p=0 '" + path + "' 2>&1");
  out = out.substr(0, out.find('\n'));
  const size_t comma = out.find(',');
  return comma == std::string::npos ? "unreadable: " + out : out.substr(0, comma) + "/" + out.substr(comma + 1);
}

// The recording is finished: its header counts every frame there is, at least least_frames.
void expect_whole_recording(const std::string& path, int least_frames) {
  const std::string frames = frames_of(path);
  EXPECT_EQ(frames.substr(0, frames.find('/')), frames.substr(frames.find('/') + 1)) << frames;
  EXPECT_GE(std::atoi(frames.c_str()), least_frames) << frames;
}

// The program started under a file size limit of bytes (SIGXFSZ as the shell leaves it).
class LimitedSession {
 public:
  LimitedSession(const std::string& dir, long bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &lowered);
    app_ = std::make_unique<AppSession>(dir);
    setrlimit(RLIMIT_FSIZE, &saved_);
  }
  AppSession& app() { return *app_; }

 private:
  struct rlimit saved_ = {};
  std::unique_ptr<AppSession> app_;
};

// A small tmpfs of its own in dir, unmounted at the end.
struct SmallDisk {
  std::string path;
  bool mounted = false;
  SmallDisk(const std::string& dir, long bytes) : path(dir + "/small") {
    mkdir(path.c_str(), 0755);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
};

// Starts the right recording into name (an existing file, so no question) as AVI.
void record_right(AppSession& app, const std::string& name) {
  app.menu("File", 2);  // "Save Right Video..."
  app.answer_file(name);
  app.answer_list(2);  // "AVI"
}

void play_input(AppSession& app) {
  app.menu("Capture", 1);  // "Open Input Video File..."
  app.answer_file("input.avi");
}

TEST(ProgramWrites, SizeLimitStopsARecordingWithAMessage) {
  TestDir dir;
  write_input(dir.path);
  std::ofstream(dir.path + "/limited.avi") << "old";
  LimitedSession session(dir.path, 400 << 10);
  AppSession& app = session.app();
  ASSERT_TRUE(app.started());
  record_right(app, "limited.avi");
  play_input(app);
  EXPECT_TRUE(app.answer_box("Error")) << "no \"Error writing video frame.\"";
  EXPECT_TRUE(app.answer_box("Message")) << "no \"Video file closed.\"";
  expect_exit_by_close_box(app);
  expect_whole_recording(dir.path + "/limited.avi", 1);
}

TEST(ProgramWrites, FailedSnapshotKeepsTheOldFile) {
  TestDir dir;
  write_input(dir.path);
  const std::string picture = dir.path + "/picture.pnm";
  std::ofstream(picture) << "the picture the user had";
  const std::vector<unsigned char> old = file_bytes(picture);
  LimitedSession session(dir.path, 64 << 10);
  AppSession& app = session.app();
  ASSERT_TRUE(app.started());
  play_input(app);
  app.menu("File", 3);  // "Save Left Image..."
  app.answer_file("picture.pnm");
  app.answer_list(11);  // "PNM": 320 x 240 x 3 bytes, past the limit
  EXPECT_TRUE(app.answer_box("Error")) << "no \"Error writing image file.\"";
  expect_exit_by_close_box(app);
  EXPECT_EQ(file_bytes(picture), old);
  EXPECT_EQ(shell("ls -A " + dir.path + " | grep -c picture"), "1\n") << "a temporary was left";
}

// The disk fills with the recording itself, or is filled by another program while the
// recording runs: the frame that meets it is refused, and the recording is finished with
// the frames before.
TEST(ProgramWrites, FullDiskDuringAnAviRecordingLeavesItFinished) {
  const struct {
    long disk_bytes;
    bool filled_by_another;
    int least_frames;
  } cases[] = {{2 << 20, false, 10}, {8 << 20, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled_by_another ? "filled by another program" : "filled by the recording");
    TestDir dir;
    write_input(dir.path);
    SmallDisk disk(dir.path, c.disk_bytes);
    ASSERT_TRUE(disk.mounted) << "needs a tmpfs of its own";
    const std::string path = disk.path + "/rec.avi";
    std::ofstream(path) << "old";
    AppSession app(dir.path);
    ASSERT_TRUE(app.started());
    record_right(app, "small/rec.avi");
    play_input(app);
    if (c.filled_by_another) {
      ASSERT_TRUE(wait_size(path, c.least_frames * kWidth * kHeight));
      shell("cat /dev/zero > " + disk.path + "/filler 2>/dev/null");
    }
    EXPECT_TRUE(app.answer_box("Error")) << "no \"Error writing video frame.\"";
    EXPECT_TRUE(app.answer_box("Message")) << "no \"Video file closed.\"";
    expect_whole_recording(path, c.least_frames);
    expect_exit_by_close_box(app);
  }
}

TEST(ProgramWrites, ARecordingsOwnFileIsRefused) {
  TestDir dir;
  write_input(dir.path);
  std::ofstream(dir.path + "/shared.avi") << "old";
  AppSession app(dir.path);
  ASSERT_TRUE(app.started());
  record_right(app, "shared.avi");
  play_input(app);
  ASSERT_TRUE(wait_size(dir.path + "/shared.avi", 2 * kWidth * kHeight));
  app.menu("File", 1);  // "Save Left Video..." onto the same file
  app.answer_file("shared.avi");
  app.answer_list(2);
  EXPECT_TRUE(app.answer_box("Error")) << "no refusal";
  app.menu("File", 4);  // "Save Right Image..." onto it
  app.answer_file("shared.avi");
  app.answer_list(4);  // "GIF"
  EXPECT_TRUE(app.answer_box("Error")) << "no refusal";
  app.menu("File", 2);  // the recording stops
  EXPECT_TRUE(app.answer_box("Message")) << "no \"Video file closed.\"";
  expect_exit_by_close_box(app);
  expect_whole_recording(dir.path + "/shared.avi", 2);
  EXPECT_EQ(shell("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 " + dir.path +
                  "/shared.avi"),
            "pal8\n")
      << "the grey recording, not colour frames over it";
}

TEST(ProgramWrites, AFifoIsRefusedAtOnce) {
  TestDir dir;
  write_input(dir.path);
  ASSERT_EQ(mkfifo((dir.path + "/pipe").c_str(), 0644), 0);
  AppSession app(dir.path);
  ASSERT_TRUE(app.started());
  play_input(app);
  record_right(app, "pipe");
  EXPECT_TRUE(app.answer_box("Error")) << "no \"Error creating video file.\": the window is frozen";
  app.menu("File", 4);  // "Save Right Image..."
  app.answer_file("pipe");
  app.answer_list(3);  // "PNG"
  EXPECT_TRUE(app.answer_box("Error")) << "no \"Error creating image file.\": the window is frozen";
  expect_exit_by_close_box(app);
}

}  // namespace
