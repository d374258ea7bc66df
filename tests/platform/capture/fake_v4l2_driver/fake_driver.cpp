/*
 * Plays a V4L2 camera inside the process, for some models with a metadata node beside it: open,
 * ioctl, read, mmap, poll and close are answered from one shared State. A detached thread, started
 * by the first STREAMON, read or poll for input, makes a frame about every 33 ms for a node that
 * is capturing and wakes whoever waits. A buffer goes from QBUF into the node's queue, is filled
 * by the thread, moves to done and leaves through DQBUF. State::lock guards all of this, and calls
 * that block release it while they wait. The descriptors handed out are real memfds, so their
 * numbers and flags come from the kernel.
 */
#include "tests/platform/capture/fake_v4l2_driver/fake_driver.h"

#include <fcntl.h>
#include <linux/version.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "tests/platform/capture/fake_v4l2_driver/fake_controls.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_misreports.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_models.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_picture.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_real.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_v4l2.h"

namespace {

constexpr auto kFramePeriod = std::chrono::microseconds(33333);
constexpr unsigned kMinBuffers = 2;
constexpr unsigned kMaxBuffers = 32;

// A buffer is queued, done, or with the caller when both flags are false; QBUF accepts it only in
// that last state.
struct Buffer {
  // Position in the memfd, and also the offset that the caller hands to mmap to choose this
  // buffer.
  size_t offset = 0;
  bool queued = false;
  bool done = false;
  int maps = 0;
  uint32_t bytesused = 0;
  uint32_t flags = 0;
  uint32_t sequence = 0;
  timeval stamp{};
};

// Streaming and read() exclude each other: while owner is set no file becomes reader, and while
// reader is set no buffers can be requested.
struct Node {
  int number = 0;
  bool metadata = false;
  uint32_t fourcc = 0;
  int width = 0;
  int height = 0;
  bool other_program = false;  // another process owns the queue and streams
  int owner = -1;              // the file that holds the buffers
  unsigned generation = 0;     // of the buffer set, so that a late munmap finds its own
  std::vector<Buffer> buffers;
  size_t buffer_size = 0;
  int memory = -1;  // memfd behind the buffers
  // The driver's own mapping of all the buffers. Callers map the same memfd pages, so a frame
  // written here shows up in theirs.
  unsigned char* view = nullptr;
  std::deque<unsigned> queue, done;
  bool streaming = false;
  int reader = -1;  // the file whose read() started capture
  bool frame_ready = false;
  std::vector<unsigned char> read_frame;
  bool gone = false;
  // Counts frames delivered, while sequence also counts the dropped ones. The faults that strike
  // after some number of frames go by this one.
  int frames = 0;
  uint32_t sequence = 0;
  FakeControlValues values;
  bool resized = false;       // the source changed size: the driver offers only that size now
  int event_subscriber = -1;  // the file subscribed to V4L2_EVENT_SOURCE_CHANGE
  bool event_pending = false;
  int dequeues = 0;
};

// The bare pointer stays valid because a replaced node is kept in State::unplugged, and nodes are
// made anew only when no file or mapping is left.
struct File {
  Node* node;
};

struct Mapping {
  size_t length;
  Node* node;
  unsigned generation;
  unsigned index;
};

struct State {
  std::mutex lock;
  std::condition_variable changed;
  bool configured = false;
  std::string chosen;  // the environment the nodes were made from
  FakeModel model;
  FakeFaults faults;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Node>> unplugged;  // nodes replaced by a replug: their files stay dead
  bool replugged = false;
  std::map<int, File> files;
  std::map<void*, Mapping> mappings;
  FakeV4l2Counters counters{};
  bool driver_started = false;
  int polls = 0;
  int reads = 0;
  bool eio_given = false;
  std::map<std::tuple<uint32_t, int, int, bool>, std::vector<unsigned char>> pictures;
};

// Never destroyed: the driver thread and late calls from other libraries' destructors may
// still use it while the process ends.
State& state() {
  static State* s = new State;
  return *s;
}
// These repeat the sizes of files and mappings so that fake_any_file_open and fake_any_mapping can
// answer without the lock. They have to change together with the maps.
std::atomic<int> g_open_files{0};
std::atomic<int> g_live_mappings{0};

// 0 stands for a format without fixed lines, and image_size relies on that. Padding applies to
// RGB24 only.
int bytes_per_line(const FakeModel& m, uint32_t fourcc, int width) {
  if (fourcc == V4L2_PIX_FMT_YUYV) return width * 2;
  if (fourcc == V4L2_PIX_FMT_RGB24) return width * 3 + m.line_padding;
  return 0;
}

size_t image_size(const FakeModel& m, uint32_t fourcc, int width, int height) {
  const int line = bytes_per_line(m, fourcc, width);
  // Without a line length, two bytes per pixel are reserved: 640x480 gives 614400 bytes. A real
  // frame may be shorter, and bytesused tells its length.
  return line ? size_t(line) * size_t(height) : size_t(width) * size_t(height) * 2;
}

const FakeFormat* find_format(const FakeModel& m, uint32_t fourcc) {
  for (const FakeFormat& f : m.formats)
    if (f.fourcc == fourcc) return &f;
  return nullptr;
}

// The size the driver picks for a request: the one whose area differs least.
void nearest_size(const FakeFormat& f, int* width, int* height) {
  if (f.stepwise) {
    const v4l2_frmsize_stepwise& r = f.range;
    *width = fake_round_to_step(*width, int(r.min_width), int(r.max_width), int(r.step_width));
    *height = fake_round_to_step(*height, int(r.min_height), int(r.max_height), int(r.step_height));
    return;
  }
  // The distance is the area that the two sizes do not share when laid corner on corner. A request
  // for 800x600 is 172800 away from 640x480 and 441600 away from 1280x720, so 640x480 wins. On a
  // tie the size listed first stays.
  long best = -1;
  std::pair<int, int> chosen = f.sizes[0];
  for (const auto& s : f.sizes) {
    const long overlap = long(std::min(s.first, *width)) * std::min(s.second, *height);
    const long distance = long(s.first) * s.second + long(*width) * *height - 2 * overlap;
    if (best < 0 || distance < best) {
      best = distance;
      chosen = s;
    }
  }
  *width = chosen.first;
  *height = chosen.second;
}

// A size is offered exactly when the driver would pick it unchanged.
bool size_offered(const FakeFormat& f, int width, int height) {
  int w = width, h = height;
  nearest_size(f, &w, &h);
  return w == width && h == height;
}

// Like the kernel, clears the whole format union, not only its pix part.
void fill_format(const State& s, const Node& n, v4l2_format* f) {
  std::memset(&f->fmt, 0, sizeof f->fmt);
  v4l2_pix_format* pix = &f->fmt.pix;
  pix->width = unsigned(n.width);
  pix->height = unsigned(n.height);
  pix->pixelformat = n.fourcc;
  pix->field = V4L2_FIELD_NONE;
  pix->bytesperline = unsigned(bytes_per_line(s.model, n.fourcc, n.width));
  pix->sizeimage = unsigned(image_size(s.model, n.fourcc, n.width, n.height));
  pix->colorspace = V4L2_COLORSPACE_SRGB;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The camera node as it comes up when plugged in.
std::unique_ptr<Node> new_camera_node(const State& s) {
  // Needs the model to have at least one format, and the first format at least one entry in sizes.
  auto camera = std::make_unique<Node>();
  camera->fourcc = s.model.formats[0].fourcc;
  camera->width = s.model.formats[0].sizes[0].first;
  camera->height = s.model.formats[0].sizes[0].second;
  camera->other_program = s.faults.busy;
  camera->values = fake_control_defaults(s.model.many_controls);
  return camera;
}

void configure_from_environment(State& s) {
  // Model and faults come first, because new_camera_node reads both. The counters and the driver
  // thread carry on across a new configuration.
  s.model = fake_model_named(environment("FAKE_V4L2_MODEL"));
  s.faults = fake_faults_listed(environment("FAKE_V4L2_FAULTS"));
  s.nodes.clear();
  s.unplugged.clear();
  s.replugged = false;
  s.nodes.push_back(new_camera_node(s));
  if (s.model.metadata_node) {
    auto metadata = std::make_unique<Node>();
    metadata->number = 1;
    metadata->metadata = true;
    s.nodes.push_back(std::move(metadata));
  }
  s.eio_given = false;
  s.configured = true;
}

// A new choice of camera takes effect once nothing uses the old one; an unplugged camera
// stays unplugged until then.
void configure_if_idle(State& s) {
  const std::string chosen = environment("FAKE_V4L2_MODEL") + "/" + environment("FAKE_V4L2_FAULTS");
  // Changing nodes under an open file or a live mapping would leave their pointers dangling, so a
  // new choice waits for the last close and munmap.
  if (s.configured && (chosen == s.chosen || !s.files.empty() || !s.mappings.empty())) return;
  configure_from_environment(s);
  s.chosen = chosen;
}

// The whole rest of the path has to be a number. A node that is unplugged is still found here;
// fake_open looks at gone itself.
Node* node_at(State& s, const char* path) {
  if (std::strncmp(path, "/dev/video", 10) != 0) return nullptr;
  char* end = nullptr;
  const long number = std::strtol(path + 10, &end, 10);
  if (end == path + 10 || *end) return nullptr;
  for (auto& n : s.nodes)
    if (n->number == number) return n.get();
  return nullptr;
}

// Mappings made by callers outlive this: they hold the memfd's pages by themselves, even after the
// driver's view and descriptor are closed.
void release_buffers(State& s, Node& n) {
  s.counters.buffers_released += int(n.buffers.size());
  // The length comes from the buffer count, so this has to run before buffers is cleared.
  if (n.view) FAKE_REAL(munmap)(n.view, n.buffers.size() * n.buffer_size);
  if (n.memory >= 0) FAKE_REAL(close)(n.memory);
  n.view = nullptr;
  n.memory = -1;
  n.buffers.clear();
  n.queue.clear();
  n.done.clear();
  n.streaming = false;
  n.owner = -1;
}

// Each picture is drawn once and then reused. The reference stays good while others are added,
// since a std::map does not move its elements.
const std::vector<unsigned char>& picture(State& s, const Node& n, bool damaged) {
  auto key = std::make_tuple(n.fourcc, n.width, n.height, damaged);
  auto found = s.pictures.find(key);
  if (found == s.pictures.end())
    found = s.pictures
                .emplace(key, fake_picture_frame(n.fourcc, n.width, n.height,
                                                 bytes_per_line(s.model, n.fourcc, n.width), s.model.upside_down,
                                                 damaged))
                .first;
  return found->second;
}

timeval now_stamp() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return {t.tv_sec, t.tv_nsec / 1000};
}

// Called by the driver thread with the lock held, for a node that is streaming or being read.
void capture_frame(State& s, Node& n) {
  // Counted even if the frame is dropped below, so the caller can see a loss as a gap in the
  // sequence numbers.
  n.sequence++;
  const bool odd = (n.frames + 1) % 2 == 0;  // every second frame carries the fault
  if (n.streaming) {
    // Leaving here also skips frames, so a dropped frame brings neither the resize nor the
    // unplugging any closer.
    if (n.queue.empty()) return;  // no buffer queued: the frame is dropped
    Buffer& b = n.buffers[n.queue.front()];
    n.queue.pop_front();
    const bool damaged = s.faults.error_frames && odd;
    const std::vector<unsigned char>& p = picture(s, n, damaged);
    // After a resize the new picture can be larger than the buffers, which keep the size they were
    // allocated with; it is cut to fit.
    size_t used = std::min(p.size(), n.buffer_size);
    if (s.faults.short_frames && odd) used /= 2;
    // Clears what an earlier frame left, so that nothing old shows behind a short one.
    std::memset(n.view + b.offset, 0, n.buffer_size);
    std::memcpy(n.view + b.offset, p.data(), used);
    b.bytesused = uint32_t(used);
    b.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (damaged ? V4L2_BUF_FLAG_ERROR : 0);
    b.sequence = n.sequence;
    b.stamp = now_stamp();
    b.queued = false;
    b.done = true;
    n.done.push_back(unsigned(&b - n.buffers.data()));
  } else {
    // There is room for one frame only: a newer one replaces a frame that nobody has read yet.
    n.read_frame = picture(s, n, false);
    if (s.faults.short_frames && odd) n.read_frame.resize(n.read_frame.size() / 2);
    n.frame_ready = true;
  }
  n.frames++;
  s.counters.frames++;
  // With resize_after = 3 the third frame still has the old size and the fourth has the new one.
  // It happens once per node, and the event is raised only if a file had subscribed by then.
  if (!n.resized && s.faults.resize_after >= 0 && n.frames >= s.faults.resize_after) {
    n.resized = true;
    n.width = s.faults.resize_width;
    n.height = s.faults.resize_height;
    n.event_pending = n.event_subscriber >= 0;
  }
  // A waiting caller then gets ENODEV, even if this last frame is already in done, because dequeue
  // looks at gone first.
  if (s.faults.unplug_after >= 0 && !s.replugged && n.frames >= s.faults.unplug_after) n.gone = true;
}

// The camera plugged back in at once: a new node behind the same /dev/videoN, power-on
// state, that is not pulled out again. Files of the old one keep failing.
void plug_back_in(State& s, std::unique_ptr<Node>& node) {
  auto fresh = new_camera_node(s);
  fresh->number = node->number;
  // Moved aside rather than destroyed, since open files and mappings still point to it.
  s.unplugged.push_back(std::move(node));
  node = std::move(fresh);
  s.replugged = true;
}

// Sleeps without the lock and takes it only to make the frames of one tick.
void drive() {
  State& s = state();
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    next += kFramePeriod;
    const auto now = std::chrono::steady_clock::now();
    if (now > next + 3 * kFramePeriod) next = now;  // a loaded machine: no burst of frames
    std::this_thread::sleep_until(next);
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto& n : s.nodes) {
      if (!n->gone && (n->streaming || n->reader >= 0)) capture_frame(s, *n);
      // A node that went away in this very tick is replaced at once. The swap happens inside the
      // vector's element, so the loop over nodes stays valid.
      if (n->gone && s.faults.replug) plug_back_in(s, n);
    }
    // Wakes everyone on each tick, with or without a new frame; the waiters check their own
    // conditions again.
    s.changed.notify_all();
  }
}

// Call with the lock held: the flag is what keeps this to one thread, which then runs until the
// process ends.
void start_driver(State& s) {
  if (s.driver_started) return;
  s.driver_started = true;
  std::thread(drive).detach();
}

// Asks the kernel each time, so a change the caller makes with fcntl after opening counts too.
bool nonblocking(int fd) { return (FAKE_REAL(fcntl)(fd, F_GETFL) & O_NONBLOCK) != 0; }

// ---- the ioctls --------------------------------------------------------------------------

int query_capabilities(const State& s, const Node& n, v4l2_capability* cap) {
  *cap = {};
  std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "%s", s.model.driver.c_str());
  std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", s.model.card.c_str());
  std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "usb-0000:00:14.0-1");
  cap->version = KERNEL_VERSION(6, 1, 0);
  unsigned video = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_EXT_PIX_FORMAT;
  if (s.model.streaming) video |= V4L2_CAP_STREAMING;
  if (s.model.readwrite) video |= V4L2_CAP_READWRITE;
  const unsigned meta = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
  // device_caps describes this node alone, while capabilities covers the whole device and so
  // includes the metadata node's when there is one.
  cap->device_caps = n.metadata ? meta : video;
  cap->capabilities = video | (s.model.metadata_node ? meta : 0) | V4L2_CAP_DEVICE_CAPS;
  fake_misreport_card(s.faults, cap);
  return 0;
}

// Serves both TRY_FMT and S_FMT, so both pick the same size. Only apply changes the node.
int try_format(State& s, Node& n, v4l2_format* f, bool apply) {
  if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fake_fail(EINVAL);
  const FakeFormat* format = find_format(s.model, f->fmt.pix.pixelformat);
  // An unknown pixel format is no error: the first format takes its place, and the caller has to
  // read back what it got.
  if (!format) format = &s.model.formats[0];
  int width = int(f->fmt.pix.width), height = int(f->fmt.pix.height);
  if (n.resized) {  // a capture card gives the size of the signal it receives
    width = n.width;
    height = n.height;
  } else {
    nearest_size(*format, &width, &height);
  }
  if (apply) {
    // The format fixes the buffer size, so it cannot change while buffers exist or a file is
    // reading.
    if (n.other_program || !n.buffers.empty() || n.reader >= 0) return fake_fail(EBUSY);
    n.fourcc = format->fourcc;
    n.width = width;
    n.height = height;
    fill_format(s, n, f);
    return 0;
  }
  // The answer is filled from a changed copy, which leaves the node itself as it was.
  Node tried = n;
  tried.fourcc = format->fourcc;
  tried.width = width;
  tried.height = height;
  fill_format(s, tried, f);
  return 0;
}

int enum_framesizes(const State& s, v4l2_frmsizeenum* e) {
  const FakeFormat* f = find_format(s.model, e->pixel_format);
  if (!f) return fake_fail(EINVAL);
  if (f->stepwise) {
    // A range is a single entry, so the listing ends after index 0.
    if (e->index != 0) return fake_fail(EINVAL);
    e->type = V4L2_FRMSIZE_TYPE_STEPWISE;
    e->stepwise = f->range;
    return 0;
  }
  // A negative result means that the index is past the end of the list.
  const int listed = fake_listed_index(s.faults.endless_sizes, e->index, f->sizes.size());
  if (listed < 0) return fake_fail(EINVAL);
  e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
  e->discrete.width = unsigned(f->sizes[size_t(listed)].first);
  e->discrete.height = unsigned(f->sizes[size_t(listed)].second);
  return 0;
}

// A source that changed size offers that size only.
int enum_resized_framesizes(const Node& n, v4l2_frmsizeenum* e) {
  if (e->index != 0) return fake_fail(EINVAL);
  e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
  e->discrete.width = unsigned(n.width);
  e->discrete.height = unsigned(n.height);
  return 0;
}

int enum_frameintervals(const State& s, v4l2_frmivalenum* e) {
  const FakeFormat* f = find_format(s.model, e->pixel_format);
  // The size has to be one that is offered exactly, without rounding. Each size has the single
  // interval of 1/30 s, which is the pace of kFramePeriod.
  if (!f || e->index != 0 || !size_offered(*f, int(e->width), int(e->height))) return fake_fail(EINVAL);
  e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
  e->discrete = {1, 30};
  return 0;
}

// Replaces the whole buffer set. The refusals come first, so a refused request leaves the old set
// untouched.
int request_buffers(State& s, Node& n, int fd, v4l2_requestbuffers* r) {
  if (!s.model.streaming) return fake_fail(ENOTTY);
  if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return fake_fail(EINVAL);
  if (n.other_program || (n.owner >= 0 && n.owner != fd) || n.reader >= 0) return fake_fail(EBUSY);
  if (n.streaming) return fake_fail(EBUSY);
  // A buffer that someone still has mapped blocks the replacement; the caller has to munmap them
  // all first.
  for (const Buffer& b : n.buffers)
    if (b.maps > 0) return fake_fail(EBUSY);
  release_buffers(s, n);
  r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
  // A count of 0 only frees the buffers, and release_buffers has already given up the ownership,
  // so another file may now request its own.
  if (r->count == 0) return 0;
  // A request for 1 gives 2 and one for 100 gives 32; the count is written back for the caller to
  // read.
  const unsigned count = std::clamp(r->count, kMinBuffers, kMaxBuffers);
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages because each buffer's offset is passed to mmap, which needs page
  // alignment. With 4096-byte pages, 320x240 YUYV needs 153600 bytes and gets 38 pages, 155648
  // bytes.
  n.buffer_size = (image_size(s.model, n.fourcc, n.width, n.height) + page - 1) / page * page;
  n.memory = memfd_create("fake-v4l2-buffers", MFD_CLOEXEC);
  if (n.memory < 0 || ftruncate(n.memory, off_t(count * n.buffer_size)) != 0) return fake_fail(ENOMEM);
  n.view = static_cast<unsigned char*>(
      FAKE_REAL(mmap)(nullptr, count * n.buffer_size, PROT_READ | PROT_WRITE, MAP_SHARED, n.memory, 0));
  n.buffers.resize(count);
  for (unsigned i = 0; i < count; i++) n.buffers[i].offset = i * n.buffer_size;
  n.owner = fd;
  // Marks a new set, so that unmapping a buffer of an older one does not touch the map counts of
  // this one.
  n.generation++;
  s.counters.buffers_allocated += int(count);
  r->count = count;
  return 0;
}

void describe_buffer(const Node& n, unsigned index, v4l2_buffer* b) {
  const Buffer& buffer = n.buffers[index];
  b->index = index;
  b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b->memory = V4L2_MEMORY_MMAP;
  b->length = unsigned(n.buffer_size);
  b->m.offset = unsigned(buffer.offset);
  b->bytesused = buffer.bytesused;
  b->field = V4L2_FIELD_NONE;
  b->sequence = buffer.sequence;
  b->timestamp = buffer.stamp;
  // The stored flags cover only the timestamp and error bits; the mapped, queued and done bits are
  // worked out from the buffer's state at each call.
  b->flags = buffer.flags | (buffer.maps > 0 ? V4L2_BUF_FLAG_MAPPED : 0) |
             (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0) | (buffer.done ? V4L2_BUF_FLAG_DONE : 0);
}

// Passes when nobody owns the buffers; callers then find the buffer list empty or the node not
// streaming.
int queue_owner_check(const Node& n, int fd) {
  if (n.other_program || (n.owner >= 0 && n.owner != fd)) return fake_fail(EBUSY);
  return 0;
}

// Takes the caller's lock because waiting has to release it. Anything can change meanwhile, so
// every pass of the loop repeats all the checks.
int dequeue(State& s, Node& n, int fd, v4l2_buffer* b, std::unique_lock<std::mutex>& hold) {
  if (queue_owner_check(n, fd)) return -1;
  if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP) return fake_fail(EINVAL);
  for (;;) {
    if (n.gone) return fake_fail(ENODEV);
    // Reached at once without STREAMON, or by a blocked caller after another thread's STREAMOFF
    // has woken it.
    if (!n.streaming) return fake_fail(EINVAL);
    // Fails once, after at least ten frames. eio_given is shared with fake_read, so the error
    // comes once in total.
    if (s.faults.one_eio && !s.eio_given && n.frames >= 10) {
      s.eio_given = true;
      return fake_fail(EIO);
    }
    if (!n.done.empty()) break;
    if (nonblocking(fd)) return fake_fail(EAGAIN);
    s.changed.wait(hold);
  }
  const unsigned index = n.done.front();
  n.done.pop_front();
  n.buffers[index].done = false;
  describe_buffer(n, index, b);
  // The buffer really dequeued stays with the caller, who never learns which it was.
  if (s.faults.bad_index_every > 0 && ++n.dequeues % s.faults.bad_index_every == 0)
    b->index = unsigned(n.buffers.size());
  return 0;
}

// A setting the device refuses, or the camera pulled out as it is set.
int set_control(State& s, Node& n, v4l2_control* control) {
  if (s.faults.unplug_on_set) {
    n.gone = true;
    // Callers blocked in dequeue, read or poll wake now and find the camera gone, without waiting
    // for the next tick.
    s.changed.notify_all();
    return fake_fail(ENODEV);
  }
  if (s.faults.set_control_error) return fake_fail(s.faults.set_control_error);
  return fake_set_control(&n.values, control);
}

int camera_ioctl(State& s, Node& n, int fd, unsigned long request, void* arg, std::unique_lock<std::mutex>& hold) {
  // The cast compares the low 32 bits only, so a request code that was sign-extended on its way
  // into unsigned long still matches.
  switch (uint32_t(request)) {
    case uint32_t(VIDIOC_QUERYCAP): return query_capabilities(s, n, static_cast<v4l2_capability*>(arg));
    case uint32_t(VIDIOC_ENUM_FMT): {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      const int listed = fake_listed_index(s.faults.endless_formats, d->index, s.model.formats.size());
      if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || listed < 0) return fake_fail(EINVAL);
      const FakeFormat& f = s.model.formats[size_t(listed)];
      // Kept aside because the whole struct, index included, is cleared next.
      const uint32_t index = d->index;
      *d = {};
      d->index = index;
      d->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      d->pixelformat = f.fourcc;
      d->flags = f.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
      std::snprintf(reinterpret_cast<char*>(d->description), sizeof d->description, "%s", f.description);
      return 0;
    }
    case uint32_t(VIDIOC_ENUM_FRAMESIZES):
      if (n.resized) return enum_resized_framesizes(n, static_cast<v4l2_frmsizeenum*>(arg));
      return enum_framesizes(s, static_cast<v4l2_frmsizeenum*>(arg));
    case uint32_t(VIDIOC_ENUM_FRAMEINTERVALS): return enum_frameintervals(s, static_cast<v4l2_frmivalenum*>(arg));
    case uint32_t(VIDIOC_G_FMT): {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fake_fail(EINVAL);
      fill_format(s, n, f);
      return 0;
    }
    case uint32_t(VIDIOC_TRY_FMT): return try_format(s, n, static_cast<v4l2_format*>(arg), false);
    case uint32_t(VIDIOC_S_FMT): return try_format(s, n, static_cast<v4l2_format*>(arg), true);
    case uint32_t(VIDIOC_G_PARM):
    case uint32_t(VIDIOC_S_PARM): {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fake_fail(EINVAL);
      // Getting and setting give the same answer: the rate is fixed, and a different one asked for
      // is ignored.
      p->parm.capture = {};
      p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      p->parm.capture.timeperframe = {1, 30};
      p->parm.capture.readbuffers = s.model.readwrite ? 2 : 0;
      return 0;
    }
    case uint32_t(VIDIOC_REQBUFS): return request_buffers(s, n, fd, static_cast<v4l2_requestbuffers*>(arg));
    case uint32_t(VIDIOC_QUERYBUF): {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= n.buffers.size()) return fake_fail(EINVAL);
      describe_buffer(n, b->index, b);
      return 0;
    }
    case uint32_t(VIDIOC_QBUF): {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (queue_owner_check(n, fd)) return -1;
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || b->index >= n.buffers.size())
        return fake_fail(EINVAL);
      Buffer& buffer = n.buffers[b->index];
      // Only a buffer that is with the caller can be queued: one already waiting or filled but not
      // yet dequeued is refused, so an index is never in the queues twice.
      if (buffer.queued || buffer.done) return fake_fail(EINVAL);
      buffer.queued = true;
      // Drops the error and timestamp bits of the previous frame.
      buffer.flags = 0;
      n.queue.push_back(b->index);
      describe_buffer(n, b->index, b);
      return 0;
    }
    case uint32_t(VIDIOC_DQBUF): return dequeue(s, n, fd, static_cast<v4l2_buffer*>(arg), hold);
    case uint32_t(VIDIOC_STREAMON):
    case uint32_t(VIDIOC_STREAMOFF): {
      if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fake_fail(EINVAL);
      if (!s.model.streaming) return fake_fail(ENOTTY);
      if (queue_owner_check(n, fd)) return -1;
      if (uint32_t(request) == uint32_t(VIDIOC_STREAMOFF)) {
        // Returns all buffers to the caller, filled ones included, so they have to be queued again
        // before the next start. The set itself and its owner remain.
        n.streaming = false;
        n.queue.clear();
        n.done.clear();
        for (Buffer& b : n.buffers) b.queued = b.done = false;
        // Lets a caller blocked in DQBUF notice that the stream has stopped and return EINVAL.
        s.changed.notify_all();
        return 0;
      }
      // Buffers have to be requested first, but none needs to be queued yet; frames are dropped
      // until one is.
      if (n.buffers.empty()) return fake_fail(EINVAL);
      if (s.faults.streamon_fails) return fake_fail(ENOSPC);
      n.streaming = true;
      start_driver(s);
      return 0;
    }
    case uint32_t(VIDIOC_QUERYCTRL):
      return fake_misreporting_query_control(n.values, s.faults, static_cast<v4l2_queryctrl*>(arg));
    case uint32_t(VIDIOC_QUERYMENU): return fake_misreporting_query_menu(s.faults, static_cast<v4l2_querymenu*>(arg));
    case uint32_t(VIDIOC_G_CTRL): return fake_get_control(n.values, static_cast<v4l2_control*>(arg));
    case uint32_t(VIDIOC_S_CTRL): return set_control(s, n, static_cast<v4l2_control*>(arg));
    case uint32_t(VIDIOC_ENUMINPUT): {
      auto* in = static_cast<v4l2_input*>(arg);
      if (in->index != 0 && !s.faults.endless_inputs) return fake_fail(EINVAL);
      const uint32_t index = in->index;
      *in = {};
      in->index = index;
      std::snprintf(reinterpret_cast<char*>(in->name), sizeof in->name, "Camera %u", index + 1);
      in->type = V4L2_INPUT_TYPE_CAMERA;
      fake_misreport_input_name(s.faults, in);
      return 0;
    }
    case uint32_t(VIDIOC_SUBSCRIBE_EVENT):
    case uint32_t(VIDIOC_UNSUBSCRIBE_EVENT): {
      const auto* e = static_cast<v4l2_event_subscription*>(arg);
      if (e->type != V4L2_EVENT_SOURCE_CHANGE || s.faults.no_source_event) return fake_fail(EINVAL);
      const bool subscribe = uint32_t(request) == uint32_t(VIDIOC_SUBSCRIBE_EVENT);
      // There is one subscriber per node, so a later subscription takes the place of the earlier
      // one.
      n.event_subscriber = subscribe ? fd : -1;
      if (!subscribe) n.event_pending = false;
      return 0;
    }
    case uint32_t(VIDIOC_DQEVENT): {
      // Only the subscriber can fetch the event, and only once; afterwards ENOENT says that
      // nothing is pending.
      if (n.event_subscriber != fd || !n.event_pending) return fake_fail(ENOENT);
      auto* e = static_cast<v4l2_event*>(arg);
      *e = {};
      e->type = V4L2_EVENT_SOURCE_CHANGE;
      e->u.src_change.changes = V4L2_EVENT_SRC_CH_RESOLUTION;
      n.event_pending = false;
      return 0;
    }
    case uint32_t(VIDIOC_G_INPUT): *static_cast<int*>(arg) = 0; return 0;
    case uint32_t(VIDIOC_S_INPUT): return *static_cast<int*>(arg) == 0 ? 0 : fake_fail(EINVAL);
    default: return fake_fail(ENOTTY);
  }
}

int metadata_ioctl(const State& s, const Node& n, unsigned long request, void* arg) {
  switch (uint32_t(request)) {
    case uint32_t(VIDIOC_QUERYCAP): return query_capabilities(s, n, static_cast<v4l2_capability*>(arg));
    case uint32_t(VIDIOC_ENUM_FMT):
    case uint32_t(VIDIOC_G_FMT):
    case uint32_t(VIDIOC_S_FMT):
    case uint32_t(VIDIOC_TRY_FMT):
    case uint32_t(VIDIOC_REQBUFS): return fake_fail(EINVAL);  // only metadata buffers here
    default: return fake_fail(ENOTTY);
  }
}

// The first case that fits decides: unplugged, not usable, streaming by this file, then read()
// capture. A file that fits none gets POLLERR, for example before STREAMON on a camera without
// read().
short poll_events(State& s, Node& n, int fd, short wanted) {
  if (n.gone) return POLLERR | POLLHUP;
  if (n.metadata || n.other_program) return POLLERR;
  // A change of size is reported as POLLPRI, apart from the input bits that announce a frame.
  const short event = n.event_subscriber == fd && n.event_pending ? POLLPRI : 0;
  if (n.streaming && n.owner == fd) return short((n.done.empty() ? 0 : (POLLIN | POLLRDNORM)) | event);
  if (s.model.readwrite && n.owner < 0 && (wanted & (POLLIN | POLLRDNORM)) && (n.reader < 0 || n.reader == fd)) {
    n.reader = fd;  // polling for input starts read() capture, as the kernel does
    start_driver(s);
    return short((n.frame_ready ? (POLLIN | POLLRDNORM) : 0) | event);
  }
  return POLLERR;
}

}  // namespace

extern "C" void fake_v4l2_counters(FakeV4l2Counters* counters) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  *counters = s.counters;
}

bool fake_any_file_open() { return g_open_files.load() > 0; }
bool fake_any_mapping() { return g_live_mappings.load() > 0; }

// Most useful when nothing is open: the atomic count then answers without taking the lock.
bool fake_is_file(int fd) {
  if (!fake_any_file_open()) return false;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.files.count(fd) != 0;
}

// Judges the spelling only. "/dev/video7" passes even if there is no such node, and fake_open then
// fails with ENOENT.
bool fake_is_node_path(const char* path) {
  if (!path || std::strncmp(path, "/dev/video", 10) != 0) return false;
  const char* p = path + 10;
  if (!*p) return false;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

std::vector<std::string> fake_node_names() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Listing the nodes can thus be what brings a newly chosen camera up, just as opening one can.
  configure_if_idle(s);
  std::vector<std::string> names;
  for (auto& n : s.nodes)
    if (!n->gone) names.push_back("video" + std::to_string(n->number));
  return names;
}

int fake_open(const char* path, int flags) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  configure_if_idle(s);
  Node* n = node_at(s, path);
  if (!n || n->gone) return fake_fail(ENOENT);
  // A memfd makes the kernel reserve a real descriptor number, so it cannot collide with another
  // open file of the process.
  const int fd = memfd_create("fake-v4l2-node", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  // Stored on the memfd itself, where nonblocking() looks for it later.
  if (flags & O_NONBLOCK) FAKE_REAL(fcntl)(fd, F_SETFL, O_NONBLOCK);
  s.files[fd] = {n};
  g_open_files++;
  s.counters.opens++;
  return fd;
}

int fake_close(int fd) {
  State& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto f = s.files.find(fd);
    if (f != s.files.end()) {
      Node& n = *f->second.node;
      // Closing the owner's file ends streaming and frees the buffers, even if some are still
      // mapped.
      if (n.owner == fd) release_buffers(s, n);
      if (n.event_subscriber == fd) {
        n.event_subscriber = -1;
        n.event_pending = false;
      }
      // Ends read() capture, so that another file can read or request buffers.
      if (n.reader == fd) {
        n.reader = -1;
        n.frame_ready = false;
      }
      s.files.erase(f);
      g_open_files--;
      s.counters.closes++;
      s.changed.notify_all();
    }
  }
  // The number has left files before the kernel can hand it out again; in the other order, a new
  // file could get it and be taken for the fake's. A descriptor that is not the fake's is simply
  // closed.
  return FAKE_REAL(close)(fd);
}

// The node behind an open file, or null with errno set as the kernel would: EBADF for a file
// that is not one of the fake's, ENODEV once its camera is unplugged.
Node* live_node(State& s, int fd) {
  auto f = s.files.find(fd);
  if (f == s.files.end()) {
    errno = EBADF;
    return nullptr;
  }
  if (f->second.node->gone) {
    errno = ENODEV;
    return nullptr;
  }
  return f->second.node;
}

int fake_ioctl(int fd, unsigned long request, void* arg) {
  State& s = state();
  // A unique_lock rather than a lock_guard, because DQBUF may have to wait and release it.
  std::unique_lock<std::mutex> hold(s.lock);
  Node* node = live_node(s, fd);
  if (!node) return -1;
  Node& n = *node;
  if (!arg) return fake_fail(EFAULT);
  return n.metadata ? metadata_ioctl(s, n, request, arg) : camera_ioctl(s, n, fd, request, arg, hold);
}

ssize_t fake_read(int fd, void* buffer, size_t count) {
  State& s = state();
  std::unique_lock<std::mutex> hold(s.lock);
  Node* node = live_node(s, fd);
  if (!node) return -1;
  Node& n = *node;
  if (n.metadata || !s.model.readwrite) return fake_fail(EINVAL);
  if (n.other_program || n.owner >= 0 || (n.reader >= 0 && n.reader != fd)) return fake_fail(EBUSY);
  // With this fault every fourth read fails with EINTR before it does anything; the caller has to
  // repeat it.
  if (s.faults.interrupts && ++s.reads % 4 == 0) return fake_fail(EINTR);
  // The first read starts the capture and keeps it for this file until it is closed, even if the
  // call then returns EAGAIN for lack of a frame.
  n.reader = fd;
  start_driver(s);
  for (;;) {
    if (n.gone) return fake_fail(ENODEV);
    if (s.faults.one_eio && !s.eio_given && n.frames >= 10) {
      s.eio_given = true;
      return fake_fail(EIO);
    }
    if (n.frame_ready) break;
    if (nonblocking(fd)) return fake_fail(EAGAIN);
    s.changed.wait(hold);
  }
  // One call takes one frame: whatever does not fit into the caller's buffer is lost, and the next
  // call waits for a new frame.
  const size_t copied = std::min(count, n.read_frame.size());
  std::memcpy(buffer, n.read_frame.data(), copied);
  n.frame_ready = false;
  return ssize_t(copied);
}

void* fake_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  Node* node = live_node(s, fd);
  if (!node) return MAP_FAILED;
  Node& n = *node;
  if (!(flags & MAP_SHARED)) return (errno = EINVAL, MAP_FAILED);
  for (unsigned i = 0; i < n.buffers.size(); i++) {
    // The offset has to be exactly the start of a buffer, as QUERYBUF reports it, and the length
    // must not exceed one buffer.
    if (n.buffers[i].offset != size_t(offset) || length > n.buffer_size) continue;
    // Maps the same memfd as the driver's view, so frames appear here without a copy. This is also
    // why MAP_SHARED is required above.
    void* mapped = FAKE_REAL(mmap)(address, length, protection, flags, n.memory, offset);
    if (mapped == MAP_FAILED) return mapped;
    n.buffers[i].maps++;
    s.mappings[mapped] = {length, &n, n.generation, i};
    g_live_mappings++;
    s.counters.mappings++;
    return mapped;
  }
  return (errno = EINVAL, MAP_FAILED);
}

// False means that the address is not one of the fake's mappings; nothing was unmapped then and
// result is not set.
bool fake_munmap(void* address, size_t length, int* result) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  auto m = s.mappings.find(address);
  if (m == s.mappings.end()) return false;
  *result = FAKE_REAL(munmap)(address, length);
  Node& n = *m->second.node;
  // The buffers may be gone by now, as closing the owner frees them under a live mapping. The
  // generation tells a newer set apart, and the index check covers a set that was freed and not
  // replaced.
  if (m->second.generation == n.generation && m->second.index < n.buffers.size()) n.buffers[m->second.index].maps--;
  s.mappings.erase(m);
  g_live_mappings--;
  s.counters.unmappings++;
  return true;
}

int fake_poll(pollfd* fds, nfds_t count, int timeout_ms) {
  State& s = state();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<pollfd> others;
  std::unique_lock<std::mutex> hold(s.lock);
  bool any_fake = false;
  for (nfds_t i = 0; i < count; i++) any_fake |= s.files.count(fds[i].fd) != 0;
  if (any_fake && s.faults.interrupts) {
    s.polls++;
    // Calls 4, 8 and 12 are interrupted. Calls 6 and 18 wake for nothing; 12 would too, but the
    // interruption comes first.
    if (s.polls % 4 == 0) return fake_fail(EINTR);
    if (s.polls % 6 == 0) {  // a wake-up without a frame behind it
      for (nfds_t i = 0; i < count; i++) fds[i].revents = s.files.count(fds[i].fd) ? (fds[i].events & POLLIN) : 0;
      return 1;
    }
  }
  for (;;) {
    int ready = 0;
    others.clear();
    for (nfds_t i = 0; i < count; i++) {
      auto f = s.files.find(fds[i].fd);
      if (f == s.files.end()) {
        // Files that are not the fake's go to the real poll as a separate list, in the order of
        // fds.
        others.push_back(fds[i]);
        continue;
      }
      const short revents = poll_events(s, *f->second.node, fds[i].fd, fds[i].events);
      // Errors and hang-ups are reported even if the caller did not ask for them, as poll does.
      fds[i].revents = short(revents & (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
      if (fds[i].revents) ready++;
    }
    if (!others.empty()) {
      // The lock is not held during the real poll, whose timeout of 0 makes it return at once.
      hold.unlock();
      const int got = FAKE_REAL(poll)(others.data(), others.size(), 0);
      hold.lock();
      if (got < 0) return -1;
      // k walks the separate list in the order it was built, to bring each result back to its own
      // entry.
      size_t k = 0;
      for (nfds_t i = 0; i < count; i++)
        if (!s.files.count(fds[i].fd)) {
          fds[i].revents = others[k++].revents;
          if (fds[i].revents) ready++;
        }
    }
    if (ready > 0 || timeout_ms == 0) return ready;
    const auto now = std::chrono::steady_clock::now();
    if (timeout_ms > 0 && now >= deadline) return 0;
    // A negative timeout means no limit; the wait then goes on in pieces of an hour.
    auto until = timeout_ms > 0 ? deadline : now + std::chrono::hours(1);
    // Nothing signals changed when one of the other files becomes ready, so they are looked at
    // again at least every 10 ms.
    if (!others.empty()) until = std::min(until, now + std::chrono::milliseconds(10));
    s.changed.wait_until(hold, until);
  }
}
