/*
 * Starts the application through the test fixture and checks the window it builds: attributes,
 * element order, menu entries, and what the switches, sliders and Exit do to the application's
 * record. Each test calls start_app() itself, finds elements through dialog(), toolbar() or
 * menu_item(), fires their callbacks through the GUI script calls, and reads the result from
 * app(). Starting without a device leaves a message in the log, so tests that later expect an
 * empty log call take_messages() first. After Exit app() is null, so the record must be read
 * before that.
 */
#include <cstring>

#include "app/main_window.h"
#include "tests/app/app_fixture.h"

namespace {

using MainWindow = AppTest;

// Turns an unset attribute into the text "(null)", so a table can expect absence as an ordinary
// string. MenuEntries also builds a std::string from the result, which would be undefined
// behaviour with a null pointer.
const char* attr(GuiElement* e, const char* name) {
  const char* v = gui_get_attribute(e, name);
  return v != nullptr ? v : "(null)";
}

TEST_F(MainWindow, StartsWithoutDeviceAfterTellingSo) {
  start_app();
  // The whole log is compared, so a second message at start would fail here too.
  EXPECT_EQ(messages(), (std::vector<Message>{{"Error!", "No Capture Device available!"}}));
  EXPECT_EQ(app()->capture, nullptr);
  GuiElement* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(gui_script_visible(d));
  EXPECT_STREQ(attr(d, "TITLE"), "Talmora");
  EXPECT_STREQ(attr(d, "MENU"), "app_menu");
  EXPECT_STREQ(attr(d, "CLOSE_CB"), "app_exit_cb");
  EXPECT_STREQ(attr(d, "RASTERSIZE"), "648x313");
  EXPECT_STREQ(attr(d, "SHRINK"), "YES");
  // The record travels on the dialog and as a global, and every element inherits it.
  EXPECT_EQ(gui_get_attribute(d, "APP_DATA"), gui_get_global("APP_DATA"));
  // One element from the menu and one from the window's contents, so that inheritance is checked
  // along both branches.
  EXPECT_EQ(app_data_of(menu_item("Exit")), app());
  EXPECT_EQ(app_data_of(app()->left_canvas), app());
  // Zero-filled record: no source, switches and sliders at 0.
  EXPECT_EQ(app()->videoin, nullptr);
  EXPECT_EQ(app()->gray_image, nullptr);
  EXPECT_EQ(app()->frame_index, 0);
  // The callbacks set these switches to 0 or 1, so the sum is 0 exactly when all three are off.
  EXPECT_EQ(app()->flags.process + app()->flags.track + app()->flags.use_kalman, 0);
  EXPECT_EQ(app()->value1, 0.0);
  EXPECT_EQ(app()->value2, 0.0);
}

TEST_F(MainWindow, ToolbarControls) {
  start_app();
  struct Expected {
    const char* cls;
    const char* title;
    const char* action;
    const char* tip;
    const char* image;
    const char* iminactive;
    const char* active;
  };
  // Row i is compared with toolbar element i, so the order of the rows matters. An empty title is
  // set but blank, while "(null)" means the attribute is absent. Configure and capture are the two
  // that start inactive, and the two with an image for that state.
  const Expected expected[] = {
      {"button", "", "app_open_cb", "Opens an input video file.", "icon_lib_open", "(null)", "YES"},
      {"button", "", "app_connect_cb", "Connects to a capture device.", "icon_lib_connect", "(null)", "YES"},
      {"button", "", "app_configure_cb", "Connects to a capture device.", "icon_lib_configure",
       "icon_lib_configure_inactive", "NO"},
      {"toggle", "", "app_capture_cb", "Connects to a capture device.", "icon_lib_capture",
       "icon_lib_capture_inactive", "NO"},
      {"fill", "(null)", "(null)", "(null)", "(null)", "(null)", "YES"},
      {"button", "user1", "user1_cb", "(null)", "(null)", "(null)", "YES"},
      {"button", "user2", "user2_cb", "(null)", "(null)", "(null)", "YES"},
      {"button", "user3", "user3_cb", "(null)", "(null)", "(null)", "YES"},
  };
  std::vector<GuiElement*> bar = toolbar();
  // Asserted, not just expected: the code below indexes up to bar[9] and would run past the end of
  // a shorter toolbar. The table covers elements 0 to 7, and the two sliders are checked on their
  // own.
  ASSERT_EQ(bar.size(), 10u);
  for (size_t i = 0; i < std::size(expected); i++) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    EXPECT_STREQ(gui_script_class(bar[i]), e.cls);
    EXPECT_STREQ(attr(bar[i], "TITLE"), e.title);
    EXPECT_STREQ(attr(bar[i], "ACTION"), e.action);
    EXPECT_STREQ(attr(bar[i], "TIP"), e.tip);
    EXPECT_STREQ(attr(bar[i], "IMAGE"), e.image);
    EXPECT_STREQ(attr(bar[i], "IMINACTIVE"), e.iminactive);
    EXPECT_STREQ(attr(bar[i], "ACTIVE"), e.active);
  }
  // The record must point at the very elements in the bar, not at equal ones, since other code
  // changes their state through these pointers.
  EXPECT_EQ(bar[2], app()->configure_button);
  EXPECT_EQ(bar[3], app()->capture_toggle);
  for (int i : {8, 9}) {
    EXPECT_STREQ(gui_script_class(bar[i]), "val");
    EXPECT_STREQ(attr(bar[i], "MOUSEMOVE_CB"), i == 8 ? "user_val1_cb" : "user_val2_cb");
  }
  GuiElement* box = gui_script_parent(bar[0]);
  EXPECT_STREQ(attr(box, "ALIGNMENT"), "ACENTER");
  EXPECT_STREQ(attr(box, "MARGIN"), "2x2");
}

TEST_F(MainWindow, ViewsAndStatusLine) {
  start_app();
  // at(0) throws on an empty child list, which the test framework reports as a failure, where [0]
  // would be undefined behaviour.
  GuiElement* layout = gui_script_children(dialog()).at(0);
  std::vector<GuiElement*> rows = gui_script_children(layout);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(attr(rows[1], "GAP"), "5");
  // Comparing the lists of pointers checks three things at once: both canvases are in this row,
  // the left one comes first, and nothing else is there.
  EXPECT_EQ(gui_script_children(rows[1]),
            (std::vector<GuiElement*>{app()->left_canvas, app()->right_canvas}));
  for (GuiElement* canvas : {app()->left_canvas, app()->right_canvas}) {
    EXPECT_STREQ(gui_script_class(canvas), "glcanvas");
    EXPECT_STREQ(attr(canvas, "BORDER"), "NO");
    EXPECT_STREQ(attr(canvas, "BUFFER"), "DOUBLE");
    EXPECT_STREQ(attr(canvas, "RESIZE_CB"), "app_resize_cb");
  }
  EXPECT_STREQ(attr(app()->left_canvas, "ACTION"), "app_left_repaint_cb");
  EXPECT_STREQ(attr(app()->right_canvas, "ACTION"), "app_right_repaint_cb");
  EXPECT_STREQ(attr(rows[2], "MARGIN"), "5x5");
  // The label sits three levels down: row, frame, inner box, label. A new container in between
  // breaks these lookups even if the window looks the same.
  GuiElement* frame = gui_script_children(rows[2]).at(0);
  EXPECT_STREQ(gui_script_class(frame), "frame");
  GuiElement* inner = gui_script_children(frame).at(0);
  EXPECT_EQ(gui_script_children(inner), std::vector<GuiElement*>{app()->status_label});
  EXPECT_STREQ(attr(app()->status_label, "TITLE"), "status");
  EXPECT_STREQ(attr(app()->status_label, "EXPAND"), "HORIZONTAL");
  EXPECT_STREQ(attr(app()->status_label, "FONT"), "COURIER_NORMAL_10");
}

TEST_F(MainWindow, MenuEntries) {
  start_app();
  // The same name the dialog carries in its MENU attribute; the menu is found by this handle and
  // not as a child of the dialog.
  GuiElement* bar = gui_get_handle("app_menu");
  ASSERT_NE(bar, nullptr);
  // Each submenu's entries as title:callback, "-" for a separator.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"File",
       {"Save Left Video...:app_leftvideo_cb", "Save Right Video...:app_rightvideo_cb", "-",
        "Save Left Image...:app_leftimage_cb", "Save Right Image...:app_rightimage_cb", "-",
        "Exit:app_exit_cb"}},
      {"Capture",
       {"Open Input Video File...:app_open_cb", "-", "Connect Input Device...:app_connect_cb",
        "Configure Device...:app_configure_cb", "-", "Start/Stop:app_capture_cb"}},
      {"Process", {"user1:user1_cb", "user2:user2_cb", "user3:user3_cb"}},
      {"Help", {"About...:app_about_cb"}},
  };
  std::vector<GuiElement*> submenus = gui_script_children(bar);
  ASSERT_EQ(submenus.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_STREQ(gui_script_class(submenus[i]), "submenu");
    // attr() gives a char pointer, but the other side is a std::string, so EXPECT_EQ compares the
    // text and not the addresses.
    EXPECT_EQ(attr(submenus[i], "TITLE"), expected[i].first);
    std::vector<std::string> entries;
    // A submenu holds a menu, which in turn holds the entries, hence two loops. They are flattened
    // into one list of strings, for example "Exit:app_exit_cb", so one comparison covers titles,
    // callbacks, order and separators.
    for (GuiElement* menu : gui_script_children(submenus[i]))
      for (GuiElement* entry : gui_script_children(menu))
        entries.push_back(std::strcmp(gui_script_class(entry), "separator") == 0
                              ? "-"
                              : std::string(attr(entry, "TITLE")) + ":" + attr(entry, "ACTION"));
    EXPECT_EQ(entries, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(menu_item("Configure Device..."), app()->configure_item);
  EXPECT_EQ(menu_item("Start/Stop"), app()->capture_item);
  // Without a source there is nothing to configure or start, so both entries begin inactive like
  // their toolbar twins; Exit shows that this is not the state of every entry.
  EXPECT_STREQ(attr(app()->configure_item, "ACTIVE"), "NO");
  EXPECT_STREQ(attr(app()->capture_item, "ACTIVE"), "NO");
  EXPECT_STREQ(attr(menu_item("Exit"), "ACTIVE"), "YES");
}

TEST_F(MainWindow, SwitchesFromToolbarAndMenu) {
  start_app();
  // The member pointer lets one loop check a different flag for each row.
  struct Switch {
    int toolbar_index;
    const char* item;
    int ProcessFlags::*field;
  };
  const Switch switches[] = {{5, "user1", &ProcessFlags::process},
                             {6, "user2", &ProcessFlags::track},
                             {7, "user3", &ProcessFlags::use_kalman}};
  std::vector<GuiElement*> bar = toolbar();
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.item);
    // Taken afresh in each round, because a round leaves its switch on: the second starts with
    // process at 1, the third with process and track at 1.
    ProcessFlags before = app()->flags;
    EXPECT_EQ(gui_script_invoke(bar[size_t(s.toolbar_index)], "ACTION"), GUI_CONTINUE);
    EXPECT_EQ(app()->flags.*s.field, 1);
    // Only this switch moved.
    ProcessFlags expected = before;
    expected.*s.field = 1;
    // Comparing the bytes of the whole struct also catches a change in a field that the table does
    // not name.
    EXPECT_EQ(std::memcmp(&app()->flags, &expected, sizeof expected), 0);
    // The toolbar button turned the flag to 1; the menu entry turns it to 0 and then back to 1.
    // Both controls therefore toggle one shared flag and keep no state of their own.
    EXPECT_EQ(choose(s.item), GUI_CONTINUE);
    EXPECT_EQ(app()->flags.*s.field, 0);
    EXPECT_EQ(choose(s.item), GUI_CONTINUE);
    EXPECT_EQ(app()->flags.*s.field, 1);
  }
}

TEST_F(MainWindow, SlidersStoreTheirValues) {
  start_app();
  std::vector<GuiElement*> bar = toolbar();
  // The third argument is the slider position handed to the callback. The values used here have
  // exact binary forms, so they can be compared without a tolerance.
  EXPECT_EQ(gui_script_invoke(bar[8], "MOUSEMOVE_CB", 1.0), GUI_CONTINUE);
  EXPECT_EQ(gui_script_invoke(bar[9], "MOUSEMOVE_CB", 0.25), GUI_CONTINUE);
  EXPECT_EQ(app()->value1, 1.0);
  EXPECT_EQ(app()->value2, 0.25);
  // Moving the first slider again shows that the value is replaced, not added to, and that the
  // second slider's 0.25 stays.
  gui_script_invoke(bar[8], "MOUSEMOVE_CB", 0.375);
  EXPECT_EQ(app()->value1, 0.375);
  EXPECT_EQ(app()->value2, 0.25);
}

TEST_F(MainWindow, AboutDoesNothing) {
  start_app();
  take_messages();
  // A copy of the whole record, so the later byte comparison notices any field that changes,
  // pointers included. What the pointers refer to is not compared.
  AppData before = *app();
  EXPECT_EQ(choose("About..."), GUI_CONTINUE);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(std::memcmp(&before, app(), sizeof before), 0);
}

TEST_F(MainWindow, ExitAndCloseBoxEndTheLoop) {
  // Both ways out must behave alike, so they share the checks. Each round needs a start of its
  // own, because the one before has ended the application.
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "Exit");
    start_app();
    take_messages();
    // Fetched before closing, since the visibility check afterwards still needs the element.
    GuiElement* d = dialog();
    int result = close_box ? gui_script_close_dialog(d) : choose("Exit");
    EXPECT_EQ(result, GUI_CLOSE);
    EXPECT_FALSE(gui_script_visible(d));
    EXPECT_EQ(app(), nullptr);  // the record is gone and nothing points at it any more
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(frame_loop_installed());
    // Resets the fixture so that the next round can start the application again. The framework
    // calls TearDown() once more after the test body, so it has to cope with a fixture that is
    // already torn down.
    TearDown();
  }
}

}  // namespace
