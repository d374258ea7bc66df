// Where a file of the layer is written: only a regular file or a new name, never a file
// that another open file of the layer writes, and for a whole-file write a temporary
// beside the name that takes the name only when it is complete.
#pragma once

#include <sys/types.h>

#include <string>

struct WriteTarget {
  std::string path;  // the name the file ends up under
  std::string temp;  // the temporary written instead, when the write replaces path whole
  dev_t device = 0;
  ino_t inode = 0;
  bool registered = false;
};

// Opens the file to write for path (the temporary when whole is true) as an empty regular
// file, without blocking on a FIFO or a device. Returns the descriptor, or -1 when path is
// not a regular file or a new name, is written by another open target, or cannot be made;
// the target holds nothing then.
int target_open(const char* path, bool whole, WriteTarget* target);

// Ends the write: a temporary takes the name when complete is true and is removed
// otherwise. False when the name could not be given.
bool target_finish(WriteTarget* target, bool complete);

// Does path name a file that an open target writes in place?
bool target_in_use(const char* path);
