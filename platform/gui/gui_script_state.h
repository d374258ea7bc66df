// Inside the GUI layer: the queues and records of scripted mode.
#pragma once

#include "platform/gui/gui.h"

#include <deque>
#include <string>
#include <vector>

struct GuiScriptFileAnswer {
  int result;
  std::string path;
};

struct GuiScriptEvent {
  GuiElement* element;
  std::string event;
};

struct GuiScriptState {
  bool active = false;
  std::deque<int> list_answers;
  std::deque<GuiScriptFileAnswer> file_answers;
  std::deque<GuiScriptEvent> events;
  std::vector<GuiScriptMessage> messages;
  std::vector<GuiScriptListRequest> list_requests;
  std::vector<std::string> file_requests;
};

GuiScriptState& gui_script_state();
bool gui_script_run_queued_event();  // false when none is queued
