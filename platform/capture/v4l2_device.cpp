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
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/capture/device_name.h"
#include "platform/capture/retry_interrupted.h"
#include "platform/capture/v4l2_lists.h"

namespace {

int xioctl(int fd, unsigned long request, void* arg) {
  return retry_interrupted([&] { return v4l2_ioctl(fd, request, arg); });
}

// The driver's own format, past libv4l2, which answers G_FMT with what it negotiated before.
bool driver_format(int fd, v4l2_format* fmt) {
  *fmt = {};
  fmt->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return plain_ioctl(fd, VIDIOC_G_FMT, fmt) == 0;
}

std::string fourcc_text(unsigned fourcc) {
  std::string text;
  for (int i = 0; i < 4; i++) {
    const char c = char((fourcc >> (8 * i)) & 0xFF);
    if (c != ' ' && c != 0) text += c;
  }
  return text;
}

// The node's own capabilities (a device with several nodes reports all of them as well).
unsigned node_capabilities(int fd, std::string* name) {
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return 0;
  if (name) *name = device_name(cap.card, sizeof cap.card);
  return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

bool is_capture_node(int fd, std::string* name) { return node_capabilities(fd, name) & V4L2_CAP_VIDEO_CAPTURE; }

// The common sizes that a stepwise or continuous range of frame sizes can give exactly.
std::vector<std::pair<int, int>> sizes_in_range(const v4l2_frmsize_stepwise& range) {
  static const int common[][2] = {{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1280, 720}};
  auto reachable = [](unsigned value, unsigned minimum, unsigned maximum, unsigned step) {
    return value >= minimum && value <= maximum && (step <= 1 || (value - minimum) % step == 0);
  };
  std::vector<std::pair<int, int>> sizes;
  for (const auto& c : common)
    if (reachable(unsigned(c[0]), range.min_width, range.max_width, range.step_width) &&
        reachable(unsigned(c[1]), range.min_height, range.max_height, range.step_height))
      sizes.emplace_back(c[0], c[1]);
  return sizes;
}

// Errors after which a stream cannot go on: the device is gone.
bool means_unplugged(int error) { return error == ENODEV; }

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
  V4l2Device(std::string path, int fd, unsigned capabilities)
      : path_(std::move(path)), fd_(fd), capabilities_(capabilities) {
    usable_ = read_format();
  }
  // False when the device cannot deliver RGB24 frames (libv4l2 cannot convert its format).
  bool usable() const { return usable_; }
  ~V4l2Device() override {
    stop();
    if (fd_ >= 0) v4l2_close(fd_);
  }

  bool frame_size(int* width, int* height) override {
    if (width_ <= 0 || height_ <= 0) return false;
    *width = width_;
    *height = height_;
    return true;
  }

  // Each frame size once, named by the first format that has it: frames always come as
  // RGB24 of the chosen size, whichever camera format libv4l2 converts from.
  std::vector<CaptureFormat> formats() override {
    std::vector<CaptureFormat> list = sizes_of_formats(false);
    // A camera that needs software processing (a sensor mounted upside down, say) lists only
    // libv4l2's emulated formats, whose sizes are the camera's own.
    if (list.empty()) list = sizes_of_formats(true);
    return list;
  }

  bool set_format(const CaptureFormat& format) override {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = unsigned(format.width);
    fmt.fmt.pix.height = unsigned(format.height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    const bool ok = set_rgb24(&fmt) == 0;
    read_format();
    return ok && rgb24_ && width_ == format.width && height_ == format.height;
  }

  std::vector<CaptureControl> controls() override {
    std::vector<CaptureControl> list;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // Settings past the bound are left out; a walk whose ids do not increase would repeat
    // itself for ever.
    unsigned previous = 0;
    for (unsigned walked = 0; walked < kMaxListed && xioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0; walked++) {
      if (query.id <= previous) break;
      previous = query.id;
      const bool usable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                          (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                           query.type == V4L2_CTRL_TYPE_MENU);
      if (usable) {
        v4l2_control value{query.id, 0};
        xioctl(fd_, VIDIOC_G_CTRL, &value);
        CaptureControl control{query.id, device_name(query.name, sizeof query.name), query.minimum, query.maximum,
                               query.step > 0 ? query.step : 1, value.value};
        control.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
        if (query.type == V4L2_CTRL_TYPE_MENU) control.menu = menu_items(query);
        if (query.type != V4L2_CTRL_TYPE_MENU || !control.menu.empty()) list.push_back(control);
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
    const bool ends = list_ends([&](unsigned index) {
      v4l2_input input{};
      input.index = index;
      if (xioctl(fd_, VIDIOC_ENUMINPUT, &input) != 0) return false;
      list.push_back(device_name(input.name, sizeof input.name));
      return true;
    });
    return ends ? list : std::vector<std::string>{};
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
    if (!read_format() || !rgb24_ || width_ <= 0 || height_ <= 0) return false;
    v4l2_format driver{};
    if (!driver_format(fd_, &driver)) return false;
    driver_width_ = driver.fmt.pix.width;
    driver_height_ = driver.fmt.pix.height;
    v4l2_event_subscription changes{};
    changes.type = V4L2_EVENT_SOURCE_CHANGE;
    subscribed_ = xioctl(fd_, VIDIOC_SUBSCRIBE_EVENT, &changes) == 0;
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) != 0) {
      // Only a device without streaming I/O is read instead; busy, unplugged or out of
      // memory is a failed start.
      if ((errno != EINVAL && errno != ENOTTY) || !(capabilities_ & V4L2_CAP_READWRITE)) return false;
      return start_reading();
    }
    if (request.count == 0) return false;
    for (unsigned i = 0; i < request.count; i++) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0) return fail_start();
      void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
      if (start == MAP_FAILED) return fail_start();
      buffers_.push_back({start, buffer.length, false});
      if (xioctl(fd_, VIDIOC_QBUF, &buffer) != 0) return fail_start();
      buffers_.back().queued = true;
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
    if (subscribed_) {
      v4l2_event_subscription changes{};
      changes.type = V4L2_EVENT_SOURCE_CHANGE;
      xioctl(fd_, VIDIOC_UNSUBSCRIBE_EVENT, &changes);
      subscribed_ = false;
    }
  }

  // Only an unplugged device, or a new size the stream cannot be restarted in, ends the
  // stream: any other error (EIO among them, which libv4l2 gives for a few undecodable frames)
  // costs that frame only.
  int next_frame(std::vector<unsigned char>* rgb, int timeout_ms) override {
    pollfd p{fd_, short(POLLIN | (subscribed_ ? POLLPRI : 0)), 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
    if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    if ((p.revents & POLLPRI) && source_changed_size()) return restart();
    if (!(p.revents & POLLIN)) return 0;
    const size_t row = size_t(width_) * 3;
    const size_t stride = bytes_per_line_ >= row ? bytes_per_line_ : row;
    rgb->resize(row * size_t(height_));
    if (reading_) {
      std::vector<unsigned char> raw(stride * size_t(height_));
      ssize_t got;
      do got = v4l2_read(fd_, raw.data(), raw.size());
      while (got < 0 && errno == EINTR);
      if (got < 0 && means_unplugged(errno)) return -1;
      const bool whole = got >= 0 && size_t(got) == raw.size();
      if ((!whole || !subscribed_) && driver_size_changed()) return restart();
      if (!whole) return 0;
      copy_rows(raw.data(), stride, rgb);
      return 1;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buffer) != 0) {
      if (means_unplugged(errno)) return -1;
      return driver_size_changed() ? restart() : 0;
    }
    // The buffer the driver really filled is then unknown and would never be queued again:
    // only a new stream gets every buffer back.
    if (buffer.index >= buffers_.size() || !buffers_[buffer.index].queued) return restart();
    buffers_[buffer.index].queued = false;
    // A frame of another length than the negotiated image may be of another size. Without the
    // driver's event only its format tells: a larger frame is cut to the buffer's length, and
    // through libv4l2's conversion the length is libv4l2's own.
    if ((!subscribed_ || buffer.bytesused != image_bytes_) && driver_size_changed()) return restart();
    int result = 0;
    // A frame the driver flags as broken, or one cut short, is dropped.
    if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused >= stride * size_t(height_ - 1) + row) {
      copy_rows(static_cast<const unsigned char*>(buffers_[buffer.index].start), stride, rgb);
      result = 1;
    }
    if (xioctl(fd_, VIDIOC_QBUF, &buffer) == 0)
      buffers_[buffer.index].queued = true;
    else if (means_unplugged(errno))
      return -1;
    return result;
  }

  // The cheapest call every device answers, busy or not; only a gone one refuses it.
  bool alive() override {
    if (fd_ < 0) return false;  // a restart could not open it again
    v4l2_capability cap{};
    return xioctl(fd_, VIDIOC_QUERYCAP, &cap) == 0 || !means_unplugged(errno);
  }

 private:
  struct Mapped {
    void* start;
    size_t length;
    bool queued;  // given to the driver and not dequeued since
  };

  // One pending event; true when it says the source's frame size changed.
  bool source_changed_size() {
    v4l2_event event{};
    if (xioctl(fd_, VIDIOC_DQEVENT, &event) != 0) return false;
    return event.type == V4L2_EVENT_SOURCE_CHANGE && (event.u.src_change.changes & V4L2_EVENT_SRC_CH_RESOLUTION);
  }

  bool driver_size_changed() {
    v4l2_format fmt{};
    return driver_format(fd_, &fmt) && (fmt.fmt.pix.width != driver_width_ || fmt.fmt.pix.height != driver_height_);
  }

  // Streams again at the size the driver gives now: 0 (no frame yet), or -1 when the device
  // cannot stream RGB24 at that size.
  int restart() {
    stop();
    // Opened afresh: libv4l2 learns the sizes a device offers only when it is opened.
    v4l2_close(fd_);
    fd_ = v4l2_lists_end(path_.c_str()) ? v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK) : -1;
    if (fd_ < 0) return -1;
    v4l2_format fmt{};
    if (!driver_format(fd_, &fmt)) return -1;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (set_rgb24(&fmt) != 0 || !start()) return -1;
    return 0;
  }

  // Reads the present format and asks for RGB24 at its size. False (and no frame size) when
  // the device cannot give RGB24 at all. A device that another program holds refuses the
  // change with EBUSY: it keeps its size but cannot start until it is free (rgb24_ false).
  bool read_format() {
    rgb24_ = false;
    width_ = height_ = 0;
    bytes_per_line_ = 0;
    image_bytes_ = 0;
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_G_FMT, &fmt) != 0) return false;
    // Frames are always asked for as RGB24 so that libv4l2 converts them.
    rgb24_ = fmt.fmt.pix.pixelformat == V4L2_PIX_FMT_RGB24;
    if (!rgb24_) {
      v4l2_format wanted = fmt;
      const int error = set_rgb24(&wanted);
      rgb24_ = error == 0;
      if (rgb24_)
        fmt = wanted;
      else if (error != EBUSY)
        return false;
    }
    width_ = int(fmt.fmt.pix.width);
    height_ = int(fmt.fmt.pix.height);
    if (rgb24_) {
      bytes_per_line_ = fmt.fmt.pix.bytesperline;
      image_bytes_ = fmt.fmt.pix.sizeimage;
    }
    return true;
  }

  // VIDIOC_S_FMT for RGB24: 0 when the device (through libv4l2) really gives RGB24, else
  // the call's error number, or EINVAL when the device answers with another format.
  int set_rgb24(v4l2_format* fmt) {
    fmt->fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    if (xioctl(fd_, VIDIOC_S_FMT, fmt) != 0) return errno;
    return fmt->fmt.pix.pixelformat == V4L2_PIX_FMT_RGB24 ? 0 : EINVAL;
  }

  std::vector<CaptureFormat> sizes_of_formats(bool emulated) {
    std::vector<CaptureFormat> list;
    auto add = [&list](unsigned fourcc, int width, int height) {
      for (const CaptureFormat& f : list)
        if (f.width == width && f.height == height) return;
      list.push_back({fourcc_text(fourcc), fourcc, width, height});
    };
    std::vector<unsigned> fourccs;
    const bool formats_end = list_ends([&](unsigned index) {
      v4l2_fmtdesc desc{};
      desc.index = index;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (xioctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) return false;
      if (((desc.flags & V4L2_FMT_FLAG_EMULATED) != 0) == emulated) fourccs.push_back(desc.pixelformat);
      return true;
    });
    if (!formats_end) return {};
    for (const unsigned fourcc : fourccs) {
      const bool sizes_end = list_ends([&](unsigned index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = fourcc;
        if (xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) return false;
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
          for (const auto& s : sizes_in_range(size.stepwise)) add(fourcc, s.first, s.second);
          return false;
        }
        add(fourcc, int(size.discrete.width), int(size.discrete.height));
        return true;
      });
      if (!sizes_end) return {};
    }
    return list;
  }

  // The menu's entries that the driver has; drivers may leave out values inside the range.
  std::vector<std::pair<int, std::string>> menu_items(const v4l2_queryctrl& query) {
    std::vector<std::pair<int, std::string>> items;
    // Counted in 64 bits before the walk: a driver may report a range of billions (then the
    // setting is left out, as a menu without entries).
    const int64_t count = int64_t(query.maximum) - query.minimum + 1;
    if (count <= 0 || count > kMaxListed) return items;
    for (int64_t value = query.minimum; value <= query.maximum; value++) {
      v4l2_querymenu item{};
      item.id = query.id;
      item.index = unsigned(value);
      if (xioctl(fd_, VIDIOC_QUERYMENU, &item) == 0)
        items.emplace_back(int(value), device_name(item.name, sizeof item.name));
    }
    return items;
  }

  // A device without streaming I/O: its first poll starts capture; a device that another
  // program holds, or that is gone, answers it with an error.
  bool start_reading() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    reading_ = true;
    return true;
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

  std::string path_;
  int fd_;  // -1 after a restart that could not open the device again
  unsigned capabilities_;
  bool usable_ = false;
  bool rgb24_ = false;  // frames come as RGB24
  int width_ = 0;
  int height_ = 0;
  size_t bytes_per_line_ = 0;
  size_t image_bytes_ = 0;     // of one RGB24 frame, as negotiated
  unsigned driver_width_ = 0;  // the driver's own frame size when streaming started
  unsigned driver_height_ = 0;
  bool subscribed_ = false;    // to the driver's V4L2_EVENT_SOURCE_CHANGE
  bool streaming_ = false;
  bool reading_ = false;
  std::vector<Mapped> buffers_;
};

class V4l2Provider : public CaptureProvider {
 public:
  V4l2Provider() {
    for (const std::string& path : video_nodes()) {
      if (!v4l2_lists_end(path.c_str())) continue;  // libv4l2 would never finish opening it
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
    if (!v4l2_lists_end(paths_[size_t(index)].c_str())) return nullptr;
    const int fd = v4l2_open(paths_[size_t(index)].c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return nullptr;
    const unsigned capabilities = node_capabilities(fd, nullptr);
    if (!(capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
      v4l2_close(fd);
      return nullptr;
    }
    auto device = std::make_unique<V4l2Device>(paths_[size_t(index)], fd, capabilities);
    if (!device->usable()) return nullptr;
    return device;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<CaptureProvider> make_v4l2_provider() { return std::make_unique<V4l2Provider>(); }
