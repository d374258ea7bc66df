// The FLTK widgets behind buttons, toggles, valuators, canvases and dialog windows.
#include "platform/gui/gui_fltk_widgets.h"

#include "platform/gui/gui_image.h"
#include "platform/gui/gui_layout.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/gl.h>

#include <algorithm>
#include <cstdio>

GuiWindow::GuiWindow(GuiElement* d, int w, int h) : Fl_Double_Window(w, h), dialog(d) {}

void GuiWindow::resize(int x, int y, int w, int h) {
  const bool resized = w != this->w() || h != this->h();
  Fl_Double_Window::resize(x, y, w, h);
  if (resized) gui_fltk_layout(dialog);
}

GuiElement* gui_image_named(const char* name) {
  GuiElement* e = gui_get_handle(name);
  return e && e->cls == GuiClass::Image ? e : nullptr;
}

void gui_draw_image(GuiElement* image, int x, int y, Fl_Color face) {
  GuiRgb background;
  Fl::get_color(face, background.r, background.g, background.b);
  std::vector<unsigned char> rgb = gui_image_rgb(image, background);
  if (rgb.empty()) return;
  fl_draw_image(rgb.data(), x, y, image->image_width, image->image_height, 3);
}

GuiButton::GuiButton(GuiElement* e, int x, int y, int w, int h) : Fl_Button(x, y, w, h), element(e) {}

void GuiButton::draw() {
  const bool down = value() != 0;
  Fl_Color face = down ? selection_color() : color();
  draw_box(down ? (down_box() ? down_box() : fl_down(box())) : box(), face);
  // An inactive control's face is drawn a shade off; the picture's background follows it.
  if (!active_r()) face = fl_inactive(face);
  // The picture is looked up each time it is drawn, so a name may be bound later.
  GuiElement* image = nullptr;
  if (!active_r()) image = gui_image_named(gui_get_attribute(element, "IMINACTIVE"));
  if (!image) image = gui_image_named(gui_get_attribute(element, "IMAGE"));
  if (image) {
    const int shift = down ? 1 : 0;
    gui_draw_image(image, x() + (w() - image->image_width) / 2 + shift,
                   y() + (h() - image->image_height) / 2 + shift, face);
  } else {
    draw_label();
  }
  if (Fl::focus() == this) draw_focus();
}

GuiValuator::GuiValuator(GuiElement* e, int x, int y, int w, int h)
    : Fl_Slider(x, y, w, h), element(e) {
  type(FL_HOR_NICE_SLIDER);
  bounds(0.0, 1.0);
  value(0.0);
  slider_size(0.1);
  when(FL_WHEN_NEVER);
}

double GuiValuator::value_at(int pointer_x) const {
  const int knob = std::max(1, static_cast<int>(slider_size() * (w() - 4) + 0.5));
  const int travel = w() - 4 - knob;
  if (travel <= 0) return 0.0;
  double v = static_cast<double>(pointer_x - x() - 2 - knob / 2) / travel;
  return std::min(1.0, std::max(0.0, v));
}

int GuiValuator::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      value(value_at(Fl::event_x()));
      redraw();
      return 1;
    case FL_DRAG: {
      if (!(Fl::event_state() & FL_BUTTON1)) return 1;
      value(value_at(Fl::event_x()));
      redraw();
      GuiEventArgs args;
      args.has_double = true;
      args.d = value();
      gui_dispatch(element, "MOUSEMOVE_CB", args);
      return 1;
    }
    case FL_RELEASE:
      return 1;
    default:
      return Fl_Slider::handle(event);
  }
}

GuiGlCanvas::GuiGlCanvas(GuiElement* e, int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h), element(e) {}

void GuiGlCanvas::show() {
  // Without a pixel format the canvas stays an empty area of its dialog.
  if (usable) Fl_Gl_Window::show();
}

void GuiGlCanvas::flush() {
  // The program's repaint swaps the buffers itself; FLTK's own flush would swap once more.
  if (!usable) return;
  make_current();
  if (!context()) {
    usable = false;
    std::fputs("Could not create a rendering context.\n", stderr);
    return;
  }
  draw();
}

void GuiGlCanvas::draw() {
  if (w() != reported_w || h() != reported_h) {
    reported_w = w();
    reported_h = h();
    // "RESIZE_CB" replaces the canvas's own handling, which only sets the viewport.
    if (gui_has_callback(element, "RESIZE_CB")) {
      GuiEventArgs args;
      args.ints = 2;
      args.i1 = w();
      args.i2 = h();
      gui_dispatch(element, "RESIZE_CB", args);
      make_current();
    } else {
      glViewport(0, 0, w(), h());
    }
  }
  gui_dispatch(element, "ACTION", GuiEventArgs{});
}

int GuiGlCanvas::handle(int event) {
  // Pointer and keys pass to the dialog; the canvas itself only draws.
  return event == FL_SHOW || event == FL_HIDE ? Fl_Gl_Window::handle(event) : 0;
}
