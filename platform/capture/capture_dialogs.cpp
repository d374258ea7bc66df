// Configuration dialogs: formats and inputs are choices from a list; the device's
// settings (and a tuner's frequency) are sliders in a small dialog of their own, a menu
// setting a button that offers its entries as a list. A setting the device refuses shows
// the value the device kept, and the dialog then reports that it could not set it.
#include "platform/capture/capture_dialogs.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/gui/gui.h"

namespace {

int choose_from_list(const char* title, const std::vector<std::string>& items, int current) {
  std::vector<const char*> texts;
  for (const std::string& item : items) texts.push_back(item.c_str());
  return gui_list_dialog(1, title, int(texts.size()), texts.data(), current + 1, 30, 10, nullptr);
}

int show_format_dialog(CaptureDevice* device) {
  const std::vector<CaptureFormat> formats = device->formats();
  int width = 0, height = 0;
  device->frame_size(&width, &height);
  std::vector<std::string> items;
  int current = 0;
  for (size_t i = 0; i < formats.size(); i++) {
    items.push_back(std::to_string(formats[i].width) + " x " + std::to_string(formats[i].height) + " " +
                    formats[i].pixel_format);
    if (formats[i].width == width && formats[i].height == height) current = int(i);
  }
  const int chosen = choose_from_list("Format Selection", items, current);
  // A size the device refuses is a configuration that could not be set.
  if (chosen >= 0 && !device->set_format(formats[size_t(chosen)])) return 0;
  return 1;
}

int show_input_dialog(CaptureDevice* device) {
  const int chosen = choose_from_list("Input Selection", device->inputs(), device->current_input());
  if (chosen >= 0) device->set_input(chosen);
  return 1;
}

// The settings dialog that is open: one slider per setting.
struct Setting {
  CaptureControl control;
  GuiElement* label = nullptr;
  GuiElement* slider = nullptr;
  GuiElement* menu = nullptr;  // the button of a menu setting, in place of label and slider
};
struct SettingsDialog {
  CaptureDevice* device = nullptr;
  bool tuner = false;
  bool refused = false;  // the device refused a setting (or is gone)
  std::vector<Setting> settings;
};
SettingsDialog* g_settings = nullptr;

int slider_value(const CaptureControl& c, double position) {
  const double steps = std::floor(position * (double(c.maximum) - c.minimum) / c.step + 0.5);
  const double value = c.minimum + steps * c.step;
  return int(value < c.minimum ? c.minimum : value > c.maximum ? c.maximum : value);
}

double slider_position(const CaptureControl& c) {
  const double span = double(c.maximum) - c.minimum;
  return span > 0 ? (double(c.value) - c.minimum) / span : 0.0;
}

std::string menu_entry(const CaptureControl& c) {
  for (const auto& item : c.menu)
    if (item.first == c.value) return item.second;
  return std::to_string(c.value);
}

void show_value(const Setting& s) {
  if (s.menu)
    gui_set_attribute_format(s.menu, "TITLE", "%s: %s", s.control.name.c_str(), menu_entry(s.control).c_str());
  else
    gui_set_attribute_format(s.label, "TITLE", "%s: %d", s.control.name.c_str(), s.control.value);
}

// After a refused setting the control goes back to what the device holds; a device that no
// longer answers keeps the value it had before.
void show_device_value(SettingsDialog* dialog, Setting& s) {
  if (dialog->tuner) {
    s.control.value = dialog->device->tuner_frequency().value;
  } else {
    for (const CaptureControl& c : dialog->device->controls())
      if (c.id == s.control.id) s.control.value = c.value;
  }
  if (s.slider) gui_set_attribute_format(s.slider, "VALUE", "%g", slider_position(s.control));
}

// A setting the device marks inactive (a manual white balance while the automatic one is on)
// is shown disabled; one setting can change which others are.
void show_activity(const Setting& s, bool inactive) {
  gui_set_attribute(s.menu ? s.menu : s.slider, "ACTIVE", inactive ? "NO" : "YES");
}

void refresh_activity(SettingsDialog* dialog) {
  if (dialog->tuner) return;
  for (const CaptureControl& c : dialog->device->controls())
    for (Setting& s : dialog->settings)
      if (s.control.id == c.id) show_activity(s, c.inactive);
}

void apply(SettingsDialog* dialog, Setting& s, int value) {
  const bool applied = dialog->tuner ? dialog->device->set_tuner_frequency(value)
                                     : dialog->device->set_control(s.control.id, value);
  if (applied) {
    s.control.value = value;
  } else {
    dialog->refused = true;
    show_device_value(dialog, s);
  }
  show_value(s);
  refresh_activity(dialog);
}

int settings_slider_cb(GuiElement* slider, double position) {
  if (!g_settings) return GUI_CONTINUE;
  for (Setting& s : g_settings->settings)
    if (s.slider == slider) apply(g_settings, s, slider_value(s.control, position));
  return GUI_CONTINUE;
}

int settings_menu_cb(GuiElement* button) {
  if (!g_settings) return GUI_CONTINUE;
  for (Setting& s : g_settings->settings) {
    if (s.menu != button) continue;
    std::vector<std::string> names;
    int current = 0;
    for (size_t i = 0; i < s.control.menu.size(); i++) {
      names.push_back(s.control.menu[i].second);
      if (s.control.menu[i].first == s.control.value) current = int(i);
    }
    const int chosen = choose_from_list(s.control.name.c_str(), names, current);
    if (chosen >= 0) apply(g_settings, s, s.control.menu[size_t(chosen)].first);
  }
  return GUI_CONTINUE;
}

int settings_close_cb(GuiElement*) { return GUI_CLOSE; }

int show_settings_dialog(CaptureDevice* device, bool tuner, const char* title) {
  SettingsDialog dialog;
  dialog.device = device;
  dialog.tuner = tuner;
  std::vector<CaptureControl> controls =
      tuner ? std::vector<CaptureControl>{device->tuner_frequency()} : device->controls();
  if (controls.empty()) return 0;

  gui_register_callback("cap_settings_slider_cb", settings_slider_cb);
  gui_register_callback("cap_settings_close_cb", settings_close_cb);
  gui_register_callback("cap_settings_menu_cb", settings_menu_cb);
  std::vector<GuiElement*> rows;
  for (const CaptureControl& c : controls) {
    Setting s;
    s.control = c;
    if (!c.menu.empty()) {
      s.menu = gui_create_button("", "cap_settings_menu_cb");
      show_value(s);
      show_activity(s, c.inactive);
      rows.push_back(s.menu);
      dialog.settings.push_back(s);
      continue;
    }
    s.label = gui_create_label("");
    s.slider = gui_create_valuator("HORIZONTAL");
    gui_set_attribute(s.slider, "MOUSEMOVE_CB", "cap_settings_slider_cb");
    gui_set_attribute(s.slider, "SIZE", "200x18");
    gui_set_attribute_format(s.slider, "VALUE", "%g", slider_position(c));
    show_value(s);
    show_activity(s, c.inactive);
    rows.push_back(s.label);
    rows.push_back(s.slider);
    dialog.settings.push_back(s);
  }
  GuiElement* ok = gui_create_button("OK", "cap_settings_close_cb");
  rows.push_back(gui_create_hbox(gui_create_fill(), ok));
  GuiElement* box = gui_create_vbox_list(rows.data(), rows.size());
  gui_set_attributes(box, "GAP=4, MARGIN=8x8");
  GuiElement* window = gui_create_dialog(box);
  gui_set_attribute(window, "TITLE", title);
  gui_set_attribute(window, "CLOSE_CB", "cap_settings_close_cb");
  // A device with many settings gives a dialog taller than the screen: it scrolls, so that
  // OK stays within reach. Escape closes it as OK does (the settings are applied as they move).
  gui_set_attribute(window, "SCROLL", "YES");
  gui_set_attribute(window, "DEFAULTESC", "cap_settings_ok");
  GuiElement* before = gui_set_handle("cap_settings_dialog", window);
  GuiElement* ok_before = gui_set_handle("cap_settings_ok", ok);

  // Runs until "OK" or the close box: the settings apply as the sliders move.
  g_settings = &dialog;
  int shown = gui_show_dialog_at(window, -1, -1) == GUI_OK ? 1 : 0;
  if (shown) gui_main_loop();
  g_settings = nullptr;
  gui_set_handle("cap_settings_dialog", before);
  gui_set_handle("cap_settings_ok", ok_before);
  return shown && !dialog.refused ? 1 : 0;
}

}  // namespace

int show_capture_dialog(CaptureDevice* device, const char* name, void*) {
  if (!device || !name) return 0;
  if (std::strcmp(name, "Format...") == 0) return show_format_dialog(device);
  if (std::strcmp(name, "Source...") == 0) return show_settings_dialog(device, false, "Source");
  if (std::strcmp(name, "Crossbar...") == 0) return show_input_dialog(device);
  if (std::strcmp(name, "TV Tuner...") == 0) return show_settings_dialog(device, true, "TV Tuner");
  return 0;
}
