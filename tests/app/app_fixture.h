// The application built in the GUI layer's scripted mode, driven through its callbacks by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_data.h"
#include "platform/capture/capture_testing.h"
#include "platform/gui/gui.h"

using Message = std::pair<std::string, std::string>;  // title, text

class AppTest : public ::testing::Test {
 public:
  // Builds the main window. Without a provider there is no capture device.
  void start_app(std::unique_ptr<CaptureProvider> provider = nullptr);
  void TearDown() override;

  AppData* app() { return app_data_global(); }
  GuiElement* dialog() { return gui_get_handle("app_dialog"); }
  GuiElement* menu_item(const char* title);
  // The toolbar's children, in order.
  std::vector<GuiElement*> toolbar();

  // Raises "ACTION" of the menu item with that title, as a click would.
  int choose(const char* title);
  // The same with the answers the file dialog and the list dialog will give.
  int choose(const char* title, const std::string& path, int list_answer = GUI_CANCEL);
  // Opens a video through "Capture" > "Open Input Video File...".
  void open_video(const std::string& path);
  // Starts a recording or a snapshot through its "File" item, in the format named.
  void save_as(const char* item, const std::string& path, const char* format);

  // Runs the frame loop n times, as the main loop would while it is installed.
  void run_frames(int n);
  bool frame_loop_installed();

  std::vector<Message> messages();
  std::vector<Message> take_messages();  // and forget them
};
