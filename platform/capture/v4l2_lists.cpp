/*
 * Walks a node's formats, then each format's frame sizes, with direct ioctls bounded by list_ends,
 * so an endless list yields false instead of a hang.
 */
#include "platform/capture/v4l2_lists.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "platform/capture/retry_interrupted.h"

int plain_ioctl(int fd, unsigned long request, void* arg) {
  return retry_interrupted([&] { return ioctl(fd, request, arg); });
}

bool v4l2_lists_end(const char* path) {
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<unsigned> fourccs;
  bool ends = list_ends([&](unsigned index) {
    v4l2_fmtdesc desc{};
    desc.index = index;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Any error counts as the end, so a node that lists no formats passes.
    if (plain_ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) return false;
    fourccs.push_back(desc.pixelformat);
    return true;
  });
  // Stops at the first endless list; 1024 sizes pass, a 1025th makes ends false.
  for (size_t i = 0; ends && i < fourccs.size(); i++)
    ends = list_ends([&](unsigned index) {
      v4l2_frmsizeenum size{};
      size.index = index;
      size.pixel_format = fourccs[i];
      // A stepwise or continuous range is one entry.
      return plain_ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.type == V4L2_FRMSIZE_TYPE_DISCRETE;
    });
  close(fd);
  return ends;
}
