// Video capture devices: the device list, one connected device, live streaming,
// the newest frame and the device's configuration dialogs.
#pragma once

struct Capture;  // the capture object: the device list plus at most one connected device

// Lists the capture devices and builds an unconnected capture object; null when there is
// no capture device. From then on the device count and descriptions are valid.
Capture* cap_create();

// Number of devices found by cap_create (at most 30).
int cap_device_count();
// "%d - %s" with the index and the device's name; null for an index beyond the count.
const char* cap_device_description(int index);

// index -1: the connected index, or -1. The connected index: 1 at once while its device is
// there; a device that went away is opened again like another index. Another index:
// disconnects the current device and connects that one, 1 on success, 0 on failure
// (then no device is connected). A newly connected device is not live.
int cap_connect(Capture* capture, int index);
// Stops and disconnects the connected device; nothing when none is connected.
void cap_disconnect(Capture* capture);
// 0 without a connected device. flag -1: 1 when live, else 0. A flag equal to the present
// state: 1 at once. 1 starts streaming (1 after 200 ms, 0 when it cannot start);
// 0 stops it (1 after 200 ms).
int cap_live(Capture* capture, int flag);
// The connected device's frame size; 0 x 0 when unknown or none is connected. While live it
// is the size frames come in now, which changes when the source changes size.
void cap_frame_size(Capture* capture, int* width, int* height);

// The connected device's configuration dialogs, in this order of those it has:
// "Format...", "Source...", "Crossbar...", "TV Tuner...". Null beyond the count.
int cap_dialog_count(Capture* capture);
const char* cap_dialog_name(Capture* capture, int index);
// Shows dialog index modally over parent (a native window, may be null). Non-zero when it
// was shown, 0 when it cannot be, index is not below the count, or the device refused a
// setting made in it (a frame size, a control).
int cap_show_dialog(Capture* capture, int index, void* parent);

// Disconnects the device and frees the capture object.
void cap_destroy(Capture* capture);

// Waits at most timeout_ms for a frame newer than the last one taken, then copies it as
// packed R, G, B, bottom row first, in the frame size cap_frame_size last reported, and
// returns 1. Returns 0 with buffer unchanged after a time-out, when not live, when the streaming
// thread holds the frame lock at that instant, or when the frame is of another size (the source
// changed size: cap_frame_size tells the new one). color_mode must be packed RGB (0x200).
int cap_frame(Capture* capture, unsigned char* buffer, int color_mode, int timeout_ms);
