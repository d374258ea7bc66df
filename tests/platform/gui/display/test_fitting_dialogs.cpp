// Dialogs that fit what they hold and the screen they are on: labels that show their whole
// text, a dialog taller than the screen that scrolls to its button, Escape's button.
#include "tests/platform/gui/display/display_fixture.h"

#include "platform/gui/gui_fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <string>
#include <vector>

namespace {

std::vector<GuiElement*> g_pressed;

int on_press(GuiElement* e) {
  g_pressed.push_back(e);
  return GUI_CLOSE;
}

class FittingDialogs : public DisplayGui {
 protected:
  void SetUp() override {
    DisplayGui::SetUp();
    g_pressed.clear();
    gui_register_callback("press_cb", on_press);
  }
  void TearDown() override {
    gui_register_callback("press_cb", nullptr);
    DisplayGui::TearDown();
  }
  // Runs the loop until the dialog's window has drawn all it was asked to.
  void wait_drawn(GuiElement* dialog) {
    Fl_Window* window = dialog->native_dialog->window;
    EXPECT_TRUE(run_until([window] { return !window->damage(); })) << "the dialog was not redrawn";
  }
};

// How a label at its natural size compares with the same label given room to spare.
struct LabelInk {
  int ink = 0;        // text pixels of the roomy label within the natural width
  int beyond = 0;     // and beyond it
  int differing = 0;  // pixels where the natural-size label differs from the roomy one
  bool whole() const { return ink > 20 && beyond == 0 && differing == 0; }
};

LabelInk compare_labels(GuiElement* natural, GuiElement* roomy) {
  LabelInk r;
  const int h = natural->h;
  const std::vector<ScreenPixel> drawn = DisplayGui::grab(DisplayGui::screen_x(natural), DisplayGui::screen_y(natural), natural->w, h);
  const std::vector<ScreenPixel> whole = DisplayGui::grab(DisplayGui::screen_x(roomy), DisplayGui::screen_y(roomy), roomy->w, h);
  if (drawn.size() != size_t(natural->w) * size_t(h) || whole.size() != size_t(roomy->w) * size_t(h)) return r;
  const ScreenPixel background = whole[size_t(roomy->w) - 1];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < roomy->w; ++x) {
      const ScreenPixel& p = whole[size_t(y) * size_t(roomy->w) + size_t(x)];
      if (x >= natural->w) {
        r.beyond += p != background;
        continue;
      }
      r.ink += p != background;
      r.differing += drawn[size_t(y) * size_t(natural->w) + size_t(x)] != p;
    }
  return r;
}

struct LabelCase {
  const char* name;
  const char* created;  // the title the label is made with
  const char* later;    // set once shown; null for none
  const char* font;     // null: the dialog font
};

TEST_F(FittingDialogs, LabelsShowTheirWholeText) {
  const LabelCase cases[] = {
      {"title at creation", "Brightness: 0", nullptr, nullptr},
      {"title set before the first show", "", nullptr, nullptr},
      {"title grown once shown", "Brightness: 0", "Brightness: 100", nullptr},
      {"other font", "Contrast: 32", nullptr, "COURIER_NORMAL_10"},
      {"UTF-8 text", "Schärfe: ÿ", nullptr, nullptr},
  };
  int row = 0;
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuiElement* natural = gui_create_label(c.created);
    GuiElement* roomy = gui_create_label(c.created);
    if (!*c.created) {
      gui_set_attribute(natural, "TITLE", "Gain: 7");
      gui_set_attribute(roomy, "TITLE", "Gain: 7");
    }
    gui_set_attribute(roomy, "RASTERSIZE", "400x");
    for (GuiElement* label : {natural, roomy})
      if (c.font) gui_set_attribute(label, "FONT", c.font);
    GuiElement* dialog = gui_create_dialog(gui_set_attributes(gui_create_vbox(natural, roomy), "GAP=4, MARGIN=8x8"));
    gui_set_attribute_format(dialog, "TITLE", "labels %d", row);
    show(dialog, 40, 40 + 120 * row++);
    if (c.later) {
      gui_set_attribute(natural, "TITLE", c.later);
      gui_set_attribute(roomy, "TITLE", c.later);
    }
    // A label at its natural size draws exactly what the same label draws with room to
    // spare: no character is clipped. Compared once the window is redrawn and what FLTK drew
    // has reached the server: before that both may still show the old title.
    ASSERT_GT(roomy->w, natural->w + 20);
    Fl_Window* window = dialog->native_dialog->window;
    LabelInk seen;
    run_until([&] {
      if (window->damage()) return false;
      XSync(fl_display, False);
      return (seen = compare_labels(natural, roomy)).whole();
    });
    EXPECT_GT(seen.ink, 20) << "no text was drawn";
    EXPECT_EQ(seen.beyond, 0) << "the text is wider than the label's natural size";
    EXPECT_EQ(seen.differing, 0) << "the label at its natural size draws less than its whole text";
  }
}

// A column of many rows and an OK button below them, as a device with many settings gives.
GuiElement* tall_dialog(int rows, GuiElement** ok) {
  std::vector<GuiElement*> children;
  for (int i = 0; i < rows; ++i) {
    GuiElement* label = gui_create_label("");
    gui_set_attribute_format(label, "TITLE", "Setting %d: %d", i, i * 7);
    children.push_back(label);
  }
  *ok = gui_create_button("OK", "press_cb");
  children.push_back(gui_create_hbox(gui_create_fill(), *ok));
  GuiElement* dialog = gui_create_dialog(gui_set_attributes(gui_create_vbox_list(children.data(), children.size()),
                                                            "GAP=4, MARGIN=8x8"));
  gui_set_attribute(dialog, "TITLE", "Tall");
  gui_set_attribute(dialog, "SCROLL", "YES");
  return dialog;
}

TEST_F(FittingDialogs, ADialogTallerThanTheScreenScrollsToItsButton) {
  GuiElement* ok = nullptr;
  GuiElement* dialog = tall_dialog(120, &ok);
  show(dialog, -1, -1);
  Fl_Window* window = dialog->native_dialog->window;
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, 0);
  ASSERT_GT(dialog->natural_h, sh) << "the dialog would fit: nothing to test";
  // The window lies inside the screen's work area.
  EXPECT_GE(window->y(), sy);
  EXPECT_LE(window->y() + window->h(), sy + sh);
  EXPECT_GE(window->x(), sx);
  EXPECT_LE(window->x() + window->w(), sx + sw);
  // The rows keep their natural width beside the scroll bar.
  EXPECT_GE(window->w(), dialog->natural_w + Fl::scrollbar_size());

  // The OK button starts below the window; the wheel scrolls down to it, and it stays put
  // once the bottom is reached.
  Fl_Widget* button = ok->widget;
  const Fl_Scrollbar& bar = dialog->native_dialog->scroll->scrollbar;
  auto button_in_view = [&] { return button->y() >= 0 && button->y() + button->h() <= window->h(); };
  EXPECT_FALSE(button_in_view());
  in_background("xdotool mousemove " + std::to_string(window->x() + window->w() / 2) + " " +
                std::to_string(window->y() + window->h() / 2) + " && xdotool click --repeat 400 --delay 2 5");
  ASSERT_TRUE(run_until([&] { return bar.value() >= bar.maximum() && button_in_view(); }))
      << "the wheel never scrolled the OK button into view";
  wait_drawn(dialog);
  xdotool("mousemove " + std::to_string(window->x() + button->x() + button->w() / 2) + " " +
          std::to_string(window->y() + button->y() + button->h() / 2) + " click 1");
  ASSERT_TRUE(run_until([] { return !g_pressed.empty(); })) << "the OK button was not pressed";
  EXPECT_EQ(g_pressed, std::vector<GuiElement*>{ok});
  EXPECT_FALSE(gui_script_visible(dialog));
}

TEST_F(FittingDialogs, ADialogThatFitsIsShownAsItIs) {
  GuiElement* ok = nullptr;
  GuiElement* dialog = tall_dialog(5, &ok);
  show(dialog, -1, -1);
  EXPECT_EQ(dialog->native_dialog->scroll, nullptr);
  EXPECT_EQ(dialog->native_dialog->window->w(), dialog->natural_w);
  EXPECT_EQ(dialog->native_dialog->window->h(), dialog->natural_h);
}

TEST_F(FittingDialogs, EscapeRunsTheButtonTheDialogNamesForIt) {
  GuiElement* ok = nullptr;
  GuiElement* dialog = tall_dialog(120, &ok);
  gui_set_handle("tall_ok", ok);
  gui_set_attribute(dialog, "DEFAULTESC", "tall_ok");
  show(dialog, -1, -1);
  in_background(keys_to("Tall", "Escape"));
  ASSERT_TRUE(run_until([] { return !g_pressed.empty(); })) << "Escape did not press OK";
  EXPECT_EQ(g_pressed, std::vector<GuiElement*>{ok});
  EXPECT_FALSE(gui_script_visible(dialog));
  gui_set_handle("tall_ok", nullptr);
}

}  // namespace
