/*
 * Keeps two constant tables of settings and answers the query, menu, get and set calls about them.
 * The current values live in a FakeControlValues map that the caller owns, and its keys decide
 * which settings a camera has, so fake_control_defaults has to fill it before a setting can be
 * queried, read or set. The tables supply the type, range and menu texts. A refused call returns
 * -1 through fake_fail with the errno that a driver would give.
 */
#include "tests/platform/capture/fake_v4l2_driver/fake_controls.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Only V4L2_CTRL_TYPE_MENU entries fill menu; it is empty for the other types, so the type has to
// be checked before menu is indexed.
struct Control {
  uint32_t id;
  uint32_t type;
  std::string name;
  int minimum, maximum, step, default_value;
  std::vector<const char*> menu;  // by value; null where the driver skips that value
};

const std::vector<Control>& camera_controls() {
  static const std::vector<Control> controls = {
      {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0, {}},
      {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 1, 32, {}},
      {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1, {}},
      {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1,
       {"Disabled", "50 Hz", "60 Hz"}},
      // Inactive while automatic white balance is on.
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10,
       4600, {}},
      // UVC cameras offer only two of the four exposure modes: the menu has gaps.
      {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3,
       {nullptr, "Manual Mode", nullptr, "Aperture Priority Mode"}},
  };
  return controls;
}

// A camera with many more settings: 55 after the usual six, of every type a driver reports
// (those the backend cannot show among them), named in several scripts.
constexpr uint32_t kFirstExtra = V4L2_CID_USER_BASE + 0x1000;
// Has to match what extra_controls() adds: 30 + 8 + 5 + 5 * 2 + 1 + 1 = 55. read_only() finds the
// last entry through it.
constexpr int kExtraControls = 55;

const std::vector<Control>& extra_controls() {
  static const std::vector<Control> controls = [] {
    static const char* const names[] = {"Schärfe", "Luminosité", "Яркость", "Φωτεινότητα", "Größe", "Niveau ç"};
    std::vector<Control> list;
    // The id follows from the position in the list, so inserting an entry shifts the ids after it.
    // The seventh entry gets kFirstExtra + 6 and the name "Schärfe 7".
    auto add = [&](uint32_t type, int minimum, int maximum, int step, int value, std::vector<const char*> menu = {}) {
      const int i = int(list.size());
      const std::string name = std::string(names[i % 6]) + " " + std::to_string(i + 1);
      list.push_back({kFirstExtra + uint32_t(i), type, name, minimum, maximum, step, value, std::move(menu)});
    };
    // Ranges and steps differ from one to the next: i = 4 gives -40..104 in steps of 2.
    for (int i = 0; i < 30; i++) add(V4L2_CTRL_TYPE_INTEGER, -10 * i, 100 + i, 1 + i % 3, 0);
    for (int i = 0; i < 8; i++) add(V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, i % 2);
    for (int i = 0; i < 5; i++) add(V4L2_CTRL_TYPE_MENU, 0, 2, 1, 1, {"Aus", "Ein", "Автоматически"});
    for (uint32_t type : {V4L2_CTRL_TYPE_INTEGER_MENU, V4L2_CTRL_TYPE_BUTTON, V4L2_CTRL_TYPE_INTEGER64,
                          V4L2_CTRL_TYPE_STRING, V4L2_CTRL_TYPE_BITMASK})
      for (int i = 0; i < 2; i++) add(type, 0, 1, 1, 0);
    add(V4L2_CTRL_TYPE_CTRL_CLASS, 0, 0, 0, 0);
    // Has to stay last, because read_only() knows it by the highest extra id.
    add(V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 7);  // read-only: a value to read, not to set
    return list;
  }();
  return controls;
}

bool read_only(const Control& c) { return c.id == kFirstExtra + kExtraControls - 1; }

// Looks in both tables whichever camera is in use; callers that care whether the camera has the
// setting check the values map as well.
const Control* find_control(uint32_t id) {
  for (const auto* list : {&camera_controls(), &extra_controls()})
    for (const Control& c : *list)
      if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

// Adding half a step before the division rounds to the nearest step: with 2800..6500 in steps of
// 10, 4604 gives 4600 and 4605 gives 4610. The last step can pass the maximum, hence the final
// min: for -10..101 in steps of 2, 101 rounds to 102 and comes back as 101. A step of 0 would
// divide by zero; the one entry that has it is refused by fake_set_control first.
int fake_round_to_step(int value, int minimum, int maximum, int step) {
  const int clamped = std::clamp(value, minimum, maximum);
  const int steps = (clamped - minimum + step / 2) / step;
  return std::min(minimum + steps * step, maximum);
}

FakeControlValues fake_control_defaults(bool many) {
  FakeControlValues values;
  for (const Control& c : camera_controls()) values[c.id] = c.default_value;
  if (many)
    for (const Control& c : extra_controls()) values[c.id] = c.default_value;
  return values;
}

int fake_query_control(const FakeControlValues& values, v4l2_queryctrl* q) {
  const Control* found = nullptr;
  if (q->id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND)) {
    // With a NEXT flag the caller asks for the smallest id above the one given, so the flags alone
    // start the listing at the first setting.
    const uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    for (const auto& [id, value] : values) {
      (void)value;
      if (id > after && (!found || id < found->id)) found = find_control(id);
    }
  } else {
    found = values.count(q->id) ? find_control(q->id) : nullptr;
  }
  // Also ends a listing, once no id is higher; the query is left as the caller wrote it.
  if (!found) return fake_fail(EINVAL);
  *q = {};
  // The id goes back without the NEXT flags, so the caller can add them again to ask for the
  // following setting.
  q->id = found->id;
  q->type = found->type;
  std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "%s", found->name.c_str());
  q->minimum = found->minimum;
  q->maximum = found->maximum;
  q->step = found->step;
  q->default_value = found->default_value;
  if (found->id == V4L2_CID_WHITE_BALANCE_TEMPERATURE && values.at(V4L2_CID_AUTO_WHITE_BALANCE))
    q->flags = V4L2_CTRL_FLAG_INACTIVE;
  // Setting this one changes the inactive flag of the white balance temperature, which is what
  // UPDATE announces.
  if (found->id == V4L2_CID_AUTO_WHITE_BALANCE) q->flags = V4L2_CTRL_FLAG_UPDATE;
  if (found->type == V4L2_CTRL_TYPE_CTRL_CLASS) q->flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
  if (read_only(*found)) q->flags = V4L2_CTRL_FLAG_READ_ONLY;
  return 0;
}

int fake_query_menu(v4l2_querymenu* m) {
  const Control* c = find_control(m->id);
  // The range is checked before menu is indexed. For Auto Exposure, 1 and 3 have names while 0 and
  // 2 are gaps and fail like an index out of range.
  if (!c || c->type != V4L2_CTRL_TYPE_MENU || int(m->index) < c->minimum || int(m->index) > c->maximum ||
      !c->menu[m->index])
    return fake_fail(EINVAL);
  std::snprintf(reinterpret_cast<char*>(m->name), sizeof m->name, "%s", c->menu[m->index]);
  return 0;
}

int fake_set_control(FakeControlValues* values, v4l2_control* v) {
  const Control* c = find_control(v->id);
  if (!c || !values->count(c->id)) return fake_fail(EINVAL);
  if (read_only(*c) || c->type == V4L2_CTRL_TYPE_CTRL_CLASS) return fake_fail(EACCES);
  int value = v->value;
  // A menu value is refused when it is wrong, never moved to a neighbour; numbers are rounded into
  // range instead, and any nonzero boolean becomes 1.
  if (c->type == V4L2_CTRL_TYPE_MENU) {
    if (value < c->minimum || value > c->maximum) return fake_fail(ERANGE);
    if (!c->menu[size_t(value)]) return fake_fail(EINVAL);
  } else if (c->type == V4L2_CTRL_TYPE_BOOLEAN) {
    value = value != 0;
  } else {
    value = fake_round_to_step(value, c->minimum, c->maximum, c->step);
  }
  (*values)[c->id] = value;
  // The caller gets back the value really stored, which may differ from the one asked for.
  v->value = value;
  return 0;
}

int fake_get_control(const FakeControlValues& values, v4l2_control* v) {
  auto found = values.find(v->id);
  if (found == values.end()) return fake_fail(EINVAL);
  v->value = found->second;
  return 0;
}
