// A termination signal that comes while the program waits in a dialog: the dialog closes as
// cancelled and the program ends as "Exit" does, its recording finished and readable whole.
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

// How the dialog (or the pull-down menu, which waits for the user too) is brought up once the
// left view is being recorded; true when it is open.
struct DialogCase {
  const char* name;
  std::function<bool(AppSession&, const std::string& dir)> open;
  bool right_recorded;  // the case records the right view whole before its dialog opens
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class EndDuringDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(EndDuringDialog, TheSignalClosesItAndTheRecordingIsFinished) {
  TestDir dir;
  AppSession app(dir.path);
  ASSERT_TRUE(app.started()) << "no window titled Talmora";
  app.open_sample_video();
  app.menu("File", 1);  // "Save Left Video..."
  app.answer_file("left.avi");
  ASSERT_TRUE(app.answer_box("Open")) << "no question to create the file";
  app.answer_list(2);  // "AVI"
  const std::string left = dir.path + "/left.avi";
  ASSERT_TRUE(recording_grows(left)) << "the left view is not being recorded";

  ASSERT_TRUE(GetParam().open(app, dir.path)) << "the dialog did not open";
  app.signal(SIGTERM);
  int code = -2;
  ASSERT_TRUE(app.wait_exit(kPatience, &code)) << "the program still waits in the dialog";
  EXPECT_EQ(code, 0);
  expect_complete(left);
  const std::string right = dir.path + "/right.avi";
  if (GetParam().right_recorded) {
    expect_complete(right);
  } else {
    EXPECT_EQ(file_size(right), -1) << "the cancelled dialog made a file";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, EndDuringDialog,
    ::testing::Values(
        DialogCase{"OpenMenu",
                   [](AppSession& app, const std::string&) {
                     app.open_menu("File");
                     return true;
                   },
                   false},
        DialogCase{"FileDialog",
                   [](AppSession& app, const std::string&) {
                     app.menu("File", 2);  // "Save Right Video..."
                     return app.wait_window("Open") != 0;
                   },
                   false},
        DialogCase{"FileDialogsQuestion",
                   [](AppSession& app, const std::string&) {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     return app.wait_window("Open") != 0;  // "Create the file?"
                   },
                   false},
        DialogCase{"ListDialog",
                   [](AppSession& app, const std::string&) {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     if (!app.answer_box("Open")) return false;
                     return app.wait_window("Format Selection") != 0;
                   },
                   false},
        DialogCase{"MessageBox",
                   [](AppSession& app, const std::string& dir) {
                     app.menu("File", 2);
                     app.answer_file("right.avi");
                     if (!app.answer_box("Open")) return false;
                     app.answer_list(2);  // "AVI"
                     if (!recording_grows(dir + "/right.avi")) return false;
                     app.menu("File", 2);  // stops it: "Video file closed."
                     return app.wait_window("Message") != 0;
                   },
                   true}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
