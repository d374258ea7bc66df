// The main window on the real X display, fed by one synthetic camera: the fixture of the
// tests that read the views back.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_data.h"
#include "app/main_window.h"
#include "app/sources.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"
#include "tests/patience.h"
#include "tests/platform/capture/synthetic_device.h"

class DisplayApp : public ::testing::Test {
 protected:
  void start(int width, int height) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X display";
    ASSERT_EQ(gui_open(), GUI_OK) << "no X display";
    gui_controls_open();
    gl_canvas_open();
    feed_ = std::make_shared<SyntheticFeed>();
    SyntheticCamera camera;
    camera.width = width;
    camera.height = height;
    cap_use_provider(std::make_unique<SyntheticProvider>(std::vector<SyntheticCamera>{camera}, feed_));
    ASSERT_EQ(app_create_dialog(), GUI_OK);
    app_ = app_data_global();
    // The window shown and drawn: the canvases have their OpenGL contexts and sizes.
    ASSERT_TRUE(run_until([] { return Fl::first_window() != nullptr && Fl::first_window()->shown() && !Fl::damage(); }))
        << "the main window was not shown";
  }
  void TearDown() override {
    if (app_data_global() != nullptr) app_exit_cb(gui_get_handle("app_dialog"));
    gui_controls_close();
    gui_close();
    cap_use_provider(nullptr);
  }
  // Runs the toolkit's loop until done() holds (kPatience at most); gives done().
  bool run_until(const std::function<bool()>& done) {
    done_() = done;
    deadline_() = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(kPatience));
    gui_register_callback(GUI_IDLE_NAME, close_loop_when_done);
    gui_main_loop();
    gui_register_callback(GUI_IDLE_NAME, nullptr);
    return done();
  }
  // Raises a menu item's action as a click on it would.
  void choose(const char* title) {
    GuiElement* item = gui_script_find(gui_get_handle("app_menu"), "TITLE", title);
    ASSERT_NE(item, nullptr) << title;
    gui_script_invoke(item, "ACTION");
  }

  std::shared_ptr<SyntheticFeed> feed_;
  AppData* app_ = nullptr;

 private:
  static std::function<bool()>& done_() {
    static std::function<bool()> done;
    return done;
  }
  static std::chrono::steady_clock::time_point& deadline_() {
    static std::chrono::steady_clock::time_point when;
    return when;
  }
  static int close_loop_when_done() {
    return done_()() || std::chrono::steady_clock::now() >= deadline_() ? GUI_CLOSE : GUI_CONTINUE;
  }
};
