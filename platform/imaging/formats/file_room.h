// Room on disk for what a recording must still write to be finished (an index, a
// trailer), taken while the file grows, so that a full disk or a file size limit stops
// the recording at a whole frame that can still be closed properly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

// Claims disk blocks for bytes more beyond end (the file's size is not changed) and checks
// that the size limit of the process allows the file to grow that far. IMG_ERR_ACCESS when
// the room is not there; IMG_ERR_NONE also on a file system that cannot reserve blocks.
int reserve_room(int fd, std::int64_t end, std::int64_t bytes);

// Cuts the file to size bytes, which also gives back every block reserved beyond it.
int cut_file(int fd, std::int64_t size);

// The file's size, or -1.
std::int64_t file_size(int fd);

// Writes all of size bytes at offset; false when any of them could not be written.
bool write_at(int fd, const void* data, std::size_t size, std::int64_t offset);

}  // namespace codec
