/*
 * Checks how the application moves between having no source, a capture device and a video file,
 * and what happens to its controls, image buffers and messages on the way. A test starts the
 * application with or without synthetic devices, issues menu commands or opens a video, advances
 * playback with run_frames and then reads the state behind app(). Video frames come from small
 * TIFF files written to the test directory, while device frames are pushed by the test through
 * feed_. Answers for list dialogs have to be queued before the command that opens the list,
 * because a list without a queued answer counts as cancelled. Where a test calls take_messages
 * first, the later check of messages() covers just the steps in between.
 */
#include <functional>
#include <cstring>
#include <memory>

#include "app/frame_loop.h"
#include "app/sources.h"
#include "platform/imaging/image_file.h"
#include "tests/app/app_fixture.h"
#include "tests/app/frame_files.h"
#include "tests/platform/capture/synthetic_provider.h"

namespace {

// Fixture that adds device start-up, a standard test video and a snapshot of the controls to
// AppTest. The application takes ownership of the provider, so the test keeps its own reference to
// the feed in order to push frames or unplug the device later.
class Sources : public AppTest {
 protected:
  // Synthetic capture devices of those kinds behind the capture layer.
  void start_with_devices(std::vector<SyntheticCamera> cameras) {
    // The feed is made before the provider because both must hold the same object; a new one per
    // start keeps frames of an earlier run out of the next.
    feed_ = std::make_shared<SyntheticFeed>();
    start_app(std::make_unique<SyntheticProvider>(std::move(cameras), feed_));
  }
  // A video of three 4 x 2 grey frames with the levels 10, 20, 30.
  std::string three_frame_video() {
    // The three levels differ, so a single byte of the colour buffer is enough to tell which frame
    // was shown.
    std::string path = test_dir() + "/three.tif";
    write_frames(path, "TIFF", {gray_frame(4, 2, 10), gray_frame(4, 2, 20), gray_frame(4, 2, 30)});
    return path;
  }
  // The colour frame's first pixel, as the frame loop left it.
  int red0() { return app()->rgb_buffer[0]; }

  // One comparable snapshot of the source controls, so that each state of the application can be
  // written as a single expected value. The initialisers in the tests follow the field order:
  // configure, capture, idle, toggle.
  struct Controls {
    bool configure_active;
    bool capture_active;
    bool idle;
    std::string toggle;
    bool operator==(const Controls& o) const {
      return configure_active == o.configure_active && capture_active == o.capture_active &&
             idle == o.idle && toggle == o.toggle;
    }
  };
  // Reads the snapshot from the live GUI elements and from the frame loop's installed state. It
  // needs a running application, as it goes through app(), and it also checks that each button
  // matches its menu item, so a mismatch fails whichever test called it.
  Controls controls() {
    auto active = [](GuiElement* e) { return std::strcmp(gui_get_attribute(e, "ACTIVE"), "YES") == 0; };
    bool configure = active(app()->configure_button);
    bool capture = active(app()->capture_toggle);
    // The button and its menu item always agree.
    EXPECT_EQ(configure, active(app()->configure_item));
    EXPECT_EQ(capture, active(app()->capture_item));
    const char* value = gui_get_attribute(app()->capture_toggle, "VALUE");
    // A missing VALUE becomes the text "(null)", since a std::string must not be built from a null
    // pointer; the comparison then fails with a readable value.
    return {configure, capture, frame_loop_installed(), value != nullptr ? value : "(null)"};
  }

  // Shared with the provider handed to the application; null until start_with_devices has run.
  std::shared_ptr<SyntheticFeed> feed_;
};

// Walks through the states in one run, each step starting from the state the previous one left, so
// the steps cannot be reordered on their own.
TEST_F(Sources, FiveStatesAndTheirControls) {
  SyntheticCamera camera;
  camera.width = 4;
  camera.height = 2;
  start_with_devices({camera});
  std::string video = three_frame_video();

  EXPECT_EQ(controls(), (Controls{false, false, false, "OFF"})) << "no source";

  EXPECT_EQ(choose("Connect Input Device..."), GUI_CONTINUE);
  // An argument of -1 asks for the live state without changing it: 1 is live, 0 is stopped.
  // cap_connect works alike, giving the connected device's index, or -1 for none.
  EXPECT_EQ(cap_live(app()->capture, -1), 1);
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"})) << "device live";

  choose("Start/Stop");
  EXPECT_EQ(cap_live(app()->capture, -1), 0);
  // Stopping ends the live state but keeps device 0 connected, which is why the configure button
  // stays active in the next check.
  EXPECT_EQ(cap_connect(app()->capture, -1), 0);
  EXPECT_EQ(controls(), (Controls{true, true, false, "OFF"})) << "device connected, not live";

  open_video(video);
  EXPECT_EQ(cap_connect(app()->capture, -1), -1);  // opening a video disconnects the device
  EXPECT_EQ(controls(), (Controls{false, true, true, "ON"})) << "video playing";

  choose("Start/Stop");
  EXPECT_EQ(controls(), (Controls{false, true, false, "OFF"})) << "video stopped";

  // The toolbar toggle does what the menu item does.
  gui_script_invoke(app()->capture_toggle, "ACTION");
  EXPECT_EQ(controls(), (Controls{false, true, true, "ON"})) << "video playing again";
  EXPECT_TRUE(messages().empty());
}

// Follows frame_index through opening, looping, stopping and restarting.
TEST_F(Sources, OpenedVideoPlaysFromFrameZeroAndLoops) {
  start_app();
  take_messages();
  open_video(three_frame_video());
  ASSERT_NE(app()->videoin, nullptr);
  EXPECT_EQ(app()->frame_count, 3);
  // Opening reads the size of the first frame but does not use the frame up: the index is still 0,
  // and the first call below shows level 10.
  EXPECT_EQ(app()->frame_index, 0);
  ASSERT_NE(app()->gray_image, nullptr);
  EXPECT_EQ(app()->gray_image->width, 4);
  EXPECT_EQ(app()->gray_image->height, 2);

  std::vector<int> shown;
  for (int i = 0; i < 5; i++) {
    run_frames(1);
    shown.push_back(red0());
  }
  EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 10, 20}));
  // The index names the frame to be shown next. Five calls from 0 over three frames give 5 mod 3 =
  // 2, although the frame on show is number 1 with level 20.
  EXPECT_EQ(app()->frame_index, 2);

  // Stopping and starting again plays from the first frame, not where it stopped.
  choose("Start/Stop");
  // Stopped playback is marked by -1; starting sets the index to 0 again.
  EXPECT_EQ(app()->frame_index, -1);
  choose("Start/Stop");
  EXPECT_EQ(app()->frame_index, 0);
  run_frames(1);
  EXPECT_EQ(red0(), 10);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Sources, BuffersTakeTheFirstFrameSize) {
  start_app();
  std::string path = test_dir() + "/qvga.tif";
  write_frames(path, "TIFF", {gray_frame(320, 240, 7)});
  open_video(path);
  ASSERT_NE(app()->gray_image, nullptr);
  EXPECT_EQ(app()->gray_image->width, 320);
  EXPECT_EQ(app()->gray_image->height, 240);
  EXPECT_EQ(app()->work_image->width, 320);
  EXPECT_EQ(app()->work_image->color_space, IMG_GRAY);
  EXPECT_EQ(app()->gray_image->data_type, IMG_BYTE);
  // A video of one frame repeats it at every call.
  run_frames(3);
  // With a single frame the index wraps to 0 after every call.
  EXPECT_EQ(app()->frame_index, 0);
  EXPECT_EQ(red0(), 7);
}

TEST_F(Sources, FrameOfAnotherSizeHaltsPlayback) {
  start_app();
  std::string path = test_dir() + "/sizes.tif";
  // The third frame needs 6 * 2 * 3 = 36 bytes, but the colour buffer was sized by the first frame
  // for 4 * 2 * 3 = 24, so copying it would write past the end.
  write_frames(path, "TIFF", {gray_frame(4, 2, 10), gray_frame(4, 2, 20), gray_frame(6, 2, 30)});
  open_video(path);
  run_frames(2);
  EXPECT_EQ(app()->frame_index, 2);
  // Copies the 24 bytes as they stand after the second frame, to show that three further calls
  // leave them untouched.
  std::vector<unsigned char> before(app()->rgb_buffer, app()->rgb_buffer + 4 * 2 * 3);
  run_frames(3);
  EXPECT_EQ(app()->frame_index, 2);  // tried again at every call
  EXPECT_EQ(std::vector<unsigned char>(app()->rgb_buffer, app()->rgb_buffer + 24), before);
  EXPECT_TRUE(frame_loop_installed());  // the source still counts as running
}

TEST_F(Sources, PaletteFramesArriveAsTheirColours) {
  start_app();
  // Pixels are indices into a palette of 0xRRGGBB entries. Index 1 selects 0xFF8000, so the second
  // and fourth pixels must arrive as the bytes FF, 80, 00.
  FixtureFrame map{2, 2, IMG_MAP, {0, 1, 2, 1}, {0x102030, 0xFF8000, 0x00FF7F}};
  // A two-entry palette takes the same path: the pixels 1, 0, 0, 1 become white, black, black,
  // white. The plain grey frame that follows shows that no palette carries over to the next frame.
  FixtureFrame binary{2, 2, IMG_MAP, {1, 0, 0, 1}, {0x000000, 0xFFFFFF}};
  std::string path = test_dir() + "/palette.tif";
  write_frames(path, "TIFF", {map, binary, gray_frame(2, 2, 99)});
  open_video(path);
  const std::vector<std::vector<unsigned char>> expected = {
      {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x80, 0x00},
      {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255},
      std::vector<unsigned char>(12, 99),
  };
  for (size_t i = 0; i < expected.size(); i++) {
    run_frames(1);
    EXPECT_EQ(std::vector<unsigned char>(app()->rgb_buffer, app()->rgb_buffer + 12), expected[i])
        << "frame " << i;
  }
}

// Runs a table of failures, each in an application started for it alone, and expects exactly one
// message from each.
TEST_F(Sources, FailuresAndTheirMessages) {
  std::string video;
  struct Case {
    const char* name;
    // An empty list means the application is started without any synthetic devices.
    std::vector<SyntheticCamera> devices;
    std::function<void(AppTest*)> act;
    Message message;
  };
  SyntheticCamera camera, unopenable, unstartable, sizeless;
  unopenable.can_open = false;
  unstartable.can_start = false;
  sizeless.width = 0;
  sizeless.height = 0;
  std::string missing = test_dir() + "/missing.avi";
  // 1 + 1500 + 4 = 1505 characters, to exceed the path buffer; the failure must be reported like
  // that of any unreadable file.
  std::string too_long = "/" + std::string(1500, 'a') + ".tif";
  std::string not_video = test_dir() + "/text.avi";
  FILE* f = std::fopen(not_video.c_str(), "w");
  std::fputs("not a video at all", f);
  std::fclose(f);

  const Case cases[] = {
      {"no capture object", {}, [](AppTest* t) { t->choose("Connect Input Device..."); },
       {"Error!", "Could not connect to the capture device."}},
      {"device cannot be connected", {unopenable},
       [](AppTest* t) { t->choose("Connect Input Device..."); },
       {"Error!", "Could not connect to the capture device."}},
      {"device cannot start", {unstartable}, [](AppTest* t) { t->choose("Connect Input Device..."); },
       {"Error!", "Could not change live state!"}},
      {"device without dialogs", {camera},
       [](AppTest* t) {
         // Connecting has to succeed silently here, since the check allows just the one message
         // from the configure command after it.
         t->choose("Connect Input Device...");
         t->choose("Configure Device...");
       },
       {"Error!", "Could not set configuration."}},
      {"device without frame size", {sizeless},
       [](AppTest* t) { t->choose("Connect Input Device..."); }, {"Error!", "Invalid image size."}},
      {"missing video", {}, [&](AppTest* t) { t->open_video(missing); },
       {"Error", "Error reading video file."}},
      {"unreadable video", {}, [&](AppTest* t) { t->open_video(not_video); },
       {"Error", "Error reading video file."}},
      {"path longer than the buffer", {}, [&](AppTest* t) { t->open_video(too_long); },
       {"Error", "Error reading video file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.devices.empty())
      start_app();
    else
      start_with_devices(c.devices);
    // Drops whatever start-up reported, so that the comparison sees the case's own message.
    take_messages();
    c.act(this);
    EXPECT_EQ(messages(), std::vector<Message>{c.message});
    // Ends this case's application before the next one starts. The test framework calls TearDown
    // once more after the test body, so it must tolerate being run twice in a row.
    TearDown();
  }
}

// Connecting and going live are separate steps: when the second fails, the first is not undone,
// and the user can still configure the device or try to start it again.
TEST_F(Sources, FailedStartLeavesDeviceConnectedAndStopped) {
  SyntheticCamera unstartable;
  unstartable.can_start = false;
  start_with_devices({unstartable});
  choose("Connect Input Device...");
  EXPECT_EQ(cap_connect(app()->capture, -1), 0);
  EXPECT_EQ(controls(), (Controls{true, true, false, "OFF"}));
}

// The device is stopped before the attempt to show a dialog and is not restarted when there is
// none. Cancelling the choice between several dialogs, in the next test, leaves it live instead.
TEST_F(Sources, ConfigureWithoutDialogLeavesLiveDeviceStopped) {
  start_with_devices({SyntheticCamera{}});
  choose("Connect Input Device...");
  ASSERT_EQ(cap_live(app()->capture, -1), 1);
  take_messages();
  choose("Configure Device...");
  EXPECT_EQ(cap_live(app()->capture, -1), 0);
  EXPECT_EQ(controls(), (Controls{true, true, false, "OFF"}));
}

TEST_F(Sources, ConfigurationChosenFromAListResizesAndResumes) {
  SyntheticCamera camera;
  // Offering both formats and controls gives the device two dialogs, so the configure command must
  // ask which one to open.
  camera.formats = {{"YUYV", 0, 320, 240}, {"YUYV", 0, 160, 120}};
  camera.controls = {{1, "Brightness", 0, 255, 1, 128}};
  start_with_devices({camera});
  choose("Connect Input Device...");
  ASSERT_EQ(app()->gray_image->width, 320);  // the device was asked for 320 x 240
  take_messages();

  // Cancelled: the device stays live, nothing else happens.
  choose("Configure Device...");
  // No answer was queued, so the list was shown once and counted as cancelled.
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  EXPECT_EQ(gui_script_list_requests()[0].title, "Configuration Dialog Selection");
  EXPECT_EQ(gui_script_list_requests()[0].items, (std::vector<std::string>{"Format...", "Source..."}));
  EXPECT_EQ(gui_script_list_requests()[0].width, 20);
  EXPECT_EQ(cap_live(app()->capture, -1), 1);

  // "Format..." with its second size: the buffers follow and the device is live again.
  gui_script_push_list_answer(0);
  // Answers are used in the order they were pushed: the 0 before picks "Format...", and this 1
  // picks 160 x 120 from the sizes.
  gui_script_push_list_answer(1);
  choose("Configure Device...");
  EXPECT_EQ(app()->gray_image->width, 160);
  EXPECT_EQ(app()->gray_image->height, 120);
  EXPECT_EQ(cap_live(app()->capture, -1), 1);
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"}));
  EXPECT_TRUE(messages().empty());
}

// Pulled out while its Source dialog is open: after OK the device cannot go live again, and the
// user is told so.
std::shared_ptr<SyntheticFeed> g_feed_to_unplug;

// Plays the user's part while the dialog is open: unplugs the device, then presses OK and passes
// on the result. Unplugging has to come first, so that the restart after OK finds the device gone.
// Without the dialog or its button it returns GUI_CLOSE.
int unplug_then_ok(GuiElement*) {
  g_feed_to_unplug->unplug();
  GuiElement* dialog = gui_get_handle("cap_settings_dialog");
  GuiElement* ok = dialog ? gui_script_find(dialog, "TITLE", "OK") : nullptr;
  return ok ? gui_script_invoke(ok, "ACTION") : GUI_CLOSE;
}

TEST_F(Sources, DeviceUnpluggedDuringItsDialogIsReportedAfterOk) {
  SyntheticCamera camera;
  camera.controls = {{1, "Brightness", 0, 255, 1, 128}};
  start_with_devices({camera});
  choose("Connect Input Device...");
  ASSERT_EQ(cap_live(app()->capture, -1), 1);
  take_messages();
  // The callback is a plain function and cannot reach the fixture, so the feed is lent to it
  // through the global.
  g_feed_to_unplug = feed_;
  // Run by the dialog's own loop: the frame loop is not installed while the device is stopped
  // for its dialog.
  gui_register_callback("test_unplug_then_ok", unplug_then_ok);
  // Queued beforehand because the command below does not return until its dialog has closed.
  gui_script_queue_event(gui_create_button("", "test_unplug_then_ok"), "ACTION");
  choose("Configure Device...");  // its one dialog, "Source...", shown without a list
  // Drops the global's reference, so the feed does not live on past this test.
  g_feed_to_unplug.reset();
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error!", "Could not change live state!"}}));
  EXPECT_EQ(cap_live(app()->capture, -1), 0);
  EXPECT_EQ(controls(), (Controls{true, true, false, "OFF"}));
}

// A single device is connected without asking, but with two the user must choose. The second
// device's width of 6 later proves that the chosen one set the buffer size.
TEST_F(Sources, SeveralDevicesAreOfferedInAList) {
  SyntheticCamera a, b;
  a.name = "Front";
  b.name = "Back";
  b.width = 6;
  start_with_devices({a, b});
  take_messages();
  // Cancelled: nothing changes.
  EXPECT_EQ(choose("Connect Input Device..."), GUI_CONTINUE);
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  const GuiScriptListRequest& request = gui_script_list_requests()[0];
  EXPECT_EQ(request.title, "Capture Device Selection");
  EXPECT_EQ(request.items, (std::vector<std::string>{"0 - Front", "1 - Back"}));
  EXPECT_EQ(request.initial, 1);
  EXPECT_EQ(request.width, 40);
  EXPECT_EQ(request.lines, 10);
  EXPECT_EQ(cap_connect(app()->capture, -1), -1);
  EXPECT_EQ(controls(), (Controls{false, false, false, "OFF"}));

  gui_script_push_list_answer(1);
  choose("Connect Input Device...");
  EXPECT_EQ(cap_connect(app()->capture, -1), 1);
  EXPECT_EQ(app()->gray_image->width, 6);
  EXPECT_TRUE(messages().empty());
}

// Uses a 2 x 2 frame with rows of different colours, so that a missing or doubled vertical flip
// would show.
TEST_F(Sources, DeviceFramesAreTakenBottomRowFirst) {
  SyntheticCamera camera;
  camera.width = 2;
  camera.height = 2;
  start_with_devices({camera});
  choose("Connect Input Device...");
  ASSERT_NE(app()->gray_image, nullptr);
  // The device delivers top row first: red row above a blue row.
  feed_->push({255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255});
  run_frames(1);
  EXPECT_EQ(std::vector<unsigned char>(app()->rgb_buffer, app()->rgb_buffer + 12),
            (std::vector<unsigned char>{0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}));
  // Processed to grey: blue 29, red 76, bottom row first.
  EXPECT_EQ(app()->gray_image->planes[0][0], 29);
  // Index 2 is row 1, column 0 of a two-pixel-wide image, which holds the device's top row. The
  // usual luma weights give 0.299 * 255 = 76.2 for red and 0.114 * 255 = 29.1 for blue.
  EXPECT_EQ(app()->gray_image->planes[0][2], 76);
}

// Moves from a 2 x 1 device to one that reports no size while the buffers of the first still
// exist.
TEST_F(Sources, NoDeviceFrameLandsInBuffersOfAnotherSize) {
  SyntheticCamera small, sizeless;
  small.width = 2;
  small.height = 1;
  sizeless.width = 0;
  sizeless.height = 0;
  start_with_devices({small, sizeless});
  gui_script_push_list_answer(0);
  choose("Connect Input Device...");
  // One row of two RGB pixels, six bytes; with a single row the flip changes nothing, so the first
  // byte stays 1.
  feed_->push({1, 2, 3, 4, 5, 6});
  run_frames(1);
  ASSERT_EQ(app()->rgb_buffer[0], 1);
  take_messages();
  // The second device reports no size: the buffers keep the first one's, and its frames stay out.
  gui_script_push_list_answer(1);
  choose("Connect Input Device...");
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error!", "Invalid image size."}}));
  EXPECT_EQ(cap_live(app()->capture, -1), 1);
  // A 640 x 480 frame has 921600 bytes against a buffer of six. Its value 200 would appear in the
  // first byte if any of it were copied.
  feed_->push(std::vector<unsigned char>(3 * 640 * 480, 200));
  run_frames(2);
  EXPECT_EQ(app()->rgb_buffer[0], 1);
  EXPECT_EQ(app()->gray_image->width, 2);
}

// Unlike the previous test there are no earlier buffers to keep, so the pointers stay null while
// the device is live and the frame loop has to cope with that.
TEST_F(Sources, SizelessDeviceRunsWithoutBuffers) {
  SyntheticCamera sizeless;
  sizeless.width = 0;
  sizeless.height = 0;
  start_with_devices({sizeless});
  choose("Connect Input Device...");
  // The source starts, but the frame loop has nothing to work in and takes no frame.
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"}));
  EXPECT_EQ(app()->rgb_buffer, nullptr);
  // A frame must be waiting, or run_frames would have nothing to refuse and the check below would
  // prove little.
  feed_->push(std::vector<unsigned char>(300, 1));
  run_frames(2);
  EXPECT_EQ(app()->gray_image, nullptr);
}

// The device's 8 x 4 differs from the video's 4 x 2, so the width shows that the buffers were made
// again for the device.
TEST_F(Sources, ConnectWhileVideoPlays) {
  SyntheticCamera camera;
  camera.width = 8;
  camera.height = 4;
  start_with_devices({camera});
  open_video(three_frame_video());
  run_frames(1);
  take_messages();
  choose("Connect Input Device...");
  EXPECT_EQ(app()->videoin, nullptr);  // closed without a message
  EXPECT_EQ(app()->gray_image->width, 8);
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"}));
  EXPECT_TRUE(messages().empty());
  // Connecting the connected device again sizes the buffers anew and switches the live state.
  choose("Connect Input Device...");
  EXPECT_EQ(controls(), (Controls{true, true, false, "OFF"}));
}

// The video is given up only once a device has been connected; with no devices the attempt fails
// first and playback goes on.
TEST_F(Sources, FailedConnectLeavesVideoPlaying) {
  start_app();
  open_video(three_frame_video());
  take_messages();
  choose("Connect Input Device...");
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error!", "Could not connect to the capture device."}}));
  EXPECT_NE(app()->videoin, nullptr);
  EXPECT_EQ(controls(), (Controls{false, true, true, "ON"}));
}

// Covers the three outcomes of the open command in turn: cancelled, failed and opened. Only the
// last takes the source away from the device.
TEST_F(Sources, OpenWhileDeviceLive) {
  start_with_devices({SyntheticCamera{}});
  choose("Connect Input Device...");
  // Cancelled or failed: the device stays connected and live.
  EXPECT_EQ(choose("Open Input Video File..."), GUI_CONTINUE);
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"}));
  take_messages();
  open_video(test_dir() + "/missing.tif");
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error", "Error reading video file."}}));
  EXPECT_EQ(controls(), (Controls{true, true, true, "ON"}));
  // Opened: the device is disconnected and the video plays.
  open_video(three_frame_video());
  EXPECT_EQ(cap_connect(app()->capture, -1), -1);
  EXPECT_EQ(controls(), (Controls{false, true, true, "ON"}));
}

// A playing video is closed even if the file dialog is then cancelled, whereas a live device
// survives the same cancel.
TEST_F(Sources, CancelledOpenWhileVideoPlaysLeavesNoSource) {
  start_app();
  open_video(three_frame_video());
  EXPECT_EQ(choose("Open Input Video File..."), GUI_CONTINUE);
  EXPECT_EQ(app()->videoin, nullptr);
  EXPECT_EQ(controls(), (Controls{false, false, false, "OFF"}));
  // The file dialog starts in the current directory with every file shown.
  ASSERT_EQ(gui_script_file_requests().size(), 2u);
  // Entry 0 belongs to open_video, which goes through the same dialog; entry 1 is the cancelled
  // request.
  EXPECT_EQ(gui_script_file_requests()[1], ".\\*.*");
}

TEST_F(Sources, ExitFreesEverything) {
  start_with_devices({SyntheticCamera{}});
  choose("Connect Input Device...");
  // The sanitizer build checks that the record, buffers and capture object are released.
  EXPECT_EQ(choose("Exit"), GUI_CLOSE);
  // Once the application has gone, controls() can no longer be used, as it reads through app();
  // the frame loop is therefore checked directly.
  EXPECT_EQ(app(), nullptr);
  EXPECT_FALSE(frame_loop_installed());
}

}  // namespace
