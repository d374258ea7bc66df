// The fake camera's driver: its nodes, their files, buffers and mappings, and the kernel's
// answers to each call on them. Every function works under one lock and sets errno as the
// kernel would.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <string>
#include <vector>

bool fake_any_file_open();
bool fake_is_file(int fd);
bool fake_any_mapping();

// "/dev/videoN" of a fake node, whether or not that node exists.
bool fake_is_node_path(const char* path);
// The names ("video0", ...) of the nodes there are; the listing also takes up the models
// and faults from the environment while no node is in use.
std::vector<std::string> fake_node_names();

int fake_open(const char* path, int flags);
int fake_close(int fd);
int fake_ioctl(int fd, unsigned long request, void* arg);
ssize_t fake_read(int fd, void* buffer, size_t count);
void* fake_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
// True when address was a mapping of a fake buffer (then *result is munmap's result).
bool fake_munmap(void* address, size_t length, int* result);
int fake_poll(pollfd* fds, nfds_t count, int timeout_ms);
