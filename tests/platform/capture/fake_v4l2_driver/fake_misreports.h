// What a driver that misreports answers: lists that never end, ids that do not advance, a
// menu of billions of entries, and names that fill their array or are cut inside a UTF-8
// character. Each function changes the answer the fake camera makes otherwise.
#pragma once

#include <linux/videodev2.h>

#include "tests/platform/capture/fake_v4l2_driver/fake_controls.h"
#include "tests/platform/capture/fake_v4l2_driver/fake_models.h"

// The names the two name faults put into their arrays: 32 bytes without a NUL, or cut by
// the driver at 31 bytes inside a character (the input name fills all 32 bytes).
inline constexpr const char* kFakeFullCard = "Fake Camera With A 32 Byte Name!";
inline constexpr const char* kFakeFullControl = "Brightness Of The Picture, Finer";
inline constexpr const char* kFakeFullInput = "Composite Video Input Number One";
inline constexpr const char* kFakeFullMenuEntry = "Fifty Hertz Mains, As In Europe.";
inline constexpr const char* kFakeCutCard = "Caméra Entrée Façade Nord, été";
inline constexpr const char* kFakeCutControl = "Luminosité de l’image min €";
inline constexpr const char* kFakeCutInput = "Entrée vidéo composite n° 1😀";
inline constexpr const char* kFakeCutMenuEntry = "Fréquence 50 Hz réseau 230 V€";

void fake_misreport_card(const FakeFaults& faults, v4l2_capability* cap);
void fake_misreport_input_name(const FakeFaults& faults, v4l2_input* input);
// VIDIOC_QUERYCTRL and VIDIOC_QUERYMENU as the faults have them answered.
int fake_misreporting_query_control(const FakeControlValues& values, const FakeFaults& faults, v4l2_queryctrl* query);
int fake_misreporting_query_menu(const FakeFaults& faults, v4l2_querymenu* item);
// The answer to an enumeration index past the end of a list of count entries: -1 when the
// list ends there, else the entry to answer with (the last one again).
int fake_listed_index(bool endless, uint32_t index, size_t count);
