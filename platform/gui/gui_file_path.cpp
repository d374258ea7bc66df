// The file dialog's path buffer: the start directory and filter in, the chosen path out.
#include "platform/gui/gui_file_path.h"

#include <cstring>

GuiFileStart gui_split_file_start(const char* buffer) {
  GuiFileStart start;
  std::string text = buffer ? buffer : "";
  size_t cut = text.find_last_of("/\\");
  std::string filter = cut == std::string::npos ? text : text.substr(cut + 1);
  std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  for (char& c : directory)
    if (c == '\\') c = '/';
  // The directory keeps its root slash; other trailing slashes go.
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  start.directory = directory.empty() ? "." : directory;
  start.filter = (filter.empty() || filter == "*.*") ? "*" : filter;
  return start;
}

bool gui_write_path(char* buffer, std::size_t size, const std::string& path) {
  if (!buffer || size == 0) return false;
  // A cut path could name another, existing file: never hand one back.
  if (path.size() + 1 > size || path.find('\0') != std::string::npos) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

std::string gui_typed_name(const std::string& field, const std::string& home, bool finished) {
  std::string text = field;
  for (size_t k = text.size(); k-- > 1;) {
    const bool root = text[k] == '/';
    const bool home_here = text[k] == '~' && (k + 1 == text.size() || text[k + 1] == '/');
    if (text[k - 1] == '/' && (root || home_here)) {
      text.erase(0, k);
      break;
    }
  }
  const bool alone = text == "~";
  if (home.empty() || text.empty() || text[0] != '~' || (alone && !finished) ||
      (!alone && text[1] != '/'))
    return text;
  std::string folder = home;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + (text.size() == 1 ? "/" : text.substr(1));
}
