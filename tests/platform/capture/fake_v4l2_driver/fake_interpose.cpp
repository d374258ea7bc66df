// The C library's entry points that the fake camera takes over. Calls that are not about a
// fake node pass straight on to the C library.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/capture/fake_v4l2_driver/fake_driver.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_real.h"

namespace {

// The listing of /dev: the fake nodes only. It starts with an int like the C library's own
// directory stream, so that dirfd on it gives -1 rather than garbage.
struct FakeDir {
  int fd = -1;
  std::vector<std::string> names;
  // Index of the name the next read returns; once it equals names.size() the listing is used up.
  // readdir and readdir64 both advance it, so mixing them on one stream continues a single walk.
  size_t next = 0;
  // The storage for returned entries belongs to the stream, so a pointer from readdir holds until
  // the next readdir on that stream or its closedir.
  dirent entry{};
  dirent64 entry64{};
};

std::mutex g_dirs_lock;
// Addresses of the streams opendir has made and closedir has not yet deleted. Membership here is
// what tells a fake stream from one of the C library's, as both arrive as a plain DIR pointer.
std::set<void*> g_dirs;

// Compares the address alone and reads nothing through it, so a real DIR is never touched as a
// FakeDir; for one the answer is null. The lock is released on return, before the caller uses the
// stream.
FakeDir* fake_dir(void* dir) {
  std::lock_guard<std::mutex> hold(g_dirs_lock);
  return g_dirs.count(dir) ? static_cast<FakeDir*>(dir) : nullptr;
}

bool is_dev(const char* path) { return path && (std::strcmp(path, "/dev") == 0 || std::strcmp(path, "/dev/") == 0); }

// A template because dirent and dirent64 are separate types with the same field names. Null means
// the end of the listing, and errno is left as it was.
template <class Entry>
Entry* next_entry(FakeDir* d, Entry* entry) {
  if (d->next >= d->names.size()) return nullptr;
  *entry = {};
  // Counted from 1, since some readers skip an entry whose inode is 0. This has to come before the
  // snprintf below, which advances next.
  entry->d_ino = d->next + 1;
  entry->d_type = DT_CHR;
  entry->d_reclen = sizeof(Entry);
  std::snprintf(entry->d_name, sizeof entry->d_name, "%s", d->names[d->next++].c_str());
  return entry;
}

void* map_or_pass(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  if (fake_is_file(fd)) return fake_mmap(address, length, protection, flags, fd, offset);
  return FAKE_REAL(mmap)(address, length, protection, flags, fd, offset);
}

// A true answer from fake_munmap settles the call even when result is a failure; only an address
// that is no fake mapping goes on to the C library.
int unmap_or_pass(void* address, size_t length) {
  int result = 0;
  if (fake_any_mapping() && fake_munmap(address, length, &result)) return result;
  return FAKE_REAL(munmap)(address, length);
}

// dirfd plays no part for a fake node, whose path is absolute. For other paths, AT_FDCWD from open
// and open64 makes openat behave as open does.
int open_or_pass(int dirfd, const char* path, int flags, mode_t mode) {
  if (fake_is_node_path(path)) return fake_open(path, flags);
  return FAKE_REAL(openat)(dirfd, path, flags, mode);
}

// Callers pass a mode only with O_CREAT or O_TMPFILE, and reading an argument that was not passed
// is undefined. O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared: O_DIRECTORY
// alone gives 0 and reads nothing.
mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

// libv4l2 reaches the kernel through syscall() for open, close, ioctl, read, mmap and munmap.
long syscall(long number, ...) noexcept {
  va_list args;
  va_start(args, number);
  // Six is the most arguments a Linux system call takes, so any call that is not for a fake can be
  // forwarded below without knowing its number.
  long a[6];
  for (long& v : a) v = va_arg(args, long);
  va_end(args);
  switch (number) {
    case SYS_openat:
      // openat has the directory first, so the path is a[1] and the flags a[2]; for SYS_open below
      // both sit one place earlier.
      if (fake_is_node_path(reinterpret_cast<const char*>(a[1])))
        return fake_open(reinterpret_cast<const char*>(a[1]), int(a[2]));
      break;
    case SYS_open:
      if (fake_is_node_path(reinterpret_cast<const char*>(a[0])))
        return fake_open(reinterpret_cast<const char*>(a[0]), int(a[1]));
      break;
    case SYS_close:
      if (fake_is_file(int(a[0]))) return fake_close(int(a[0]));
      break;
    case SYS_ioctl:
      if (fake_is_file(int(a[0]))) return fake_ioctl(int(a[0]), static_cast<unsigned long>(a[1]), reinterpret_cast<void*>(a[2]));
      break;
    case SYS_read:
      if (fake_is_file(int(a[0]))) return fake_read(int(a[0]), reinterpret_cast<void*>(a[1]), size_t(a[2]));
      break;
    case SYS_mmap:
      // Returned directly, as map_or_pass itself chooses between fake and real. MAP_FAILED becomes
      // -1 in the cast, which is also how syscall reports failure.
      return reinterpret_cast<long>(map_or_pass(reinterpret_cast<void*>(a[0]), size_t(a[1]), int(a[2]), int(a[3]),
                                                int(a[4]), off_t(a[5])));
    case SYS_munmap: return unmap_or_pass(reinterpret_cast<void*>(a[0]), size_t(a[1]));
    default: break;
  }
  return FAKE_REAL(syscall)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (fake_is_file(fd)) return fake_ioctl(fd, request, arg);
  return FAKE_REAL(ioctl)(fd, request, arg);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_or_pass(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_or_pass(AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_or_pass(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_or_pass(dirfd, path, flags, mode);
}

int close(int fd) {
  if (fake_is_file(fd)) return fake_close(fd);
  return FAKE_REAL(close)(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (fake_is_file(fd)) return fake_read(fd, buffer, count);
  return FAKE_REAL(read)(fd, buffer, count);
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
  return map_or_pass(address, length, protection, flags, fd, offset);
}
void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset) noexcept {
  return map_or_pass(address, length, protection, flags, fd, offset);
}
int munmap(void* address, size_t length) noexcept { return unmap_or_pass(address, length); }

int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  // One fake descriptor is enough to hand fake_poll the whole array, real descriptors included.
  // While no fake file is open the array is not scanned at all.
  if (fake_any_file_open())
    for (nfds_t i = 0; i < count; i++)
      if (fake_is_file(fds[i].fd)) return fake_poll(fds, count, timeout_ms);
  return FAKE_REAL(poll)(fds, count, timeout_ms);
}

DIR* opendir(const char* path) {
  if (!is_dev(path)) return FAKE_REAL(opendir)(path);
  auto* d = new FakeDir;
  // A snapshot: nodes that come or go later do not change this listing. It is taken before
  // g_dirs_lock, so the driver's lock is not acquired while that one is held.
  d->names = fake_node_names();
  std::lock_guard<std::mutex> hold(g_dirs_lock);
  g_dirs.insert(d);
  return reinterpret_cast<DIR*>(d);
}

dirent* readdir(DIR* dir) {
  if (FakeDir* d = fake_dir(dir)) return next_entry(d, &d->entry);
  return FAKE_REAL(readdir)(dir);
}
dirent64* readdir64(DIR* dir) {
  if (FakeDir* d = fake_dir(dir)) return next_entry(d, &d->entry64);
  return FAKE_REAL(readdir64)(dir);
}

int closedir(DIR* dir) {
  if (FakeDir* d = fake_dir(dir)) {
    {
      // The address leaves the set before the memory is freed. Otherwise the allocator could give
      // it to a real DIR, which fake_dir would then take for a fake.
      std::lock_guard<std::mutex> hold(g_dirs_lock);
      g_dirs.erase(d);
    }
    delete d;
    return 0;
  }
  return FAKE_REAL(closedir)(dir);
}

}  // extern "C"
