// Bounds on the lists a V4L2 device reports (formats, frame sizes, inputs, controls, menu
// entries): a driver whose list goes on and on must not hang the program.
#pragma once

// The most entries of one list; a real device has a few dozen at most.
constexpr unsigned kMaxListed = 1024;

// Asks entry(0), entry(1), ... while it answers true (the device had that entry). False when
// entry kMaxListed still answers: the list does not end, and must not be used.
template <class Entry>
bool list_ends(Entry entry) {
  for (unsigned index = 0; index <= kMaxListed; index++)
    if (!entry(index)) return true;
  return false;
}

// An ioctl straight to the driver, past libv4l2 (retried while a signal interrupts it).
int plain_ioctl(int fd, unsigned long request, void* arg);

// Opens the node without libv4l2 and walks the lists that libv4l2 walks, with no bound, when
// it opens a device (formats and their frame sizes). False when one does not end, or the
// node cannot be opened: then the node must not be handed to libv4l2.
bool v4l2_lists_end(const char* path);
