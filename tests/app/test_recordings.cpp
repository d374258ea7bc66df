/*
 * Exercises video recordings and single-image snapshots of the left (colour) and right (grey or
 * processed) view, then reads the files back to count or compare images. A test starts the
 * application, opens a source, answers the file and format questions through save_as(), lets
 * frames pass with run_frames(), and ends a recording by choosing its menu item again, stopping or
 * replacing the source, or leaving the application. Files are counted after the recording has
 * closed. The message log grows until take_messages() empties it, while messages() leaves it as it
 * is, so exact comparisons depend on where it was last emptied.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/imaging/image_file.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"
#include "tests/platform/capture/synthetic_provider.h"

namespace {

class Recordings : public AppTest {
 protected:
  // Starts the app and plays a video of 4 x 2 frames (grey levels 10, 20, 30).
  void start_playing() {
    start_app();
    video_ = test_dir() + "/three.tif";
    write_frames(video_, "TIFF", {gray_frame(4, 2, 10), gray_frame(4, 2, 20), gray_frame(4, 2, 30)});
    open_video(video_);
    // Drops the message about the missing capture device, so that tests can compare the whole log
    // with what they caused themselves.
    take_messages();
  }
  // Kept so that a test can open the same source a second time.
  std::string video_;
};

// Left and right recordings report their end with the same text, so closing both shows up as two
// equal entries.
const Message kClosed = {"Message", "Video file closed."};

TEST_F(Recordings, LeftGifFailsAtItsFirstFrame) {
  start_playing();
  std::string path = test_dir() + "/left.gif";
  save_as("Save Left Video...", path, "GIF");
  // Creating the file succeeds; that GIF does not take the left view's colour frames shows only
  // when the first one is written.
  EXPECT_NE(app()->left_video, nullptr);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(file_exists(path));  // created at once
  run_frames(1);
  // The failed write also ends the recording, so the error is followed by the usual closing
  // message.
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error", "Error writing video frame."}, kClosed}));
  EXPECT_EQ(app()->left_video, nullptr);
  EXPECT_EQ(app()->left_video_written, 0);
}

TEST_F(Recordings, RightGifRecordsEveryFrame) {
  start_playing();
  std::string path = test_dir() + "/right.gif";
  save_as("Save Right Video...", path, "GIF");
  run_frames(3);
  EXPECT_TRUE(messages().empty());
  // A flag, not a count: it is 1 after three frames. It tells a recording with frames from an
  // empty one.
  EXPECT_EQ(app()->right_video_written, 1);
  choose("Save Right Video...");  // the item again stops it
  EXPECT_EQ(messages(), std::vector<Message>{kClosed});
  EXPECT_EQ(app()->right_video, nullptr);
  EXPECT_EQ(app()->right_video_written, 0);
  // Counted after the recording is closed, so that the file is complete.
  EXPECT_EQ(image_count(path), 3);
}

// The file size limit is lowered to the recording's size between two frames: the index
// cannot be written when the user stops it, and the close says so as a failed frame does.
TEST_F(Recordings, AFailedCloseIsReportedAsAFailedFrame) {
  start_playing();
  const std::string path = test_dir() + "/right.avi";
  save_as("Save Right Video...", path, "AVI");
  run_frames(2);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A write beyond the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with an error that the application can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit lowered = saved;
  // Only the soft limit is lowered. A process may raise that again up to its unchanged hard limit,
  // which lets the test restore it.
  lowered.rlim_cur = rlim_t(st.st_size);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  choose("Save Right Video...");
  // Restored before the checks, because the limit holds for the whole process and would also hit
  // other files it writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error", "Error writing video frame."}, kClosed}));
  EXPECT_EQ(app()->right_video, nullptr);
}

// A second recording or a snapshot onto the file a recording writes is refused with a
// message that says why, and the recording goes on whole.
TEST_F(Recordings, TheFileOfARunningRecordingIsRefused) {
  start_playing();
  const std::string path = test_dir() + "/shared.avi";
  save_as("Save Right Video...", path, "AVI");
  run_frames(1);
  // The other view and another menu item, but the same path: the refusal depends on the file, not
  // on who asks.
  save_as("Save Left Video...", path, "AVI");
  EXPECT_EQ(take_messages(),
            (std::vector<Message>{{"Error", "Error creating video file: a recording writes to this file."}}));
  EXPECT_EQ(app()->left_video, nullptr);
  // Another format makes no difference either.
  save_as("Save Right Image...", path, "GIF");
  EXPECT_EQ(take_messages(),
            (std::vector<Message>{{"Error", "Error creating image file: a recording writes to this file."}}));
  run_frames(2);
  choose("Save Right Video...");
  EXPECT_EQ(take_messages(), std::vector<Message>{kClosed});
  // One frame before the two refusals and two after them, so 1 + 2 = 3 shows that neither attempt
  // cut or restarted the recording.
  EXPECT_EQ(image_count(path), 3);
}

// A snapshot that fails over an existing picture leaves the picture as it was.
TEST_F(Recordings, AFailedSnapshotKeepsTheOldPicture) {
  start_playing();
  run_frames(1);
  const std::string path = test_dir() + "/picture";
  write_frames(path, "PNG", {gray_frame(4, 2, 99)});
  const int before = image_count(path);
  ASSERT_EQ(before, 1);
  // KRN refuses both views, GIF just the colour one, so the failure is reached with two different
  // writers.
  for (const char* format : {"KRN", "GIF"}) {  // refused: any frame, a colour frame
    save_as("Save Left Image...", path, format);
    EXPECT_EQ(take_messages(), (std::vector<Message>{{"Error", "Error writing image file."}})) << format;
    EXPECT_EQ(image_count(path), 1) << format;
    char name[11] = {};
    int error = 0;
    ImageFile* file = img_file_open(path.c_str(), &error);
    ASSERT_NE(file, nullptr);
    // The count alone could not tell the old picture from a new one, as both would hold a single
    // image. That the format is still PNG shows the old file survived.
    img_file_get_info(file, name, nullptr, nullptr);
    img_file_close(file);
    EXPECT_STREQ(name, "PNG") << format;
  }
}

TEST_F(Recordings, FormatListAndCancelling) {
  start_playing();
  std::string path = test_dir() + "/never.tif";
  // The format question cancelled: nothing is created.
  choose("Save Left Video...", path);
  // Asserted because the next line takes element 0.
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  const GuiScriptListRequest& request = gui_script_list_requests()[0];
  EXPECT_EQ(request.title, "Format Selection");
  EXPECT_EQ(request.items, (std::vector<std::string>{"TIFF", "GIF", "AVI"}));
  EXPECT_EQ(request.initial, 1);
  EXPECT_EQ(request.width, 20);
  EXPECT_EQ(request.lines, 10);
  EXPECT_EQ(app()->left_video, nullptr);
  // The file is created after both questions are answered, so cancelling the second leaves no
  // trace on disk.
  EXPECT_FALSE(file_exists(path));
  // The file question cancelled: no format is asked for.
  choose("Save Left Video...");
  // Still the one request from before: the second attempt ended at the file question.
  EXPECT_EQ(gui_script_list_requests().size(), 1u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Recordings, ChoosingAgainClosesAnEmptyRecording) {
  start_app();
  take_messages();
  // A recording can be opened with no source at all; it then waits for frames.
  save_as("Save Left Video...", test_dir() + "/empty.tif", "TIFF");
  ASSERT_NE(app()->left_video, nullptr);
  // Choosing the item again closes even an empty recording, whereas stopping the source leaves an
  // empty one open, as the next test shows.
  choose("Save Left Video...");
  EXPECT_EQ(messages(), std::vector<Message>{kClosed});
  EXPECT_EQ(app()->left_video, nullptr);
}

TEST_F(Recordings, StoppingTheSourceClosesOnlyRecordingsWithFrames) {
  start_playing();
  std::string right = test_dir() + "/right.tif";
  std::string left = test_dir() + "/left.tif";
  save_as("Save Right Video...", right, "TIFF");
  run_frames(2);
  save_as("Save Left Video...", left, "TIFF");  // no frame yet
  choose("Start/Stop");
  // A single message, although two recordings were open: the right one had two frames and was
  // closed, the left one had none and stays.
  EXPECT_EQ(messages(), std::vector<Message>{kClosed});
  EXPECT_EQ(app()->right_video, nullptr);
  EXPECT_NE(app()->left_video, nullptr);
  EXPECT_EQ(image_count(right), 2);
  // The empty one takes the frames of the next run of the source.
  choose("Start/Stop");
  run_frames(3);
  EXPECT_EQ(app()->left_video_written, 1);
  // Removes the message of the first stop, so that the second stop can be checked for exactly one
  // of its own.
  take_messages();
  choose("Start/Stop");
  EXPECT_EQ(messages(), std::vector<Message>{kClosed});
  // The three frames of the second run and none of the first two, which passed before this
  // recording was opened.
  EXPECT_EQ(image_count(left), 3);
}

TEST_F(Recordings, NewBuffersCloseRecordingsWithFrames) {
  start_playing();
  std::string left = test_dir() + "/left.tif";
  std::string right = test_dir() + "/right.tif";
  save_as("Save Left Video...", left, "TIFF");
  save_as("Save Right Video...", right, "TIFF");
  run_frames(2);
  // Opening a source sets up new buffers even when it is the same file, so both recordings end
  // here with the two frames they have.
  open_video(video_);
  EXPECT_EQ(messages(), (std::vector<Message>{kClosed, kClosed}));
  EXPECT_EQ(app()->left_video, nullptr);
  EXPECT_EQ(app()->right_video, nullptr);
  EXPECT_EQ(image_count(left), 2);
  EXPECT_EQ(image_count(right), 2);
}

TEST_F(Recordings, RecordedFramesAreTheColourAndTheProcessedFrames) {
  start_app();
  FixtureFrame frame = rgb_frame(2, 1, 0, 0, 0);
  // Two pixels of three bytes each: (200, 10, 10) and (5, 5, 250). They differ in every component,
  // so a swap of pixels or channels would show.
  frame.bytes = {200, 10, 10, 5, 5, 250};
  std::string video = test_dir() + "/colour.tif";
  write_frames(video, "TIFF", {frame});
  open_video(video);
  // Set directly instead of through the menu; from now on the right view holds the processed
  // frame.
  app()->flags.process = 1;
  std::string left = test_dir() + "/left.tif";
  std::string right = test_dir() + "/right.tif";
  save_as("Save Left Video...", left, "TIFF");
  save_as("Save Right Video...", right, "TIFF");
  run_frames(1);
  // Leaving closes both recordings, so the files are complete before they are opened below.
  choose("Exit");

  int error = 0;
  ImageFile* file = img_file_open(left.c_str(), &error);
  ASSERT_NE(file, nullptr);
  int width = 0, height = 0, mode = 0, type = 0;
  ASSERT_EQ(img_file_read_info(file, 0, &width, &height, &mode, &type), 0);
  // Only the low byte is compared with IMG_RGB; the higher bits of mode play no part in this
  // check.
  EXPECT_EQ(mode & 0xFF, IMG_RGB);
  unsigned char rgb[6];
  // Packed order keeps the three components of a pixel together, so the data can be compared
  // directly with the fixture's bytes. They are unchanged although processing is on: the left
  // recording takes the colour frame as it came.
  img_file_read_data(file, rgb, 1, IMG_PACKED);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 6), (std::vector<int>{200, 10, 10, 5, 5, 250}));
  img_file_close(file);

  file = img_file_open(right.c_str(), &error);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(img_file_read_info(file, 0, &width, &height, &mode, &type), 0);
  unsigned char gray[2];
  img_file_read_data(file, gray, 1, IMG_PACKED);
  // Grey 65 and 36 (level 14): both background after binarising.
  EXPECT_EQ(std::vector<int>(gray, gray + 2), (std::vector<int>{255, 255}));
  img_file_close(file);
}

// A camera that stops delivering adds no copies of its last frame to the recordings, though
// the frame loop goes on showing that frame.
TEST_F(Recordings, StaleDeviceFrameIsNotRecordedAgain) {
  // Shared with the provider, so the test can still push frames once the application owns the
  // provider.
  auto feed = std::make_shared<SyntheticFeed>();
  SyntheticCamera camera;
  camera.width = 2;
  camera.height = 1;
  start_app(std::make_unique<SyntheticProvider>(std::vector<SyntheticCamera>{camera}, feed));
  std::string left = test_dir() + "/left.tif";
  std::string right = test_dir() + "/right.tif";
  // Opened before the device is connected. Both are still empty at that point, so connecting does
  // not close them.
  save_as("Save Left Video...", left, "TIFF");
  save_as("Save Right Video...", right, "TIFF");
  choose("Connect Input Device...");
  take_messages();
  // One frame: 2 x 1 pixels of 3 bytes make 6.
  feed->push({9, 8, 7, 6, 5, 4});
  run_frames(2);  // the second call waits a second for a newer frame, then takes the old one
  EXPECT_EQ(app()->rgb_buffer[0], 9);  // still the frame shown and processed
  choose("Save Left Video...");
  choose("Save Right Video...");
  EXPECT_EQ(messages(), (std::vector<Message>{kClosed, kClosed}));
  // Two passes of the loop but one delivered frame, hence one image in each file.
  EXPECT_EQ(image_count(left), 1);
  EXPECT_EQ(image_count(right), 1);
}

TEST_F(Recordings, ExitClosesRecordingsSilently) {
  start_playing();
  std::string left = test_dir() + "/left.tif";
  std::string right = test_dir() + "/right.tif";
  save_as("Save Left Video...", left, "TIFF");
  save_as("Save Right Video...", right, "TIFF");
  // One more than the source video holds: playback goes on past its third frame, and the
  // recordings go on with it.
  run_frames(4);
  EXPECT_EQ(choose("Exit"), GUI_CLOSE);
  // Every other way of ending a recording in these tests reports it; leaving the application
  // closes the files without a message.
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(image_count(left), 4);
  EXPECT_EQ(image_count(right), 4);
}

TEST_F(Recordings, CreationFailures) {
  start_playing();
  std::string no_dir = test_dir() + "/no/such/dir/file.tif";
  // The file name alone has 1500 + 4 = 1504 characters, far beyond the 255 that common file
  // systems allow, so creation fails whatever the directory.
  std::string too_long = "/" + std::string(1500, 'r') + ".tif";
  struct Case {
    const char* item;
    std::string path;
    const char* format;
    Message message;
  };
  // One row for each of the four save items. Videos and images have messages of their own, and
  // both kinds of bad path occur with each.
  const Case cases[] = {
      {"Save Left Video...", no_dir, "TIFF", {"Error", "Error creating video file."}},
      {"Save Right Video...", too_long, "AVI", {"Error", "Error creating video file."}},
      {"Save Left Image...", no_dir, "PNG", {"Error", "Error creating image file."}},
      {"Save Right Image...", too_long, "BMP", {"Error", "Error creating image file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    save_as(c.item, c.path, c.format);
    EXPECT_EQ(take_messages(), std::vector<Message>{c.message});
  }
  EXPECT_EQ(app()->left_video, nullptr);
  EXPECT_EQ(app()->right_video, nullptr);
}

TEST_F(Recordings, SnapshotBeforeAnySource) {
  start_app();
  take_messages();
  for (const char* item : {"Save Left Image...", "Save Right Image..."}) {
    choose(item);
    // The missing image is reported before any question is put to the user, which the next check
    // confirms.
    EXPECT_EQ(take_messages(), (std::vector<Message>{{"Error", "Image not initialized."}})) << item;
    EXPECT_TRUE(gui_script_file_requests().empty());  // not even asked for a file
  }
}

TEST_F(Recordings, SnapshotInEveryFormat) {
  start_playing();
  run_frames(1);
  const char* names[50];
  int count = 0;
  img_format_list(names, &count);
  ASSERT_EQ(count, 14);
  struct Case {
    const char* format;
    bool left_ok;
    bool right_ok;
  };
  // The left column stands for a colour frame, the right one for a grey frame. GIF takes only the
  // grey one and KRN neither; the other formats take both.
  const Case cases[] = {
      {"AVI", true, true},  {"TIFF", true, true}, {"JPEG", true, true}, {"PNG", true, true},
      {"GIF", false, true}, {"BMP", true, true},  {"RAS", true, true},  {"LED", true, true},
      {"SGI", true, true},  {"PCX", true, true},  {"TGA", true, true},  {"PNM", true, true},
      {"ICO", true, true},  {"KRN", false, false},
  };
  // The loop runs to count and indexes this table, so a difference in size must stop the test
  // here.
  ASSERT_EQ(int(std::size(cases)), count);
  for (int i = 0; i < count; i++) {
    const Case& c = cases[i];
    EXPECT_STREQ(names[i], c.format);  // offered in the registry's order
    for (bool left : {true, false}) {
      SCOPED_TRACE(std::string(c.format) + (left ? " left" : " right"));
      std::string path = test_dir() + "/snap." + c.format;
      save_as(left ? "Save Left Image..." : "Save Right Image...", path, c.format);
      bool ok = left ? c.left_ok : c.right_ok;
      if (ok) {
        EXPECT_TRUE(messages().empty());
        // LED is not read back in this test; LedSnapshotByteForByte compares its text instead.
        if (std::strcmp(c.format, "LED") != 0) {
          EXPECT_EQ(image_count(path), 1);
        }
      } else {
        EXPECT_EQ(messages(), (std::vector<Message>{{"Error", "Error writing image file."}}));
      }
      // A failed snapshot leaves what was there before: here, no file.
      EXPECT_EQ(file_exists(path), ok);
      // Left and right use the same path, so a file left behind by the first would make the
      // existence check of the second meaningless.
      std::remove(path.c_str());
      take_messages();
    }
  }
}

TEST_F(Recordings, IconSnapshotRefusesFramesOf256Pixels) {
  start_app();
  std::string video = test_dir() + "/wide.tif";
  // An ICO entry holds width and height in one byte each, so 256 is the first size that cannot be
  // stored as itself. The height of 1 leaves the width as the sole cause.
  write_frames(video, "TIFF", {gray_frame(256, 1, 40)});
  open_video(video);
  run_frames(1);
  take_messages();
  for (const char* item : {"Save Left Image...", "Save Right Image..."}) {
    save_as(item, test_dir() + "/wide.ico", "ICO");
    EXPECT_EQ(take_messages(), (std::vector<Message>{{"Error", "Error writing image file."}})) << item;
  }
}

// The "LED" text of a frame, from its layout.
std::string led_text(int width, int height, const std::vector<int>& top_row_first) {
  // A palette of 256 entries, each mapping an index to the equal grey level, is followed by the
  // size and the pixels. Every pixel has a comma in front, even the first of a row: for a 2 x 1
  // image with 10 and 20 the text after the palette is "(2, 1", then the line ",10,20", then ")".
  std::string text = "LEDImage = IMAGE[\n";
  for (int i = 0; i < 256; i++) {
    text += std::to_string(i) + " = \"" + std::to_string(i) + " " + std::to_string(i) + " " +
            std::to_string(i) + "\"";
    // Entries are separated, not terminated: number 255 has no comma after it.
    if (i < 255) text += ",\n";
  }
  text += "]\n(" + std::to_string(width) + ", " + std::to_string(height) + "\n";
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) text += "," + std::to_string(top_row_first[size_t(y * width + x)]);
    text += "\n";
  }
  return text + ")";
}

TEST_F(Recordings, LedSnapshotByteForByte) {
  start_app();
  FixtureFrame frame = rgb_frame(2, 1, 0, 0, 0);
  // Equal components give the same grey level under any weights that add up to one, so 10 and 20
  // can be expected exactly.
  frame.bytes = {10, 10, 10, 20, 20, 20};
  std::string video = test_dir() + "/two.tif";
  write_frames(video, "TIFF", {frame});
  open_video(video);
  run_frames(1);
  std::string right = test_dir() + "/right.led";
  save_as("Save Right Image...", right, "LED");
  std::vector<unsigned char> bytes = file_bytes(right);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), led_text(2, 1, {10, 20}));

  // The colour frame as "LED": its red components, top row first.
  std::string video2 = test_dir() + "/rows.tif";
  FixtureFrame rows = rgb_frame(1, 2, 0, 0, 0);
  rows.bytes = {7, 100, 100, 99, 1, 1};  // bottom row red 7, top row red 99
  write_frames(video2, "TIFF", {rows});
  open_video(video2);
  run_frames(1);
  std::string left = test_dir() + "/left.led";
  save_as("Save Left Image...", left, "LED");
  bytes = file_bytes(left);
  // The file's rows run bottom up, so the expected text swaps them: 99 before 7. The other
  // components, 100 and 1, would show up if a channel other than red were taken.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), led_text(1, 2, {99, 7}));
}

TEST_F(Recordings, ExistingFilesAreReplaced) {
  start_playing();
  run_frames(1);
  std::string snapshot = test_dir() + "/old.pnm";
  std::string recording = test_dir() + "/old.tif";
  // Both old files are filled with 5000 bytes, far more than the small snapshot needs, so remains
  // of the old content would be noticeable.
  for (const std::string& path : {snapshot, recording}) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(std::string(5000, 'x').c_str(), f);
    std::fclose(f);
  }
  save_as("Save Right Image...", snapshot, "PNM");
  save_as("Save Left Video...", recording, "TIFF");
  // The snapshot was written at once from the current frame, while the recording collects the two
  // frames that pass here.
  run_frames(2);
  choose("Save Left Video...");
  EXPECT_EQ(messages(), std::vector<Message>{kClosed});
  EXPECT_EQ(image_count(snapshot), 1);
  EXPECT_EQ(image_count(recording), 2);
  std::vector<unsigned char> bytes = file_bytes(snapshot);
  // Writing over the start of the old file without shortening it would leave its length at 5000.
  // The first byte is checked as well, since it must come from the new header.
  EXPECT_LT(bytes.size(), 5000u);
  EXPECT_NE(bytes[0], 'x');
}

}  // namespace
