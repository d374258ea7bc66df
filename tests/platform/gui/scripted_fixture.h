// A fresh layer in scripted mode for each test.
#pragma once

#include "platform/gui/gui.h"

#include <gtest/gtest.h>

class ScriptedGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_script_begin();
    ASSERT_EQ(gui_open(), GUI_OK);
    gui_controls_open();
    gl_canvas_open();
  }
  void TearDown() override {
    gui_controls_close();
    gui_close();
    gui_script_end();
  }
};
