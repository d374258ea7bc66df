#include "app/file_choice.h"

#include <cstring>

int app_choose_file(char (&path)[GUI_PATH_SIZE]) {
  std::memset(path, 0, sizeof path);
  std::strcpy(path, ".\\*.*");
  int result = gui_file_dialog(path);
  // The dialog never cuts a path that does not fit: it leaves the empty text instead.
  if (result != GUI_CANCEL && path[0] == '\0') return APP_FILE_TOO_LONG;
  return result;
}
