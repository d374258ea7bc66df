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

// The name field of the file dialog starts with the folder shown, so that a typed name lands
// there; a full path typed or pasted after it must stand for itself. As in other file dialogs,
// a '/' right after a '/' starts the path afresh at the root, and a '~' after a '/' (alone or
// before the next '/') starts it at the home folder; a leading "~/" is the home folder, and so
// is "~" alone once the name is finished (Enter): until then the next key may still make it
// "~/". Gives the field's text with these applied (unchanged when none applies).
std::string gui_typed_name(const std::string& field, const std::string& home, bool finished);
