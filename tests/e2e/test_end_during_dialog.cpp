// A termination signal, or the main window's close box, that comes while the program waits in
// a dialog: the dialog closes as cancelled and the program ends as "Exit" does, its recording
// finished and readable whole.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"

namespace {

// Waits until the recording holds more than one 320 x 240 colour frame.
bool recording_grows(const std::string& path) {
  return wait_until([&] { return file_size(path) > 2L * 320 * 240 * 3; });
}

struct Completeness {
  int frames_in_header = -1;
  int frames_decoded = -2;
  std::string errors;
};

Completeness probe(const std::string& path) {
  Completeness c;
  std::istringstream(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=nb_frames,nb_read_frames -of default=nw=1:nk=1 '" + path + "'")) >>
      c.frames_in_header >> c.frames_decoded;
  c.errors = shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1");
  return c;
}

void expect_complete(const std::string& path) {
  Completeness c = probe(path);
  EXPECT_GT(c.frames_in_header, 0) << path << ": no frame count in the header";
  EXPECT_EQ(c.frames_decoded, c.frames_in_header) << path << ": the count and the frames differ";
  EXPECT_EQ(c.errors, "") << path;
}

// The program plays the sample video and records its left view; false when it did not get
// that far.
bool play_and_record_left(AppSession& app, const std::string& dir) {
  if (!app.started()) return false;
  app.open_sample_video();
  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file("left.avi");
  if (!app.answer_box("Open")) return false;
  app.answer_list(2);  // "AVI"
  return recording_grows(dir + "/left.avi");
}

// How the dialog (or the pull-down menu, which waits for the user too) is brought up once the
// left view is being recorded: the window that has the keyboard then, 0 when it did not open.
struct DialogCase {
  const char* name;
  std::function<Window(AppSession&, const std::string& dir)> open;
  bool right_recorded;  // the case records the right view whole before its dialog opens
  const char* answer;   // the keys the user gives it
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class EndDuringDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  // The program playing the sample video and recording its left view, then the dialog open.
  Window start_and_open(AppSession& app) {
    if (!play_and_record_left(app, dir_.path)) return 0;
    return GetParam().open(app, dir_.path);
  }
  std::string left() const { return dir_.path + "/left.avi"; }
  // Ended, with exit code 0, the left recording whole and the right one as the case left it.
  void expect_ended_as_exit_does(AppSession& app) {
    int code = -2;
    ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "the program still waits in the dialog";
    EXPECT_EQ(code, 0);
    expect_complete(left());
    const std::string right = dir_.path + "/right.avi";
    if (GetParam().right_recorded) {
      expect_complete(right);
    } else {
      EXPECT_EQ(file_size(right), -1) << "the cancelled dialog made a file";
    }
  }
  TestDir dir_;
};

TEST_P(EndDuringDialog, TheSignalClosesItAndTheRecordingIsFinished) {
  AppSession app(dir_.path);
  ASSERT_NE(start_and_open(app), 0u) << "the program did not start, record or open the dialog";
  app.signal(SIGTERM);
  expect_ended_as_exit_does(app);
}

// The user answers the dialog and presses the main window's close box while the program is
// busy: both arrive together, and the close box must not free what the callback that opened
// the dialog still uses.
TEST_P(EndDuringDialog, TheCloseBoxPressedWithTheAnswerEndsItAsExitDoes) {
  AppSession app(dir_.path);
  const Window dialog = start_and_open(app);
  ASSERT_NE(dialog, 0u) << "the program did not start, record or open the dialog";
  app.signal(SIGSTOP);
  app.press_keys(dialog, GetParam().answer);
  app.close_box();
  app.signal(SIGCONT);
  expect_ended_as_exit_does(app);
}

TEST(CloseBox, DuringARecordingWithNoDialogEndsAsExitDoes) {
  TestDir dir;
  AppSession app(dir.path);
  ASSERT_TRUE(play_and_record_left(app, dir.path)) << "the program did not start or record";
  expect_exit_by_close_box(app);
  expect_complete(dir.path + "/left.avi");
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, EndDuringDialog,
    ::testing::Values(
        DialogCase{"OpenMenu",
                   [](AppSession& app, const std::string&) {
                     app.open_menu("File");
                     return app.window();  // the open menu takes the keys
                   },
                   false, "Escape"},
        DialogCase{"FileDialog",
                   [](AppSession& app, const std::string&) {
                     app.menu("File", 2);  // "Save Right Video..."
                     return app.wait_window("Open");
                   },
                   false, "End r i g h t period a v i Return"},
        DialogCase{"FileDialogsQuestion",
                   [](AppSession& app, const std::string&) {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     return app.wait_window("Open");  // "Create the file?"
                   },
                   false, "Return"},
        DialogCase{"ListDialog",
                   [](AppSession& app, const std::string&) -> Window {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     if (!app.answer_box("Open")) return 0;
                     return app.wait_window("Format Selection");
                   },
                   false, "Down Down Return"},
        DialogCase{"MessageBox",
                   [](AppSession& app, const std::string& dir) -> Window {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     if (!app.answer_box("Open")) return 0;
                     app.answer_list(2);  // "AVI"
                     if (!recording_grows(dir + "/right.avi")) return 0;
                     app.menu("File", 2);  // stops it: "Video file closed."
                     return app.wait_window("Message");
                   },
                   true, "Return"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
