// The file question shared by opening a video, recordings and snapshots.
#pragma once

#include "platform/gui/gui.h"

// Result of app_choose_file when the chosen path does not fit the buffer: the callers
// treat it as a file that cannot be opened or created. The other results are the file
// dialog's own: GUI_CANCEL, 0 (the file exists) and 1 (a new file).
constexpr int APP_FILE_TOO_LONG = -100;

// Asks for a file, starting in the current directory with every file shown.
int app_choose_file(char (&path)[GUI_PATH_SIZE]);
