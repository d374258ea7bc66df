// The configuration dialogs of a connected device, shown modally through the GUI layer.
#pragma once

class CaptureDevice;

// Shows the dialog of that name ("Format...", "Source...", "Crossbar...", "TV Tuner...").
// Non-zero when it was shown.
int show_capture_dialog(CaptureDevice* device, const char* name, void* parent);
