// Callbacks by name, the main loop's end conditions and the scripted dialogs.
#include "tests/platform/gui/scripted_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Dialogs = ScriptedGui;

// What the callbacks saw.
struct Seen {
  // One entry per call, in call order, so a test can compare the whole sequence of events at once.
  std::vector<GuiElement*> elements;
  // Shared by callbacks of several signatures: on_int and on_double add one number per call,
  // on_size adds two, width before height.
  std::vector<double> values;
  int idle_calls = 0;
  // The call number on which on_idle closes the loop. Zero means never, because the count is
  // raised before it is compared and so starts at 1.
  int idle_close_after = 0;
  // What on_element returns; the callbacks that carry numbers return GUI_CONTINUE whatever this
  // holds.
  int result = GUI_CONTINUE;
};
// Callbacks are plain functions with no context argument, so what they see has to go through a
// global. Reset clears it before each test that uses it.
Seen g_seen;

int on_element(GuiElement* e) {
  g_seen.elements.push_back(e);
  return g_seen.result;
}
int on_int(GuiElement* e, int state) {
  g_seen.elements.push_back(e);
  g_seen.values.push_back(state);
  return GUI_CONTINUE;
}
int on_double(GuiElement* e, double v) {
  g_seen.elements.push_back(e);
  g_seen.values.push_back(v);
  return GUI_CONTINUE;
}
int on_size(GuiElement* e, int w, int h) {
  g_seen.elements.push_back(e);
  g_seen.values.push_back(w);
  g_seen.values.push_back(h);
  return GUI_CONTINUE;
}
// Closes on one exact call: with idle_close_after at 5, calls 1 to 4 continue and the fifth
// closes. Beyond that number it never closes again unless the count is put back.
int on_idle() {
  ++g_seen.idle_calls;
  return g_seen.idle_calls == g_seen.idle_close_after ? GUI_CLOSE : GUI_CONTINUE;
}

// Adds a clean g_seen to the scripted layer, so no record, return value or close count leaks from
// one test into the next. The Dialogs tests use the plain fixture because they register no
// callbacks.
class Reset : public ScriptedGui {
 protected:
  void SetUp() override {
    ScriptedGui::SetUp();
    g_seen = Seen{};
  }
};
using CallbackNames = Reset;
using LoopEnd = Reset;

// The overload chosen by the function's signature decides the type of the returned pointer, so the
// layer can hand back a previous function only if it had that same signature.
TEST_F(CallbackNames, RegisterReturnsThePreviousFunction) {
  EXPECT_EQ(gui_register_callback("cb", on_element), nullptr);
  EXPECT_EQ(gui_register_callback("cb", on_element), &on_element);
  // Another signature under the same name: the one before was not of that kind.
  EXPECT_EQ(gui_register_callback("cb", on_int), nullptr);
  EXPECT_EQ(gui_register_callback("cb", on_int), &on_int);
  EXPECT_EQ(gui_register_callback(GUI_IDLE_NAME, on_idle), nullptr);
  // Null unbinds the idle function, so the registration after it finds no predecessor.
  gui_register_callback(GUI_IDLE_NAME, nullptr);
  EXPECT_EQ(gui_register_callback(GUI_IDLE_NAME, on_idle), nullptr);
}

TEST_F(CallbackNames, LookedUpAtTheEventAndIgnoredWhenUnbound) {
  // The button keeps only the name. Nothing is registered under it yet, and the event must then do
  // nothing and report GUI_CONTINUE.
  GuiElement* button = gui_create_button("b", "later_cb");
  EXPECT_EQ(gui_script_invoke(button, "ACTION"), GUI_CONTINUE);
  EXPECT_TRUE(g_seen.elements.empty());
  gui_register_callback("later_cb", on_element);
  // An arbitrary number that is neither close nor continue in this test's terms: it shows that the
  // callback's result comes back unchanged.
  g_seen.result = 7;
  EXPECT_EQ(gui_script_invoke(button, "ACTION"), 7);
  ASSERT_EQ(g_seen.elements.size(), 1u);
  EXPECT_EQ(g_seen.elements[0], button);
  gui_register_callback("later_cb", nullptr);
  EXPECT_EQ(gui_script_invoke(button, "ACTION"), GUI_CONTINUE);
  // Still one entry: after the name is unbound, no function remembered from the earlier event is
  // called.
  EXPECT_EQ(g_seen.elements.size(), 1u);
}

TEST_F(CallbackNames, EachEventPassesWhatItCarries) {
  gui_register_callback("toggle_cb", on_int);
  gui_register_callback("item_cb", on_int);
  gui_register_callback("val_cb", on_double);
  gui_register_callback("resize_cb", on_size);
  GuiElement* toggle = gui_create_toggle("", "toggle_cb");
  GuiElement* item = gui_create_menu_item("Item", "item_cb");
  GuiElement* val = gui_create_valuator("HORIZONTAL");
  gui_set_attribute(val, "MOUSEMOVE_CB", "val_cb");
  // Nothing is registered as repaint_cb; an unbound name is harmless, and this test only needs the
  // canvas for its resize event.
  GuiElement* canvas = gl_canvas_create("repaint_cb");
  gui_set_attribute(canvas, "RESIZE_CB", "resize_cb");

  gui_script_invoke(toggle, "ACTION");  // OFF -> ON
  EXPECT_STREQ(gui_get_attribute(toggle, "VALUE"), "ON");
  gui_script_invoke(toggle, "ACTION");
  EXPECT_STREQ(gui_get_attribute(toggle, "VALUE"), "OFF");
  gui_script_invoke(item, "ACTION");
  gui_script_invoke(val, "MOUSEMOVE_CB", 0.75);
  gui_script_invoke(canvas, "RESIZE_CB", 320, 240);

  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{toggle, toggle, item, val, canvas}));
  // Six values for five calls: the toggle gives 1 then 0, the menu item 0, the valuator 0.75, and
  // the one resize call gives both 320 and 240.
  EXPECT_EQ(g_seen.values, (std::vector<double>{1, 0, 0, 0.75, 320, 240}));
}

// The toggle and menu item events carry a state number, but on_element takes no such argument. The
// layer must look for this shorter signature too and drop the number, so that one function can
// serve both a button-like control and a menu.
TEST_F(CallbackNames, AnElementOnlyFunctionServesEveryEvent) {
  gui_register_callback("capture_cb", on_element);
  GuiElement* toggle = gui_create_toggle("", "capture_cb");
  GuiElement* item = gui_create_menu_item("Start/Stop", "capture_cb");
  gui_script_invoke(toggle, "ACTION");
  gui_script_invoke(item, "ACTION");
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{toggle, item}));
}

TEST_F(CallbackNames, CloseHidesTheDialogOfTheElement) {
  gui_register_callback("exit_cb", on_element);
  g_seen.result = GUI_CLOSE;
  GuiElement* item = gui_create_menu_item("Exit", "exit_cb");
  // The item sits in a menu that is tied to the dialog only by handle, so GUI_CLOSE from the item
  // must find its dialog across that link and not through the boxes.
  gui_set_handle("menu", gui_create_menu(gui_create_submenu("File", gui_create_menu(item, nullptr)), nullptr));
  GuiElement* button = gui_create_button("x", "exit_cb");
  GuiElement* dialog = gui_create_dialog(gui_create_vbox(gui_create_hbox(button, nullptr), nullptr));
  gui_set_attribute(dialog, "MENU", "menu");
  // A second visible dialog proves that only the dialog owning the element is hidden, not every
  // one.
  GuiElement* other = gui_create_dialog(gui_create_fill());
  gui_show_dialog_at(dialog, -1, -1);
  gui_show_dialog_at(other, -1, -1);

  EXPECT_EQ(gui_script_invoke(item, "ACTION"), GUI_CLOSE);
  EXPECT_FALSE(gui_script_visible(dialog));
  EXPECT_TRUE(gui_script_visible(other));

  // Shown again to try the other route: from the button up through hbox and vbox to the same
  // dialog.
  gui_show_dialog_at(dialog, -1, -1);
  gui_script_invoke(button, "ACTION");
  EXPECT_FALSE(gui_script_visible(dialog));
}

TEST_F(LoopEnd, NoVisibleDialogReturnsAtOnce) {
  // The idle function is bound with no close count, so if the loop did start it would hang here
  // instead of failing the checks below.
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  gui_create_dialog(gui_create_fill());  // never shown
  EXPECT_EQ(gui_main_loop(), 0);
  EXPECT_EQ(g_seen.idle_calls, 0);
}

TEST_F(LoopEnd, IdleRunsUntilItReturnsClose) {
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  g_seen.idle_close_after = 5;
  GuiElement* dialog = gui_create_dialog(gui_create_fill());
  gui_show_dialog_at(dialog, -1, -1);
  EXPECT_EQ(gui_main_loop(), 0);
  EXPECT_EQ(g_seen.idle_calls, 5);
  // The idle function has no element: no dialog is hidden.
  EXPECT_TRUE(gui_script_visible(dialog));
  // A later loop starts afresh.
  g_seen.idle_calls = 0;
  // The count had to go back to 0 first: on_idle tests for equality, so going on from 5 the next
  // call would be 6 and the loop would never end.
  gui_main_loop();
  EXPECT_EQ(g_seen.idle_calls, 5);
}

TEST_F(LoopEnd, CloseFromAnEventEndsTheLoopAndHidesItsDialog) {
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  // A backstop: if the close request were lost, the loop would still end after 1000 idle calls and
  // the check on the count would fail, instead of the test hanging.
  g_seen.idle_close_after = 1000;
  gui_register_callback("exit_cb", on_element);
  g_seen.result = GUI_CLOSE;
  GuiElement* button = gui_create_button("Exit", "exit_cb");
  GuiElement* dialog = gui_create_dialog(button);
  // Stays visible so that the loop cannot end merely because no dialog is left; only the close
  // request can end it.
  GuiElement* other = gui_create_dialog(gui_create_fill());
  gui_show_dialog_at(dialog, -1, -1);
  gui_show_dialog_at(other, -1, -1);
  // Queued rather than invoked, so the callback runs from inside the loop that its result must
  // end.
  gui_script_queue_event(button, "ACTION");
  gui_main_loop();
  EXPECT_FALSE(gui_script_visible(dialog));
  EXPECT_TRUE(gui_script_visible(other));
  EXPECT_EQ(g_seen.idle_calls, 0);  // the queued event came first and ended the loop
}

TEST_F(LoopEnd, CloseBoxHidesTheDialogAndTheLoopEndsWhenNoneIsVisible) {
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  g_seen.idle_close_after = 1000;
  gui_register_callback("close_cb", on_element);
  // The callback does not ask for an end. Closing the box hides the dialog anyway, and as it is
  // the only one, the loop then stops for want of a visible dialog.
  g_seen.result = GUI_CONTINUE;
  GuiElement* dialog = gui_create_dialog(gui_create_fill());
  gui_set_attribute(dialog, "CLOSE_CB", "close_cb");
  gui_show_dialog_at(dialog, -1, -1);
  gui_script_queue_event(dialog, "CLOSE_CB");
  gui_main_loop();
  // A close event passes the dialog itself as the element.
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{dialog}));
  EXPECT_FALSE(gui_script_visible(dialog));
  EXPECT_EQ(g_seen.idle_calls, 0);
}

TEST_F(LoopEnd, CloseBoxWithExitCallbackEndsTheLoop) {
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  g_seen.idle_close_after = 1000;
  gui_register_callback("exit_cb", on_element);
  g_seen.result = GUI_CLOSE;
  GuiElement* dialog = gui_create_dialog(gui_create_fill());
  GuiElement* other = gui_create_dialog(gui_create_fill());
  gui_set_attribute(dialog, "CLOSE_CB", "exit_cb");
  gui_show_dialog_at(dialog, -1, -1);
  gui_show_dialog_at(other, -1, -1);
  // Unlike a queued event, this runs the callback at once, before any loop exists, and returns its
  // result.
  EXPECT_EQ(gui_script_close_dialog(dialog), GUI_CLOSE);
  gui_main_loop();  // the request stands until a loop takes it
  EXPECT_EQ(g_seen.idle_calls, 0);
  EXPECT_FALSE(gui_script_visible(dialog));
  EXPECT_TRUE(gui_script_visible(other));
}

// A request to end (a termination signal) while callbacks still open dialogs.
int request_end_from_idle() {
  ++g_seen.idle_calls;
  gui_request_loop_end();
  // Continue on purpose: the loop must end because of the request alone, not because of the idle
  // function's return value.
  return GUI_CONTINUE;
}

// What a callback that runs a modal dialog of its own (a device's settings) then goes on to.
int open_own_dialog(GuiElement* e) {
  g_seen.elements.push_back(e);
  GuiElement* settings = gui_create_dialog(gui_create_fill());
  gui_show_dialog_at(settings, -1, -1);
  gui_main_loop();  // ended by the request the idle function makes
  char path[GUI_PATH_SIZE] = ".\\*.*";
  // Records the dialog's result. Once an end has been requested this is GUI_CANCEL, even with an
  // answer waiting in the queue.
  g_seen.values.push_back(gui_file_dialog(path));
  return GUI_CONTINUE;
}

TEST_F(LoopEnd, AfterARequestToEndNoDialogAsksAnything) {
  const char* items[] = {"TIFF", "GIF", "AVI"};
  char path[GUI_PATH_SIZE] = ".\\*.*";
  // Answers are queued beforehand so that a dialog that did ask would return 2 or 0 and be caught.
  gui_script_push_list_answer(2);
  gui_script_push_file_answer(0, "/data/clip.avi");
  gui_request_loop_end();
  gui_show_message("Message", "Video file closed.");
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 1, 20, 10, nullptr), GUI_CANCEL);
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  EXPECT_STREQ(path, ".\\*.*");
  // A refused dialog leaves no record at all, unlike one that was asked and then cancelled.
  EXPECT_TRUE(gui_script_messages().empty());
  EXPECT_TRUE(gui_script_list_requests().empty());
  EXPECT_TRUE(gui_script_file_requests().empty());

  // The next main loop takes the request; then the dialogs ask again.
  GuiElement* dialog = gui_create_dialog(gui_create_fill());
  gui_show_dialog_at(dialog, -1, -1);
  gui_register_callback(GUI_IDLE_NAME, on_idle);
  // The dialog is visible and the idle function never closes, so only the pending request can end
  // this loop. The loop uses it up before the first idle call.
  EXPECT_EQ(gui_main_loop(), 0);
  EXPECT_EQ(g_seen.idle_calls, 0);
  // The answers pushed at the start are still there, since the refused calls took nothing from the
  // queues.
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 1, 20, 10, nullptr), 2);
  EXPECT_EQ(gui_file_dialog(path), 0);
  EXPECT_STREQ(path, "/data/clip.avi");
}

TEST_F(LoopEnd, ARequestInsideADialogsOwnLoopEndsTheLoopAroundItToo) {
  gui_register_callback("open_cb", open_own_dialog);
  gui_register_callback(GUI_IDLE_NAME, request_end_from_idle);
  GuiElement* button = gui_create_button("Source...", "open_cb");
  GuiElement* main_window = gui_create_dialog(button);
  gui_show_dialog_at(main_window, -1, -1);
  gui_script_push_file_answer(0, "/data/clip.avi");
  // Runs open_own_dialog inside the outer loop. That starts an inner loop, whose first idle call
  // makes the request; the inner loop ends, the file dialog is refused, and the outer loop ends as
  // well. A nested loop must therefore leave the request standing for the loop around it.
  gui_script_queue_event(button, "ACTION");
  EXPECT_EQ(gui_main_loop(), 0);
  EXPECT_EQ(g_seen.elements, (std::vector<GuiElement*>{button}));
  // One request, in the inner loop: the outer loop ended on it without calling idle again.
  EXPECT_EQ(g_seen.idle_calls, 1);
  EXPECT_EQ(g_seen.values, (std::vector<double>{GUI_CANCEL}));
  EXPECT_TRUE(gui_script_file_requests().empty());
  // A request ends loops but hides no dialog, unlike GUI_CLOSE from an element.
  EXPECT_TRUE(gui_script_visible(main_window));
}

TEST_F(Dialogs, MessagesAreRecordedInOrder) {
  gui_show_message("Error", "Error writing video frame.");
  gui_show_message("Message", "Video file closed.");
  ASSERT_EQ(gui_script_messages().size(), 2u);
  EXPECT_EQ(gui_script_messages()[0].title, "Error");
  EXPECT_EQ(gui_script_messages()[0].text, "Error writing video frame.");
  EXPECT_EQ(gui_script_messages()[1].title, "Message");
  EXPECT_EQ(gui_script_messages()[1].text, "Video file closed.");
  gui_script_clear_records();
  EXPECT_TRUE(gui_script_messages().empty());
}

TEST_F(Dialogs, ListAnswersComeFromTheQueue) {
  const char* items[] = {"TIFF", "GIF", "AVI"};
  // Answers are indexes from 0, so 2 picks AVI and 3 is one past the end, whereas the initial
  // selection passed to the dialog counts from 1.
  gui_script_push_list_answer(2);
  gui_script_push_list_answer(GUI_CANCEL);
  gui_script_push_list_answer(3);  // not an item: taken as cancelled
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 1, 20, 10, nullptr), 2);
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 7, 20, 10, nullptr), GUI_CANCEL);
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 0, 20, 10, nullptr), GUI_CANCEL);
  EXPECT_EQ(gui_list_dialog(1, "Format Selection", 3, items, 1, 20, 10, nullptr), GUI_CANCEL);  // empty queue
  const auto& r = gui_script_list_requests();
  // Every call is recorded, including the cancelled ones and the one that found no answer.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].title, "Format Selection");
  EXPECT_EQ(r[0].items, (std::vector<std::string>{"TIFF", "GIF", "AVI"}));
  EXPECT_EQ(r[0].width, 20);
  EXPECT_EQ(r[0].lines, 10);
  EXPECT_EQ(r[1].initial, 1);  // outside 1..count counts as 1
}

TEST_F(Dialogs, ListShowsAtMost999Items) {
  std::vector<std::string> texts(1200);
  // These point into the strings of texts, which is given its full size at once: growing it later
  // could move the strings and leave the pointers dangling.
  std::vector<const char*> items;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] = std::to_string(i);
    items.push_back(texts[i].c_str());
  }
  // With the list cut to 999 items the last index is 998, so 999 is no longer an answer, though
  // the caller's own array does have an item there.
  gui_script_push_list_answer(999);
  EXPECT_EQ(gui_list_dialog(1, "t", 1200, items.data(), 1, 40, 10, nullptr), GUI_CANCEL);
  ASSERT_EQ(gui_script_list_requests().size(), 1u);
  EXPECT_EQ(gui_script_list_requests()[0].items.size(), 999u);
}

TEST_F(Dialogs, FileAnswersFillTheBuffer) {
  char path[GUI_PATH_SIZE] = ".\\*.*";
  gui_script_push_file_answer(GUI_CANCEL, "/ignored");
  gui_script_push_file_answer(0, "/data/clip.avi");
  gui_script_push_file_answer(1, "/data/new.tif");
  // A cancel leaves the buffer alone, even though its queued answer carries a path. The other two
  // results come back as pushed and replace the text.
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);
  EXPECT_STREQ(path, ".\\*.*");
  EXPECT_EQ(gui_file_dialog(path), 0);
  EXPECT_STREQ(path, "/data/clip.avi");
  EXPECT_EQ(gui_file_dialog(path), 1);
  EXPECT_STREQ(path, "/data/new.tif");
  EXPECT_EQ(gui_file_dialog(path), GUI_CANCEL);  // empty queue
  ASSERT_EQ(gui_script_file_requests().size(), 4u);
  // The request holds what the buffer contained on entry, before any answer was written to it.
  EXPECT_EQ(gui_script_file_requests()[0], ".\\*.*");
}

TEST_F(Dialogs, APathThatDoesNotFitIsNeverCut) {
  char path[GUI_PATH_SIZE + 8];
  std::memset(path, 'G', sizeof path);  // guard bytes after the caller's 1024
  std::strcpy(path, ".\\*.*");
  // The slash and 1022 letters make 1023 characters, which with the terminating zero fill the
  // buffer exactly. One more letter leaves no room for the zero.
  const std::string fits = "/" + std::string(GUI_PATH_SIZE - 2, 'a');   // 1023 characters
  const std::string too_long = fits + "b";                               // 1024 characters
  gui_script_push_file_answer(0, fits.c_str());
  gui_script_push_file_answer(0, too_long.c_str());
  EXPECT_EQ(gui_file_dialog(path), 0);
  EXPECT_EQ(std::string(path), fits);
  // The result is still 0 when the path does not fit, so a caller must also check for an empty
  // path; a shortened one could name a different file.
  EXPECT_EQ(gui_file_dialog(path), 0);
  EXPECT_STREQ(path, "");
  for (size_t i = GUI_PATH_SIZE; i < sizeof path; ++i) EXPECT_EQ(path[i], 'G');
}

}  // namespace
