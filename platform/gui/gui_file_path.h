// Inside the GUI layer: the path buffer of the file dialog.
#pragma once

#include <cstddef>
#include <string>

struct GuiFileStart {
  std::string directory;  // "." when the buffer names none
  std::string filter;     // a pattern; "*" for every file
};

// Everything up to and including the last '/' or '\' is the directory, the rest the filter.
// A backslash in the directory stands for '/'; "*.*" (and an empty filter) means every file.
GuiFileStart gui_split_file_start(const char* buffer);

// Writes path into the caller's buffer of size bytes, zero-terminated, only when it fits
// whole; otherwise writes the empty text. Returns whether the path was written.
bool gui_write_path(char* buffer, std::size_t size, const std::string& path);
