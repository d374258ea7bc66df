#include "image_file_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The files open targets write, by device and inode: the same file under any name.
std::vector<std::pair<dev_t, ino_t>> g_written_files;

bool is_written(dev_t device, ino_t inode) {
  return std::find(g_written_files.begin(), g_written_files.end(), std::make_pair(device, inode)) !=
         g_written_files.end();
}

// An existing name may be written when it is a regular file no open target writes.
bool may_write(const struct stat& st) { return S_ISREG(st.st_mode) && !is_written(st.st_dev, st.st_ino); }

// The file behind path when it is a link to an existing file, so that a replacement
// keeps the link.
std::string resolved(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path, nullptr);
  if (!real) return path;
  std::string result = real;
  std::free(real);
  return result;
}

// A new, empty temporary in the folder of name, with the permissions a new file of that
// name would get (those of the file it replaces when there is one).
int open_temporary(const std::string& name, const struct stat* replaced, std::string* temp) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  base.resize(std::min<size_t>(base.size(), 200));  // room for the suffix within NAME_MAX
  std::string pattern = folder + "." + base + ".XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) return -1;
  mode_t mode;
  if (replaced) {
    mode = replaced->st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  *temp = pattern;
  return fd;
}

}  // namespace

int target_open(const char* path, bool whole, WriteTarget* target) {
  *target = WriteTarget();
  if (!path || !*path) return -1;
  target->path = whole ? resolved(path) : path;
  // Refused before opening: opening a device can act on it, and a FIFO would wait.
  struct stat before;
  const bool exists = stat(target->path.c_str(), &before) == 0;
  if (exists && !may_write(before)) return -1;
  // A file the user may not write is not replaced by way of its folder either.
  if (whole && exists && access(target->path.c_str(), W_OK) != 0) return -1;

  int fd;
  if (whole) {
    fd = open_temporary(target->path, exists ? &before : nullptr, &target->temp);
  } else {
    fd = open(target->path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  }
  if (fd < 0) return -1;
  // The name may have changed since it was looked at: the file opened is what counts, and
  // it is emptied only once it is known to be one that may be written.
  struct stat st;
  if (fstat(fd, &st) != 0 || !may_write(st) || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    if (!target->temp.empty()) unlink(target->temp.c_str());
    *target = WriteTarget();
    return -1;
  }
  target->device = st.st_dev;
  target->inode = st.st_ino;
  target->registered = true;
  g_written_files.emplace_back(st.st_dev, st.st_ino);
  return fd;
}

bool target_finish(WriteTarget* target, bool complete) {
  if (target->registered) {
    const auto it = std::find(g_written_files.begin(), g_written_files.end(),
                              std::make_pair(target->device, target->inode));
    if (it != g_written_files.end()) g_written_files.erase(it);
  }
  bool ok = true;
  if (!target->temp.empty()) {
    ok = complete && rename(target->temp.c_str(), target->path.c_str()) == 0;
    if (!ok) unlink(target->temp.c_str());
  }
  *target = WriteTarget();
  return ok;
}

bool target_in_use(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && is_written(st.st_dev, st.st_ino);
}
