// The main window: toolbar, the two views, the status line and the menu.
#pragma once

#include "platform/gui/gui.h"

struct AppData;

// Allocates the record, creates the capture object, builds the window and shows it
// centred; the result of showing it (0 shown, 1 not).
int app_create_dialog();
GuiElement* app_create_toolbar(AppData* app);
void app_create_menu(AppData* app);

// The three switches and the two sliders.
int user1_cb(GuiElement* element);
int user2_cb(GuiElement* element);
int user3_cb(GuiElement* element);
int user_val1_cb(GuiElement* slider, double value);
int user_val2_cb(GuiElement* slider, double value);

int app_about_cb(GuiElement* item);
