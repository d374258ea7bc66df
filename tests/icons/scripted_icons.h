// The GUI layer in scripted mode with every toolbar picture created.
#pragma once

#include <gtest/gtest.h>

#include "icons/icon_lib.h"
#include "platform/gui/gui.h"

class ScriptedIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_script_begin();
    ASSERT_EQ(gui_open(), GUI_OK);
    icon_lib_create_all();
  }
  void TearDown() override {
    gui_close();
    gui_script_end();
  }
};
