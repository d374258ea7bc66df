// Writes that the world refuses: a full disk, a file size limit, a name that is not a
// regular file, the file another open file writes. Nothing the user had is lost, every
// recording is finished at its last whole frame, and no failure passes for success.
// Other programs' readers judge the files: ffprobe, libtiff and giflib.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "file_test_util.h"
#include "platform/imaging/image_file.h"

using namespace imaging_test;

namespace {

enum class Limit { kFileSize, kFullDisk };

const char* name_of(Limit l) { return l == Limit::kFileSize ? "size limit" : "full disk"; }

// A folder where files cannot grow past bytes: a small tmpfs of its own (a full disk), or
// the process's file size limit with SIGXFSZ ignored, as the program runs.
class LimitedFolder {
 public:
  LimitedFolder(Limit kind, const std::string& folder, long bytes) : kind_(kind), folder_(folder) {
    mkdir(folder.c_str(), 0755);
    if (kind == Limit::kFullDisk) {
      const std::string options = "size=" + std::to_string(bytes);
      mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    } else {
      signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &saved_);
      struct rlimit lowered = saved_;
      lowered.rlim_cur = rlim_t(bytes);
      limited_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
  }
  ~LimitedFolder() {
    lift();
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool ready() const { return kind_ == Limit::kFullDisk ? mounted_ : limited_; }
  // The size limit ends here; the full disk stays full until the folder goes.
  void lift() {
    if (limited_) setrlimit(RLIMIT_FSIZE, &saved_);
    limited_ = false;
  }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }

 private:
  Limit kind_;
  std::string folder_;
  bool mounted_ = false;
  bool limited_ = false;
  struct rlimit saved_ = {};
};

// The full-disk cases need a tmpfs mount (root); without one they run under the size limit.
Limit usable(Limit wanted, const std::string& probe_folder) {
  if (wanted == Limit::kFileSize) return wanted;
  LimitedFolder probe(wanted, probe_folder, 1 << 16);
  return probe.ready() ? wanted : Limit::kFileSize;
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// ffprobe's frame count of the header and the frames it decodes, "header/decoded".
std::string ffprobe_frames(const std::string& path) {
  const std::string out = output_of(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames "
      "-of csv=p=0 '" + path + "'");
  std::string line = out.substr(0, out.find('\n'));
  const size_t comma = line.find(',');
  return comma == std::string::npos ? "unreadable: " + out : line.substr(0, comma) + "/" + line.substr(comma + 1);
}

// Pages that libtiff lists, each decoded whole; -1 for a page that does not decode.
int libtiff_pages(const std::string& path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return -1;
  int pages = 0;
  do {
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < h; y++)
      if (TIFFReadScanline(tif, row.data(), y, 0) != 1) {
        TIFFClose(tif);
        return -1;
      }
    pages++;
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages;
}

// Images giflib reads from the whole file (trailer included); -1 when it fails.
int giflib_images(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  const int count = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  DGifCloseFile(gif, &error);
  return count;
}

// What another program finds in a recording, as a frame count ("n/n" for ffprobe).
std::string outside_count(const std::string& path, const char* format) {
  if (std::strcmp(format, "AVI") == 0) return ffprobe_frames(path);
  const int n = std::strcmp(format, "TIFF") == 0 ? libtiff_pages(path) : giflib_images(path);
  return std::to_string(n);
}

std::string expected_count(const char* format, int frames) {
  const std::string n = std::to_string(frames);
  return std::strcmp(format, "AVI") == 0 ? n + "/" + n : n;
}

constexpr int kFrameWidth = 64, kFrameHeight = 48;

int write_frame(ImageFile* file, int index) {
  const int err = img_file_write_info(file, kFrameWidth, kFrameHeight, IMG_GRAY, IMG_BYTE);
  return err != IMG_ERR_NONE ? err : img_file_write_data(file, gray_noise(kFrameWidth, kFrameHeight, index + 1).data());
}

class FailedWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    img_register_avi_format();
    require_tool("ffprobe");
  }
  ScratchDir dir;
};

const char* const kRecordingFormats[] = {"AVI", "TIFF", "GIF"};

// A recording that meets the limit at a frame: that frame is refused, the file is closed
// without error and holds exactly the frames before it, for other programs and for ours.
// The limit may still hold at the close or be gone by then (as at the 4 GiB of a classic
// TIFF file, where the failed page's directory could still be written).
TEST_F(FailedWrites, RecordingStopsAtItsLastWholeFrame) {
  const struct {
    Limit kind;
    bool lifted_before_close;
  } limits[] = {{Limit::kFileSize, false}, {Limit::kFileSize, true}, {Limit::kFullDisk, false}};
  for (const auto& l : limits) {
    const Limit kind = usable(l.kind, dir.file("probe"));
    for (const char* format : kRecordingFormats) {
      const std::string what = std::string(format) + ", " + name_of(kind) + (l.lifted_before_close ? ", lifted" : "");
      SCOPED_TRACE(what);
      LimitedFolder folder(kind, dir.file("rec-" + what), 120 << 10);
      ASSERT_TRUE(folder.ready());
      const std::string path = folder.file("recording");
      int error = 0;
      ImageFile* file = img_file_create(path.c_str(), format, &error);
      ASSERT_NE(file, nullptr);
      int written = 0;
      while (written < 1000 && write_frame(file, written) == IMG_ERR_NONE) written++;
      ASSERT_GT(written, 2);
      ASSERT_LT(written, 1000);
      if (l.lifted_before_close) folder.lift();
      EXPECT_EQ(img_file_close(file), IMG_ERR_NONE);
      folder.lift();
      EXPECT_EQ(outside_count(path, format), expected_count(format, written));
      ASSERT_EQ(image_count(path), written);
      const ReadImage last = read_image(path, written - 1);  // bottom row first, as written
      ASSERT_EQ(last.error, IMG_ERR_NONE);
      EXPECT_EQ(last.pixels, gray_noise(kFrameWidth, kFrameHeight, written)) << "the last frame written";
    }
  }
}

// The disk fills between two frames (another program takes the rest): stopping the
// recording still finishes it (its index takes more than the last block's slack), and
// says so only because it did.
TEST_F(FailedWrites, AviClosesWhenTheDiskFilledBetweenFrames) {
  const Limit kind = usable(Limit::kFullDisk, dir.file("probe"));
  ASSERT_EQ(kind, Limit::kFullDisk) << "needs a tmpfs of its own";
  LimitedFolder folder(kind, dir.file("between"), 2 << 20);
  ASSERT_TRUE(folder.ready());
  const std::string path = folder.file("recording.avi");
  int error = 0;
  ImageFile* file = img_file_create(path.c_str(), "AVI", &error);
  ASSERT_NE(file, nullptr);
  const int frames = 300;
  for (int i = 0; i < frames; i++) ASSERT_EQ(write_frame(file, i), IMG_ERR_NONE);
  {
    std::ofstream filler(folder.file("filler"), std::ios::binary);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  EXPECT_EQ(img_file_close(file), IMG_ERR_NONE);
  EXPECT_EQ(ffprobe_frames(path), expected_count("AVI", frames));
}

// A limit that was lowered after the frames leaves no room to finish: closing says so.
TEST_F(FailedWrites, CloseReportsAFinishThatFailed) {
  const std::string path = dir.file("lowered.avi");
  int error = 0;
  ImageFile* file = img_file_create(path.c_str(), "AVI", &error);
  ASSERT_NE(file, nullptr);
  for (int i = 0; i < 3; i++) ASSERT_EQ(write_frame(file, i), IMG_ERR_NONE);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  LimitedFolder limit(Limit::kFileSize, dir.file("unused"), long(st.st_size));
  ASSERT_TRUE(limit.ready());
  EXPECT_EQ(img_file_close(file), IMG_ERR_ACCESS);
}

// Every format that writes a grey image: a snapshot that fails half-way over a good file
// leaves that file as it was and no temporary beside it; one that succeeds replaces it.
TEST_F(FailedWrites, FailedSnapshotKeepsTheOldFile) {
  const char* names[50];
  int count = 0;
  img_format_list(names, &count);
  for (const Limit wanted : {Limit::kFileSize, Limit::kFullDisk}) {
    const Limit kind = usable(wanted, dir.file("probe"));
    for (int f = 0; f < count; f++) {
      const char* format = names[f];
      SCOPED_TRACE(std::string(format) + ", " + name_of(kind));
      const std::string folder_path = dir.file(std::string("snap-") + format + name_of(kind));
      LimitedFolder folder(kind, folder_path, 16 << 10);
      ASSERT_TRUE(folder.ready());
      const std::string path = folder.file("picture");
      if (write_image(path, format, 8, 8, IMG_GRAY, gray_noise(8, 8)) != IMG_ERR_NONE) continue;  // KRN
      const std::vector<unsigned char> good = file_bytes(path);
      ASSERT_FALSE(good.empty());

      int error = 0;
      ImageFile* file = img_file_replace(path.c_str(), format, &error);
      ASSERT_NE(file, nullptr);
      int written = img_file_write_info(file, 250, 250, IMG_GRAY, IMG_BYTE);
      if (written == IMG_ERR_NONE) written = img_file_write_data(file, gray_noise(250, 250, 7).data());
      const int closed = img_file_close(file);
      EXPECT_TRUE(written != IMG_ERR_NONE || closed != IMG_ERR_NONE) << "a cut snapshot passed for whole";
      EXPECT_EQ(file_bytes(path), good);
      EXPECT_EQ(folder_entries(folder_path), std::vector<std::string>{"picture"});

      folder.lift();
      if (kind == Limit::kFileSize) {
        file = img_file_replace(path.c_str(), format, &error);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(img_file_write_info(file, 20, 10, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
        EXPECT_EQ(img_file_write_data(file, gray_noise(20, 10, 3).data()), IMG_ERR_NONE);
        EXPECT_EQ(img_file_close(file), IMG_ERR_NONE);
        if (std::strcmp(format, "LED") != 0) {
          EXPECT_EQ(read_image(path).width, 20);
        }
        EXPECT_EQ(folder_entries(folder_path), std::vector<std::string>{"picture"});
      }
    }
  }
}

// A snapshot refused by its format (a colour frame as GIF) leaves the old file too, and
// a replacement keeps the permissions of the file it replaces and a link to it.
TEST_F(FailedWrites, RefusedSnapshotKeepsTheOldFileAndLinksStay) {
  const std::string path = dir.file("old.gif");
  ASSERT_EQ(write_image(path, "GIF", 8, 8, IMG_GRAY, gray_noise(8, 8)), IMG_ERR_NONE);
  const std::vector<unsigned char> good = file_bytes(path);
  int error = 0;
  ImageFile* file = img_file_replace(path.c_str(), "GIF", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(img_file_write_info(file, 8, 8, IMG_RGB | IMG_PACKED, IMG_BYTE), IMG_ERR_DATA);
  EXPECT_EQ(img_file_close(file), IMG_ERR_DATA);
  EXPECT_EQ(file_bytes(path), good);

  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string link = dir.file("link.gif");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  file = img_file_replace(link.c_str(), "GIF", &error);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(img_file_write_info(file, 4, 4, IMG_GRAY, IMG_BYTE), IMG_ERR_NONE);
  ASSERT_EQ(img_file_write_data(file, gray_noise(4, 4).data()), IMG_ERR_NONE);
  ASSERT_EQ(img_file_close(file), IMG_ERR_NONE);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_image(path).width, 4);
}

// A file that may not be written is not replaced through its folder (root may write any
// file, so the case holds only for others).
TEST_F(FailedWrites, AReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) {
    const pid_t child = fork();
    if (child == 0) {
      // As an ordinary user, in a folder of that user's own.
      const std::string folder = dir.file("user");
      if (chmod(dir.file("").c_str(), 0711) != 0 || mkdir(folder.c_str(), 0777) != 0 || chown(folder.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 ||
          setuid(65534) != 0)
        _exit(2);
      const std::string path = folder + "/read-only.pgm";
      if (write_image(path, "PNM", 4, 4, IMG_GRAY, gray_noise(4, 4)) != IMG_ERR_NONE || chmod(path.c_str(), 0444) != 0)
        _exit(3);
      int error = 0;
      ImageFile* file = img_file_replace(path.c_str(), "PNM", &error);
      _exit(file == nullptr && error == IMG_ERR_OPEN && folder_entries(folder).size() == 1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return;
  }
  const std::string path = dir.file("read-only.pgm");
  ASSERT_EQ(write_image(path, "PNM", 4, 4, IMG_GRAY, gray_noise(4, 4)), IMG_ERR_NONE);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  int error = 0;
  EXPECT_EQ(img_file_replace(path.c_str(), "PNM", &error), nullptr);
  EXPECT_EQ(error, IMG_ERR_OPEN);
}

// Runs create (in place or whole) on path in a child process, so that a create that
// blocks shows as a child that does not end; the child's result is 0 for a null handle
// with error 1.
bool refused_without_blocking(const std::string& path, bool whole) {
  const pid_t child = fork();
  if (child == 0) {
    int error = 0;
    ImageFile* file = whole ? img_file_replace(path.c_str(), "TIFF", &error)
                            : img_file_create(path.c_str(), "AVI", &error);
    _exit(file == nullptr && error == IMG_ERR_OPEN ? 0 : 1);
  }
  // Bounded only so that a blocked child fails the test instead of hanging the suite.
  for (int i = 0; i < 6000; i++) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

TEST_F(FailedWrites, OnlyRegularFilesOrNewNamesAreWritten) {
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = dir.file("folder.avi");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const struct {
    std::string path;
    const char* what;
  } cases[] = {{fifo, "a FIFO"}, {"/dev/null", "a device"}, {folder, "a folder"}};
  for (const auto& c : cases)
    for (const bool whole : {false, true})
      EXPECT_TRUE(refused_without_blocking(c.path, whole)) << c.what << (whole ? ", whole" : ", in place");
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(folder_entries(dir.file("")).size(), 2u) << "no temporary left";
}

// A second recording or a snapshot onto the file an open recording writes, under its
// name or another (a hard link), is refused and leaves the recording whole.
TEST_F(FailedWrites, TheFileOfAnOpenRecordingIsRefused) {
  for (const char* format : kRecordingFormats) {
    SCOPED_TRACE(format);
    const std::string path = dir.file(std::string("shared.") + format);
    const std::string alias = dir.file(std::string("alias.") + format);
    int error = 0;
    ImageFile* recording = img_file_create(path.c_str(), format, &error);
    ASSERT_NE(recording, nullptr);
    ASSERT_EQ(write_frame(recording, 0), IMG_ERR_NONE);
    ASSERT_EQ(link(path.c_str(), alias.c_str()), 0);
    EXPECT_EQ(img_file_in_use(path.c_str()), 1);
    EXPECT_EQ(img_file_in_use(alias.c_str()), 1);
    EXPECT_EQ(img_file_in_use(dir.file("other").c_str()), 0);
    for (const std::string& name : {path, alias}) {
      for (const char* second : kRecordingFormats) {
        EXPECT_EQ(img_file_create(name.c_str(), second, &error), nullptr);
        EXPECT_EQ(error, IMG_ERR_OPEN);
        EXPECT_EQ(img_file_replace(name.c_str(), second, &error), nullptr);
        EXPECT_EQ(error, IMG_ERR_OPEN);
      }
    }
    ASSERT_EQ(write_frame(recording, 1), IMG_ERR_NONE);
    EXPECT_EQ(img_file_close(recording), IMG_ERR_NONE);
    EXPECT_EQ(img_file_in_use(path.c_str()), 0);
    EXPECT_EQ(outside_count(path, format), expected_count(format, 2));
    // Closed, the file may be written again.
    ImageFile* again = img_file_create(alias.c_str(), format, &error);
    EXPECT_NE(again, nullptr);
    img_file_close(again);
  }
}

// The rate in the stream header of an AVI file: scale and rate as stored.
std::pair<uint32_t, uint32_t> strh_scale_rate(const std::vector<unsigned char>& bytes) {
  for (size_t i = 0; i + 36 <= bytes.size() && i < 4096; i++)
    if (std::memcmp(&bytes[i], "strh", 4) == 0 && std::memcmp(&bytes[i + 8], "vids", 4) == 0) {
      auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
      };
      return {u32(i + 28), u32(i + 32)};
    }
  return {0, 0};
}

// The recording's file is renamed away and another AVI put at its name: closing finishes
// the file it wrote, under its new name, and leaves the other file as it was.
TEST_F(FailedWrites, AviRenamedWhileRecordingIsFinishedWhereItIs) {
  require_tool("ffmpeg");
  const std::string path = dir.file("recording.avi");
  const std::string moved = dir.file("moved.avi");
  int error = 0;
  ImageFile* file = img_file_create(path.c_str(), "AVI", &error);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(write_frame(file, 0), IMG_ERR_NONE);
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(run("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=25 -frames:v 2 -c:v rawvideo "
                  "-pix_fmt bgr24 -y '" + path + "'"));
  const std::vector<unsigned char> other = file_bytes(path);
  ASSERT_EQ(strh_scale_rate(other), std::make_pair(1u, 25u));
  ASSERT_EQ(write_frame(file, 1), IMG_ERR_NONE);
  EXPECT_EQ(img_file_close(file), IMG_ERR_NONE);
  EXPECT_EQ(file_bytes(path), other);
  EXPECT_EQ(strh_scale_rate(file_bytes(moved)), std::make_pair(1000u, 15000u));
  EXPECT_EQ(ffprobe_frames(moved), "2/2");
}

}  // namespace
