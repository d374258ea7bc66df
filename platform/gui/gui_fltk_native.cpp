// The native side over FLTK: display, widgets made at a dialog's first show, live attributes,
// the loop's polling and the OpenGL canvases.
#include "platform/gui/gui_native.h"

#include "platform/gui/gui_fltk_widgets.h"
#include "platform/gui/gui_layout.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool g_open = false;
bool g_display_opened = false;
bool g_glut = false;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The overlay draws GLUT's shapes into our canvases; GLUT opens no window of its own. It starts
// once, with the first canvas: by then the display's GL driver is loaded for FLTK too, so
// GLUT's own connection closing at exit does not unload it under the leak checker.
void start_glut() {
  if (g_glut) return;
  int argc = 1;
  char name[] = "talmora";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  g_glut = true;
}

// "COURIER_NORMAL_10": face, style and size in points.
void apply_font(Fl_Widget* w, const char* font) {
  w->labelfont(kDialogFont);
  w->labelsize(kDialogFontSize);
  if (!font) return;
  char face[32] = {0}, style[32] = {0};
  int points = 0;
  if (std::sscanf(font, "%31[A-Za-z]_%31[A-Za-z]_%d", face, style, &points) != 3 || points <= 0)
    return;
  Fl_Font base = kDialogFont;
  if (!strcasecmp(face, "COURIER")) base = FL_COURIER;
  if (!strcasecmp(face, "TIMES")) base = FL_TIMES;
  int offset = 0;
  if (!strcasecmp(style, "BOLD")) offset = FL_BOLD;
  if (!strcasecmp(style, "ITALIC")) offset = FL_ITALIC;
  if (!strcasecmp(style, "BOLDITALIC")) offset = FL_BOLD_ITALIC;
  w->labelfont(base + offset);
  // Points at the usual 96 pixels per inch.
  w->labelsize(std::max(1, (points * 96 + 36) / 72));
}

GuiElement* image_of(GuiElement* e) { return gui_image_named(gui_get_attribute(e, "IMAGE")); }

// FLTK draws a label aligned to the left 3 pixels in from each side of its box and clips it
// there: the box must hold the text and both insets, or the last character is cut.
constexpr int kLabelInset = 3;

void leaf_size(GuiElement* e, const GuiMetrics& m, int* w, int* h) {
  const char* title = gui_get_attribute(e, "TITLE");
  if (!title) title = "";
  switch (e->cls) {
    case GuiClass::Label: {
      Fl_Box probe(0, 0, 0, 0);
      apply_font(&probe, gui_get_attribute(e, "FONT"));
      fl_font(probe.labelfont(), probe.labelsize());
      *w = static_cast<int>(std::ceil(fl_width(title))) + 2 * kLabelInset;
      *h = fl_height() + 2;
      break;
    }
    case GuiClass::Button:
    case GuiClass::Toggle:
      if (GuiElement* image = image_of(e)) {
        *w = image->image_width + 6;
        *h = image->image_height + 6;
      } else {
        fl_font(kDialogFont, kDialogFontSize);
        *w = static_cast<int>(fl_width(title)) + 2 * m.char_width + 4;
        *h = fl_height() + 8;
      }
      break;
    default:
      *w = *h = 0;
      break;
  }
}

GuiMetrics dialog_metrics() {
  GuiMetrics m;
  m.char_width = gui_char_width();
  m.char_height = gui_char_height();
  m.frame_border = 2;
  m.leaf_size = leaf_size;
  return m;
}

int menu_bar_height(const GuiElement* dialog) {
  if (!dialog->menu) return 0;
  fl_font(kDialogFont, kDialogFontSize);
  return fl_height() + 10;
}

// A title set on a shown label or button that no longer fits its place lays its dialog out
// again, so that the whole text shows.
void relayout_if_outgrown(GuiElement* e) {
  if (e->cls != GuiClass::Label && e->cls != GuiClass::Button && e->cls != GuiClass::Toggle) return;
  int w = 0, h = 0;
  leaf_size(e, dialog_metrics(), &w, &h);
  int uw, uh;
  gui_user_size(e, dialog_metrics(), &uw, &uh);
  GuiElement* dialog = gui_dialog_of(e);
  if (dialog && ((uw < 0 && w > e->w) || (uh < 0 && h > e->h))) gui_fltk_layout(dialog);
}

bool inactive(GuiElement* e) { return gui_value_is(gui_get_attribute(e, "ACTIVE"), "NO"); }

void apply_active(GuiElement* e) {
  if (e->widget) {
    if (inactive(e)) {
      e->widget->deactivate();
    } else {
      e->widget->activate();
    }
  }
  if (e->menu_dialog && e->menu_index >= 0) {
    GuiNativeDialog* n = e->menu_dialog->native_dialog;
    Fl_Menu_Item& item = n->menu_items[static_cast<size_t>(e->menu_index)];
    if (inactive(e)) {
      item.deactivate();
    } else {
      item.activate();
    }
    n->menu_bar->redraw();
  }
  for (GuiElement* c : e->children) apply_active(c);
  if (e->menu) apply_active(e->menu);
}

void dispatch_action(Fl_Widget*, void* data) {
  gui_deliver_command(static_cast<GuiElement*>(data), "ACTION", GuiEventArgs{});
}

void dispatch_toggle(Fl_Widget* w, void* data) {
  GuiEventArgs args;
  args.ints = 1;
  args.i1 = static_cast<Fl_Button*>(w)->value() ? 1 : 0;
  gui_deliver_command(static_cast<GuiElement*>(data), "ACTION", args);
}

void dispatch_menu_item(Fl_Widget*, void* data) {
  GuiEventArgs args;
  args.ints = 1;  // whether the item is checked: never, here
  gui_deliver_command(static_cast<GuiElement*>(data), "ACTION", args);
}

void window_closed(Fl_Widget* w, void*) {
  GuiElement* dialog = static_cast<GuiWindow*>(w)->dialog;
  // FLTK closes a window on Escape too; a dialog closes only by its close box, or on Escape
  // by the button it names for it.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    GuiElement* cancel = gui_get_handle(gui_get_attribute(dialog, "DEFAULTESC"));
    if (cancel && cancel->cls == GuiClass::Button) gui_deliver_command(cancel, "ACTION", GuiEventArgs{});
    return;
  }
  gui_deliver_close(dialog);
}

// Pixel format of the canvases: RGBA, 8 bits per colour, 16 depth bits. FLTK keeps the
// pointer, so the lists live as long as the program.
const int* canvas_format(GuiElement* canvas) {
  static const int single_buffer[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                      GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
  static const int double_buffer[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                      GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER,
                                      None};
  return gui_value_is(gui_get_attribute(canvas, "BUFFER"), "DOUBLE") ? double_buffer
                                                                       : single_buffer;
}

void make_widget(GuiElement* e) {
  const char* title = gui_get_attribute(e, "TITLE");
  switch (e->cls) {
    case GuiClass::Frame: {
      Fl_Box* box = new Fl_Box(FL_ENGRAVED_FRAME, 0, 0, 1, 1, nullptr);
      e->widget = box;
      break;
    }
    case GuiClass::Label: {
      Fl_Box* box = new Fl_Box(0, 0, 1, 1);
      box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      box->copy_label(title ? title : "");
      apply_font(box, gui_get_attribute(e, "FONT"));
      e->widget = box;
      break;
    }
    case GuiClass::Button:
    case GuiClass::Toggle: {
      GuiButton* b = new GuiButton(e, 0, 0, 1, 1);
      b->copy_label(title ? title : "");
      b->labelfont(kDialogFont);
      b->labelsize(kDialogFontSize);
      if (e->cls == GuiClass::Toggle) {
        b->type(FL_TOGGLE_BUTTON);
        b->value(gui_value_is(gui_own_attribute(e, "VALUE"), "ON") ? 1 : 0);
        b->callback(dispatch_toggle, e);
      } else {
        b->callback(dispatch_action, e);
      }
      e->widget = b;
      break;
    }
    case GuiClass::Valuator: {
      GuiValuator* v = new GuiValuator(e, 0, 0, 1, 1);
      if (const char* value = gui_own_attribute(e, "VALUE")) v->value(std::atof(value));
      e->widget = v;
      break;
    }
    case GuiClass::Canvas: {
      GuiGlCanvas* c = new GuiGlCanvas(e, 0, 0, 1, 1);
      c->end();
      const int* format = canvas_format(e);
      if (!Fl_Gl_Window::can_do(format) || !c->mode(format)) {
        std::fputs("No appropriate pixel format\n", stderr);
        c->usable = false;
      } else {
        start_glut();
      }
      e->widget = c;
      break;
    }
    default:
      break;
  }
  if (e->widget) {
    if (const char* tip = gui_get_attribute(e, "TIP")) e->widget->copy_tooltip(tip);
  }
  for (GuiElement* c : e->children) make_widget(c);
}

void add_menu_items(GuiElement* dialog, GuiElement* menu, std::vector<Fl_Menu_Item>* items) {
  for (GuiElement* c : menu->children) {
    Fl_Menu_Item item{};
    const char* title = gui_get_attribute(c, "TITLE");
    item.text = title ? title : "";
    switch (c->cls) {
      case GuiClass::Separator:
        if (!items->empty()) items->back().flags |= FL_MENU_DIVIDER;
        continue;
      case GuiClass::MenuItem:
        item.callback_ = dispatch_menu_item;
        item.user_data_ = c;
        break;
      case GuiClass::Submenu:
        item.flags = FL_SUBMENU;
        break;
      default:
        continue;
    }
    c->menu_dialog = dialog;
    c->menu_index = static_cast<int>(items->size());
    items->push_back(item);
    if (c->cls == GuiClass::Submenu) {
      if (!c->children.empty()) add_menu_items(dialog, c->children.front(), items);
      items->push_back(Fl_Menu_Item{});
    }
  }
}

// Slots a menu takes in FLTK's flat item array: one per entry, a submenu's items and their end
// mark, and the menu's own end mark.
int count_menu_slots(GuiElement* menu) {
  int n = 1;
  for (GuiElement* c : menu->children) {
    n += 1;
    if (c->cls == GuiClass::Submenu && !c->children.empty()) n += count_menu_slots(c->children.front());
  }
  return n;
}

void build_menu(GuiElement* dialog, GuiNativeDialog* n, int width, int height) {
  // The item array must never move once the menu bar points into it.
  n->menu_items.reserve(static_cast<size_t>(count_menu_slots(dialog->menu)));
  add_menu_items(dialog, dialog->menu, &n->menu_items);
  n->menu_items.push_back(Fl_Menu_Item{});
  n->menu_bar = new Fl_Menu_Bar(0, 0, width, height);
  n->menu_bar->textfont(kDialogFont);
  n->menu_bar->textsize(kDialogFontSize);
  n->menu_bar->menu(n->menu_items.data());
}

void place_widgets(GuiElement* e) {
  if (e->widget) e->widget->resize(e->x, e->y, e->w, e->h);
  for (GuiElement* c : e->children) place_widgets(c);
}

// Room left on the screen's work area for the window manager's title bar and borders.
constexpr int kWindowFrameAllowance = 40;

bool scrolls(GuiElement* dialog) { return gui_value_is(gui_get_attribute(dialog, "SCROLL"), "YES"); }

// The largest client area a scrolling dialog may take: the work area less the frame.
void scroll_limit(int* w, int* h) {
  int x, y;
  Fl::screen_work_area(x, y, *w, *h, 0);
  *w = std::max(1, *w - kWindowFrameAllowance);
  *h = std::max(1, *h - kWindowFrameAllowance);
}

void create_dialog(GuiElement* dialog) {
  GuiMetrics m = dialog_metrics();
  gui_layout_measure(dialog, m);
  // "RASTERSIZE" is the client area below the menu bar; it is never smaller than the contents
  // unless "SHRINK" allows it.
  int w, h;
  gui_user_size(dialog, m, &w, &h);
  const bool shrink = gui_value_is(gui_get_attribute(dialog, "SHRINK"), "YES");
  if (w < 0 || (!shrink && w < dialog->natural_w)) w = dialog->natural_w;
  if (h < 0 || (!shrink && h < dialog->natural_h)) h = dialog->natural_h;
  w = std::max(w, 1);
  h = std::max(h, 1);
  const int mh = menu_bar_height(dialog);
  // Contents that do not fit the work area scroll, in a window that fits it; a scroll bar
  // takes its width beside them.
  int limit_w = 0, limit_h = 0;
  bool scroll = false;
  if (scrolls(dialog)) {
    scroll_limit(&limit_w, &limit_h);
    scroll = w > limit_w || h + mh > limit_h;
  }
  if (scroll) {
    if (h + mh > limit_h) w += Fl::scrollbar_size();
    w = std::min(w, limit_w);
    h = std::max(1, std::min(h, limit_h - mh));
  }

  auto* n = new GuiNativeDialog;
  dialog->native_dialog = n;
  n->window = new GuiWindow(dialog, w, h + mh);
  n->window->begin();
  if (dialog->menu) build_menu(dialog, n, w, mh);
  if (scroll) n->scroll = new Fl_Scroll(0, mh, w, h);
  for (GuiElement* c : dialog->children) make_widget(c);
  if (scroll) n->scroll->end();
  n->window->end();
  n->window->resizable(n->window);
  if (scroll) {
    n->window->size_range(std::min(w, std::max(1, dialog->natural_w)), std::min(h + mh, 1 + mh));
  } else {
    n->window->size_range(shrink ? 1 : std::max(1, dialog->natural_w),
                          shrink ? 1 : std::max(1, dialog->natural_h + mh));
  }
  n->window->callback(window_closed);
  if (const char* title = gui_get_attribute(dialog, "TITLE")) n->window->copy_label(title);
  apply_active(dialog);
  gui_fltk_layout(dialog);
}

}  // namespace

int gui_char_width() {
  fl_font(kDialogFont, kDialogFontSize);
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return std::max(1, static_cast<int>(fl_width(alphabet) / 52 + 0.5));
}

int gui_char_height() {
  fl_font(kDialogFont, kDialogFontSize);
  return std::max(1, fl_height());
}

void gui_fltk_layout(GuiElement* dialog) {
  GuiNativeDialog* n = dialog->native_dialog;
  if (!n) return;
  GuiMetrics m = dialog_metrics();
  gui_layout_measure(dialog, m);
  const int mh = n->menu_bar ? menu_bar_height(dialog) : 0;
  if (n->menu_bar) n->menu_bar->resize(0, 0, n->window->w(), mh);
  const int w = n->window->w(), h = n->window->h() - mh;
  if (!n->scroll) {
    gui_layout_place(dialog, m, 0, mh, w, h);
    for (GuiElement* c : dialog->children) place_widgets(c);
    n->window->redraw();
    return;
  }
  // The contents keep at least their natural size and are placed as if not scrolled; the
  // scroll position is then restored as far as it is still possible.
  n->scroll->resize(0, mh, w, h);
  const int bar = Fl::scrollbar_size();
  const int content_w = std::max(dialog->natural_w, w - (dialog->natural_h > h ? bar : 0));
  const int content_h = std::max(dialog->natural_h, h - (content_w > w ? bar : 0));
  const int view_w = w - (content_h > h ? bar : 0), view_h = h - (content_w > w ? bar : 0);
  const int sx = std::min(n->scroll->xposition(), std::max(0, content_w - view_w));
  const int sy = std::min(n->scroll->yposition(), std::max(0, content_h - view_h));
  n->scroll->scroll_to(0, 0);
  gui_layout_place(dialog, m, 0, mh, content_w, content_h);
  for (GuiElement* c : dialog->children) place_widgets(c);
  n->scroll->scroll_to(sx, sy);
  n->window->redraw();
}

namespace {

void drain_wake_pipe(int fd, void*) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

// An open pull-down menu runs FLTK's own loop with the pointer grabbed until it is closed.
// Escape closes it choosing nothing; FLTK gives keys to the grabbing menu. The key is handed
// to FLTK directly: one sent through the X server did not reach the menu. FLTK 1.3 has no
// public way to hand it a key, so its event fields are written here; they may change with any
// other version, so an upgrade must stop the build here rather than break the feature.
// Returns whether a menu was open.
#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "close_open_menu writes FLTK 1.3's event fields: check them against this FLTK version"
#endif
bool close_open_menu() {
  Fl_Window* menu = Fl::grab();
  if (!menu) return false;
  Fl::e_keysym = FL_Escape;
  Fl::e_state = 0;
  Fl::e_length = 0;
  Fl::e_text = const_cast<char*>("");
  Fl::handle(FL_KEYBOARD, menu);
  return true;
}

// Runs before every wait, in every loop: once the end is requested, an open menu closes and
// the modal windows go (FLTK's own message boxes and questions too, whose loops are not ours),
// so that the loop waiting in one returns and its caller takes it as cancelled.
void close_modal_windows_on_end_request(void*) {
  if (!gui_loop_end_requested()) return;
  const bool menu_closed = close_open_menu();
  std::vector<Fl_Window*> modal;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->modal() && w->shown()) modal.push_back(w);
  for (Fl_Window* w : modal) w->hide();
  // The wait that follows must not sleep: its loop has to see the window gone.
  if (menu_closed || !modal.empty()) gui_wake_loop();
}

// FLTK drops a window's close box while a pull-down menu or a modal window holds the input. The
// program is then waiting for the user there (inside a callback, or in a menu whose choice would
// run on after the close): the close box of its own window (one shown outside every loop) is
// taken as a request to end, as a termination signal is, and the menu or dialog closes as
// cancelled. Other windows' close boxes are dropped, as FLTK does.
int close_box_while_input_is_held(void* event, void*) {
  const XEvent* x = static_cast<const XEvent*>(event);
  if (x->type != ClientMessage || (!Fl::grab() && !Fl::modal())) return 0;
  static const Atom protocols = XInternAtom(fl_display, "WM_PROTOCOLS", False);
  static const Atom delete_window = XInternAtom(fl_display, "WM_DELETE_WINDOW", False);
  if (x->xclient.message_type != protocols ||
      static_cast<Atom>(x->xclient.data.l[0]) != delete_window)
    return 0;
  auto* window = dynamic_cast<GuiWindow*>(fl_find(x->xclient.window));
  if (!window || !window->dialog || !window->dialog->shown_outside_loops) return 0;
  gui_request_loop_end();
  return 1;
}

void watch_end_requests() {
  const int fd = gui_wake_pipe_open();
  if (fd >= 0) Fl::add_fd(fd, FL_READ, drain_wake_pipe);
  Fl::add_check(close_modal_windows_on_end_request);
  Fl::add_system_handler(close_box_while_input_is_held, nullptr);
}

}  // namespace

bool gui_native_open() {
  if (g_open) return true;
  // The display and GLUT stay open for the rest of the process once opened: neither FLTK nor
  // freeglut can be started a second time after closing.
  if (!g_display_opened) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
    fl_close = fl_ok;  // the message box's one button reads "OK"
    g_display_opened = true;
    watch_end_requests();
  }
  g_open = true;
  return true;
}

bool gui_native_is_open() { return g_open; }

void gui_native_close() {
  for (auto& e : gui_all_elements()) {
    if (e->native_dialog) {
      e->native_dialog->window->hide();
      delete e->native_dialog->window;  // and every widget inside it
      delete e->native_dialog;
      e->native_dialog = nullptr;
    }
  }
  if (g_open) Fl::check();
  g_open = false;
}

void gui_native_attribute_changed(GuiElement* e, const char* name) {
  if (!e->widget && !e->native_dialog && e->menu_index < 0) return;
  // "VALUE" is the new setting itself, not the control's live state.
  const char* value = is(name, "VALUE") ? gui_own_attribute(e, name) : gui_get_attribute(e, name);
  if (is(name, "ACTIVE")) {
    apply_active(e);
  } else if (is(name, "TITLE")) {
    if (e->native_dialog) e->native_dialog->window->copy_label(value ? value : "");
    if (e->widget) {
      e->widget->copy_label(value ? value : "");
      e->widget->redraw();
      relayout_if_outgrown(e);
    }
    if (e->menu_dialog && e->menu_index >= 0) {
      e->menu_dialog->native_dialog->menu_items[static_cast<size_t>(e->menu_index)].text =
          value ? value : "";
      e->menu_dialog->native_dialog->menu_bar->redraw();
    }
  } else if (is(name, "VALUE") && e->widget) {
    if (e->cls == GuiClass::Toggle) {
      static_cast<Fl_Button*>(e->widget)->value(gui_value_is(value, "ON") ? 1 : 0);
    } else if (e->cls == GuiClass::Valuator && value) {
      static_cast<GuiValuator*>(e->widget)->value(std::min(1.0, std::max(0.0, std::atof(value))));
    }
    e->widget->redraw();
  } else if (is(name, "TIP") && e->widget) {
    e->widget->copy_tooltip(value);
  } else if ((is(name, "IMAGE") || is(name, "IMINACTIVE")) && e->widget) {
    e->widget->redraw();
  } else if (is(name, "FONT") && e->widget) {
    apply_font(e->widget, value);
    e->widget->redraw();
  }
}

bool gui_native_live_value(GuiElement* e, const char* name, std::string* value) {
  if (!e->widget || !is(name, "VALUE")) return false;
  if (e->cls == GuiClass::Toggle) {
    *value = static_cast<Fl_Button*>(e->widget)->value() ? "ON" : "OFF";
    return true;
  }
  if (e->cls == GuiClass::Valuator) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", static_cast<GuiValuator*>(e->widget)->value());
    *value = text;
    return true;
  }
  return false;
}

const char* gui_native_wid(GuiElement* e) {
  Fl_Window* window = nullptr;
  if (e->native_dialog) window = e->native_dialog->window;
  if (e->cls == GuiClass::Canvas && e->widget) window = static_cast<Fl_Window*>(e->widget);
  if (!window || !window->shown()) return nullptr;
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(fl_xid(window)));
}

int gui_native_show(GuiElement* dialog, int x, int y) {
  if (!dialog->native_dialog) create_dialog(dialog);
  GuiWindow* window = dialog->native_dialog->window;
  int sx, sy, sw, sh;
  // A dialog sized to the work area is centred on it, clear of the desktop's panels.
  if (dialog->native_dialog->scroll) {
    Fl::screen_work_area(sx, sy, sw, sh, 0);
  } else {
    Fl::screen_xywh(sx, sy, sw, sh, 0);
  }
  const int px = x == -1 ? sx + (sw - window->w()) / 2 : x;
  const int py = y == -1 ? sy + (sh - window->h()) / 2 : y;
  window->position(px, py);
  window->show();
  if (!window->shown()) return GUI_ERROR;
  Fl::flush();
  return GUI_OK;
}

void gui_native_hide(GuiElement* dialog) {
  if (dialog->native_dialog) dialog->native_dialog->window->hide();
}

bool gui_native_poll(bool wait) {
  if (wait) {
    Fl::wait();
  } else {
    Fl::check();
  }
  return Fl::ready() != 0;
}

void gui_native_make_current(GuiElement* canvas) {
  auto* c = static_cast<GuiGlCanvas*>(canvas->widget);
  if (!c || !c->usable || !c->shown()) return;
  c->make_current();
  if (!c->context()) {
    c->usable = false;
    std::fputs("Could not create a rendering context.\n", stderr);
  }
}

void gui_native_swap_buffers(GuiElement* canvas) {
  auto* c = static_cast<GuiGlCanvas*>(canvas->widget);
  if (c && c->usable && c->shown()) c->swap_buffers();
}
