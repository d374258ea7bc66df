/*
 * Wraps the system calls that reserve, trim, measure and write a file through its descriptor.
 * Nothing here keeps state or closes the descriptor, and write_at leaves its file position alone
 * because pwrite takes an explicit offset.
 */
#include "file_room.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "../image.h"

namespace codec {

int reserve_room(int fd, std::int64_t end, std::int64_t bytes) {
  // Blocks claimed beyond the end are not checked against the size limit by the system.
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      std::uint64_t(end + bytes) > std::uint64_t(limit.rlim_cur))
    return IMG_ERR_ACCESS;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(end), off_t(bytes)) == 0) return IMG_ERR_NONE;
  // Only a missing facility is excused; a full disk is still an error.
  return errno == EOPNOTSUPP || errno == ENOSYS ? IMG_ERR_NONE : IMG_ERR_ACCESS;
}

int cut_file(int fd, std::int64_t size) {
  return ftruncate(fd, off_t(size)) == 0 ? IMG_ERR_NONE : IMG_ERR_ACCESS;
}

std::int64_t file_size(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : -1;
}

bool write_at(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // May write less than asked, so the loop continues with the rest.
    const ssize_t n = pwrite(fd, p, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
    offset += n;
  }
  return true;
}

}  // namespace codec
