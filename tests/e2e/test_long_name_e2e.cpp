// A file name far longer than any path, typed or pasted into the real program's file dialog:
// refused with a message, never handed on, and the program runs on and ends cleanly.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/e2e/app_session.h"
#include "tests/e2e/test_dir.h"

namespace {

// Owns the X clipboard with a text, as an editor the user copied from would, and hands it to
// whoever pastes, until destroyed.
class ClipboardOwner {
 public:
  explicit ClipboardOwner(const std::string& text) : text_(text) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    server_ = std::thread([this] { serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (display_ != nullptr) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;
  bool owned() const { return owned_; }
  // Waits until the text has been handed out once; false if it is not.
  bool wait_taken() const {
    return wait_until([this] { return taken_ > 0; });
  }

 private:
  void serve() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
      poll(&fd, 1, 50);  // the next request, or a look at stop_
    }
  }
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets_) {
      Atom offered[] = {targets_, utf8_, XA_STRING};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 3);
      reply.property = property;
    } else if (request.target == utf8_ || request.target == XA_STRING) {
      XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
      reply.property = property;
      ++taken_;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  std::string text_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, utf8_ = 0;
  bool owned_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> taken_{0};
  std::thread server_;
};

class LongName : public ::testing::TestWithParam<bool> {};

TEST_P(LongName, IsRefusedWithAMessageAndTheProgramRunsOn) {
  const bool paste = GetParam();
  const std::string name(4000, 'n');
  TestDir dir;
  AppSession app(dir.path);
  ASSERT_TRUE(app.started());
  app.menu("Capture", 1);  // "Open Input Video File..."
  const Window chooser = app.wait_window("Open");
  ASSERT_NE(chooser, 0u) << "no file dialog";
  if (paste) {
    ClipboardOwner clipboard(name);
    ASSERT_TRUE(clipboard.owned());
    app.press_keys(chooser, "End ctrl+v");
    ASSERT_TRUE(clipboard.wait_taken()) << "the program did not paste";
  } else {
    shell("xdotool windowfocus --sync " + std::to_string(chooser) + " key End type --delay 1 " +
          name);
  }
  app.press_keys(chooser, "Return");
  // The message is a second window titled "Open".
  const Window message = app.wait_window("Open", kPatience, chooser);
  ASSERT_NE(message, 0u) << "no message about the long name";
  app.press_keys(message, "Return");
  ASSERT_TRUE(app.wait_gone(message)) << "the message stayed open after Return";
  // Back in the chooser, which the user cancels.
  const Window again = app.wait_window("Open");
  ASSERT_NE(again, 0u) << "the file dialog is gone";
  app.press_keys(again, "Escape");
  ASSERT_TRUE(app.wait_gone(again)) << "the file dialog stayed open after Escape";
  int code = -2;
  EXPECT_FALSE(app.wait_exit(0, &code)) << "the program ended";
  app.close_box();
  ASSERT_TRUE(app.wait_exit(kPatience, &code));
  EXPECT_EQ(code, 0);
}

std::string typed_or_pasted(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Pasted" : "Typed";
}

INSTANTIATE_TEST_SUITE_P(TypedAndPasted, LongName, ::testing::Values(false, true), typed_or_pasted);

}  // namespace
