#include "tests/platform/capture/fake_v4l2_driver/fake_misreports.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// All 32 bytes, without a NUL.
void fill(__u8* field, size_t size, const char* text) { std::memcpy(field, text, size); }

// As a careless driver cuts: at the last byte that leaves room for the NUL, whatever
// character that byte is part of; or, for a name that fills the array, with no NUL at all.
void cut(__u8* field, size_t size, const char* text, bool terminated) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), terminated ? size - 1 : size));
}

void misreport_control(const FakeFaults& faults, v4l2_queryctrl* query) {
  if (query->id == V4L2_CID_BRIGHTNESS) {
    if (faults.full_names) fill(query->name, sizeof query->name, kFakeFullControl);
    if (faults.cut_names) cut(query->name, sizeof query->name, kFakeCutControl, true);
  }
  if (faults.huge_menu && query->id == V4L2_CID_POWER_LINE_FREQUENCY) query->maximum = INT_MAX;
}

}  // namespace

int fake_misreporting_query_control(const FakeControlValues& values, const FakeFaults& faults, v4l2_queryctrl* q) {
  constexpr uint32_t kNext = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
  const bool next = (q->id & kNext) != 0;
  const uint32_t after = q->id & ~kNext;
  v4l2_queryctrl asked = *q;
  // A walk that repeats itself: the driver answers the control it was asked to go past.
  if (next && faults.repeated_control && after > 0) asked.id = (after - 1) | V4L2_CTRL_FLAG_NEXT_CTRL;
  if (fake_query_control(values, &asked) == 0) {
    *q = asked;
    misreport_control(faults, q);
    return 0;
  }
  if (!next || !faults.endless_controls) return -1;
  // Past its last setting the driver makes up one more, every time.
  *q = {};
  q->id = after + 1;
  q->type = V4L2_CTRL_TYPE_INTEGER;
  std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "Extra %u", after + 1);
  q->maximum = 1;
  q->step = 1;
  return 0;
}

int fake_misreporting_query_menu(const FakeFaults& faults, v4l2_querymenu* item) {
  if (fake_query_menu(item) != 0) return -1;
  if (item->id == V4L2_CID_POWER_LINE_FREQUENCY && item->index == 1) {
    if (faults.full_names) fill(item->name, sizeof item->name, kFakeFullMenuEntry);
    if (faults.cut_names) cut(item->name, sizeof item->name, kFakeCutMenuEntry, true);
  }
  return 0;
}

void fake_misreport_card(const FakeFaults& faults, v4l2_capability* cap) {
  if (faults.full_names) fill(cap->card, sizeof cap->card, kFakeFullCard);
  if (faults.cut_names) cut(cap->card, sizeof cap->card, kFakeCutCard, true);
}

void fake_misreport_input_name(const FakeFaults& faults, v4l2_input* input) {
  if (faults.full_names) fill(input->name, sizeof input->name, kFakeFullInput);
  if (faults.cut_names) cut(input->name, sizeof input->name, kFakeCutInput, false);
}

int fake_listed_index(bool endless, uint32_t index, size_t count) {
  if (index < count) return int(index);
  return endless && count > 0 ? int(count - 1) : -1;
}
