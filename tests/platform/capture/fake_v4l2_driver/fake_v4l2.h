// A fake V4L2 camera, loaded into a test process with LD_PRELOAD: it answers the /dev
// listing with fake video nodes and plays a camera driver behind them, so that the real
// capture backend and libv4l2 run unchanged against it.
//
// FAKE_V4L2_MODEL picks the camera (read when /dev is listed):
//   uvc      YUYV 640 x 480 and 320 x 240, mmap streaming only, plus its metadata node
//   read     YUYV 640 x 480 and 320 x 240, read() only
//   rgb24    native RGB24 640 x 480 and 320 x 240 with padded lines
//   mjpeg    MJPEG 640 x 480 and 320 x 240 only
//   no320    YUYV 640 x 480 and 1280 x 720
//   flipped  a sensor mounted upside down (pictures come rotated by half a turn)
//   stepwise YUYV in a stepwise range whose steps miss 320 x 240
//   h264     H.264 640 x 480 only, which libv4l2 cannot convert
//   many     as uvc, with 61 settings of every type (integers, booleans, menus, and types the
//            backend leaves out), named in several scripts
// FAKE_V4L2_FAULTS, a comma-separated list:
//   unplug=N        the camera is pulled out after N frames
//   busy            another program streams from it
//   short           every second frame is cut short
//   error           every second frame is flagged as broken
//   eintr           poll and read are interrupted now and then; poll wakes without a frame
//   eio             one dequeue (or read) fails with EIO after ten frames
//   streamon        VIDIOC_STREAMON fails (no USB bandwidth)
//   endless_formats VIDIOC_ENUM_FMT never ends (the last format again at every index)
//   endless_sizes   VIDIOC_ENUM_FRAMESIZES never ends (the last size again)
//   endless_inputs  VIDIOC_ENUMINPUT never ends
//   repeated_control  VIDIOC_QUERYCTRL with NEXT_CTRL answers the same control again
//   endless_controls  VIDIOC_QUERYCTRL with NEXT_CTRL makes up a new control every time
//   huge_menu       the power line frequency menu reports 0..INT_MAX (three entries exist)
//   full_names      card, brightness, input and "50 Hz" names fill their 32 bytes, no NUL
//   cut_names       the same names cut inside a UTF-8 character (fake_misreports.h)
//   replug          with unplug=N: the camera is plugged back in at once, a new device behind
//                   the same node; files opened before stay dead
//   resize=N:WxH    the source changes to W x H after N frames, as a capture card's input
//                   does: G_FMT answers the new size, frames come in it (cut to the buffers),
//                   and a subscriber gets V4L2_EVENT_SOURCE_CHANGE
//   noevent         the driver offers no V4L2_EVENT_SOURCE_CHANGE
//   badindex=N      every N-th dequeue answers an index that was never queued
//   sctrl_eio       every VIDIOC_S_CTRL fails with EIO, the setting unchanged
//   sctrl_erange    every VIDIOC_S_CTRL fails with ERANGE, the setting unchanged
//   unplug_on_set   the first VIDIOC_S_CTRL pulls the camera out (and fails with ENODEV)
//
// The picture: top half red with a white bar over the left eighth, bottom half blue.
#pragma once

struct FakeV4l2Counters {
  int opens;              // fake nodes opened
  int closes;             // and closed again
  int frames;             // frames the driver filled
  int buffers_allocated;  // buffers granted by VIDIOC_REQBUFS
  int buffers_released;   // freed again (VIDIOC_REQBUFS 0, or the owner's close)
  int mappings;           // mmap of a buffer
  int unmappings;         // munmap of such a mapping
};

// Found with dlsym(RTLD_DEFAULT, "fake_v4l2_counters") in the test process.
extern "C" void fake_v4l2_counters(FakeV4l2Counters* counters);
