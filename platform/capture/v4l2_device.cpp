// Capture devices of the machine through V4L2; libv4l2 converts every camera pixel format
// to RGB24, which is the only format frames are asked for.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "platform/capture/capture_device.h"

namespace {

int xioctl(int fd, unsigned long request, void* arg) {
  int result;
  do result = v4l2_ioctl(fd, request, arg);
  while (result == -1 && errno == EINTR);
  return result;
}

std::string fourcc_text(unsigned fourcc) {
  std::string text;
  for (int i = 0; i < 4; i++) {
    const char c = char((fourcc >> (8 * i)) & 0xFF);
    if (c != ' ' && c != 0) text += c;
  }
  return text;
}

bool is_capture_node(int fd, std::string* name) {
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  const unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
  if (name) *name = reinterpret_cast<const char*>(cap.card);
  return true;
}

// /dev/video<N> nodes in increasing N.
std::vector<std::string> video_nodes() {
  std::vector<std::pair<int, std::string>> nodes;
  if (DIR* dir = opendir("/dev")) {
    while (dirent* entry = readdir(dir)) {
      const char* n = entry->d_name;
      if (std::strncmp(n, "video", 5) != 0 || !n[5]) continue;
      char* end = nullptr;
      const long number = std::strtol(n + 5, &end, 10);
      if (*end == 0) nodes.emplace_back(int(number), std::string("/dev/") + n);
    }
    closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> paths;
  for (auto& node : nodes) paths.push_back(node.second);
  return paths;
}

class V4l2Device : public CaptureDevice {
 public:
  explicit V4l2Device(int fd) : fd_(fd) { read_format(); }
  ~V4l2Device() override {
    stop();
    v4l2_close(fd_);
  }

  bool frame_size(int* width, int* height) override {
    if (width_ <= 0 || height_ <= 0) return false;
    *width = width_;
    *height = height_;
    return true;
  }

  std::vector<CaptureFormat> formats() override {
    std::vector<CaptureFormat> list;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (; xioctl(fd_, VIDIOC_ENUM_FMT, &desc) == 0; desc.index++) {
      if (desc.flags & V4L2_FMT_FLAG_EMULATED) continue;  // libv4l2's own conversions
      v4l2_frmsizeenum size{};
      size.pixel_format = desc.pixelformat;
      for (; xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) == 0; size.index++) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          list.push_back({fourcc_text(desc.pixelformat), desc.pixelformat, int(size.discrete.width),
                          int(size.discrete.height)});
        } else {
          // Stepwise or continuous ranges: offer the common sizes that fall inside.
          static const int common[][2] = {{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1280, 720}};
          for (const auto& c : common)
            if (unsigned(c[0]) >= size.stepwise.min_width && unsigned(c[0]) <= size.stepwise.max_width &&
                unsigned(c[1]) >= size.stepwise.min_height && unsigned(c[1]) <= size.stepwise.max_height)
              list.push_back({fourcc_text(desc.pixelformat), desc.pixelformat, c[0], c[1]});
          break;
        }
      }
    }
    return list;
  }

  bool set_format(const CaptureFormat& format) override {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = unsigned(format.width);
    fmt.fmt.pix.height = unsigned(format.height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    const bool ok = xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0;
    read_format();
    return ok && width_ == format.width && height_ == format.height;
  }

  std::vector<CaptureControl> controls() override {
    std::vector<CaptureControl> list;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0) {
      const bool usable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                          (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                           query.type == V4L2_CTRL_TYPE_MENU);
      if (usable) {
        v4l2_control value{query.id, 0};
        xioctl(fd_, VIDIOC_G_CTRL, &value);
        list.push_back({query.id, reinterpret_cast<const char*>(query.name), query.minimum, query.maximum,
                        query.step > 0 ? query.step : 1, value.value});
      }
      query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return list;
  }

  bool set_control(unsigned id, int value) override {
    v4l2_control control{id, value};
    return xioctl(fd_, VIDIOC_S_CTRL, &control) == 0;
  }

  std::vector<std::string> inputs() override {
    std::vector<std::string> list;
    for (v4l2_input input{}; xioctl(fd_, VIDIOC_ENUMINPUT, &input) == 0; input.index++)
      list.push_back(reinterpret_cast<const char*>(input.name));
    return list;
  }
  int current_input() override {
    int index = 0;
    return xioctl(fd_, VIDIOC_G_INPUT, &index) == 0 ? index : 0;
  }
  bool set_input(int index) override {
    if (xioctl(fd_, VIDIOC_S_INPUT, &index) != 0) return false;
    read_format();
    return true;
  }

  bool has_tuner() override {
    v4l2_tuner tuner{};
    return xioctl(fd_, VIDIOC_G_TUNER, &tuner) == 0;
  }
  CaptureControl tuner_frequency() override {
    v4l2_tuner tuner{};
    v4l2_frequency frequency{};
    xioctl(fd_, VIDIOC_G_TUNER, &tuner);
    xioctl(fd_, VIDIOC_G_FREQUENCY, &frequency);
    const int high = int(std::min<unsigned>(tuner.rangehigh, 0x7FFFFFFF));
    return {0, "Frequency", int(std::min<unsigned>(tuner.rangelow, unsigned(high))), high, 1,
            int(std::min<unsigned>(frequency.frequency, unsigned(high)))};
  }
  bool set_tuner_frequency(int value) override {
    v4l2_frequency frequency{};
    frequency.type = V4L2_TUNER_ANALOG_TV;
    frequency.frequency = unsigned(value);
    return xioctl(fd_, VIDIOC_S_FREQUENCY, &frequency) == 0;
  }

  bool start() override {
    read_format();
    if (width_ <= 0 || height_ <= 0) return false;
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
      reading_ = true;  // no streaming I/O: read() frames instead
      return true;
    }
    for (unsigned i = 0; i < request.count; i++) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0) return fail_start();
      void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
      if (start == MAP_FAILED) return fail_start();
      buffers_.push_back({start, buffer.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buffer) != 0) return fail_start();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return fail_start();
    streaming_ = true;
    return true;
  }

  void stop() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    release_buffers();
    reading_ = false;
  }

  int next_frame(std::vector<unsigned char>* rgb, int timeout_ms) override {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    const size_t row = size_t(width_) * 3;
    const size_t stride = bytes_per_line_ >= row ? bytes_per_line_ : row;
    rgb->resize(row * size_t(height_));
    if (reading_) {
      std::vector<unsigned char> raw(stride * size_t(height_));
      const ssize_t got = v4l2_read(fd_, raw.data(), raw.size());
      if (got < 0) return errno == EAGAIN ? 0 : -1;
      if (size_t(got) < raw.size()) return 0;
      copy_rows(raw.data(), stride, rgb);
      return 1;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buffer) != 0) return errno == EAGAIN ? 0 : -1;
    int result = 0;
    if (buffer.index < buffers_.size() && buffer.bytesused >= stride * size_t(height_ - 1) + row) {
      copy_rows(static_cast<const unsigned char*>(buffers_[buffer.index].start), stride, rgb);
      result = 1;
    }
    if (xioctl(fd_, VIDIOC_QBUF, &buffer) != 0) return -1;
    return result;
  }

 private:
  struct Mapped {
    void* start;
    size_t length;
  };

  void read_format() {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_G_FMT, &fmt) != 0) {
      width_ = height_ = 0;
      return;
    }
    // Frames are always asked for as RGB24 so that libv4l2 converts them.
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
      fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
      xioctl(fd_, VIDIOC_S_FMT, &fmt);
    }
    width_ = int(fmt.fmt.pix.width);
    height_ = int(fmt.fmt.pix.height);
    bytes_per_line_ = fmt.fmt.pix.bytesperline;
  }

  void copy_rows(const unsigned char* src, size_t stride, std::vector<unsigned char>* rgb) const {
    const size_t row = size_t(width_) * 3;
    for (int y = 0; y < height_; y++) std::memcpy(rgb->data() + size_t(y) * row, src + size_t(y) * stride, row);
  }

  bool fail_start() {
    release_buffers();
    return false;
  }

  void release_buffers() {
    for (const Mapped& m : buffers_) v4l2_munmap(m.start, m.length);
    if (!buffers_.empty()) {
      v4l2_requestbuffers request{};
      request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      request.memory = V4L2_MEMORY_MMAP;
      xioctl(fd_, VIDIOC_REQBUFS, &request);
    }
    buffers_.clear();
  }

  int fd_;
  int width_ = 0;
  int height_ = 0;
  size_t bytes_per_line_ = 0;
  bool streaming_ = false;
  bool reading_ = false;
  std::vector<Mapped> buffers_;
};

class V4l2Provider : public CaptureProvider {
 public:
  V4l2Provider() {
    for (const std::string& path : video_nodes()) {
      const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
      if (fd < 0) continue;
      std::string name;
      if (is_capture_node(fd, &name)) {
        paths_.push_back(path);
        names_.push_back(name);
      }
      v4l2_close(fd);
    }
  }

  std::vector<std::string> device_names() override { return names_; }

  std::unique_ptr<CaptureDevice> open(int index) override {
    if (index < 0 || size_t(index) >= paths_.size()) return nullptr;
    const int fd = v4l2_open(paths_[size_t(index)].c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return nullptr;
    if (!is_capture_node(fd, nullptr)) {
      v4l2_close(fd);
      return nullptr;
    }
    return std::make_unique<V4l2Device>(fd);
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<CaptureProvider> make_v4l2_provider() { return std::make_unique<V4l2Provider>(); }
