// The element tree, string attributes with inheritance, handles, globals and callbacks.
#include "platform/gui/gui_element.h"

#include "platform/gui/gui_native.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <strings.h>

// Holds the elements and their attributes, and turns named events into calls of bound functions.
// An element's attribute gives a callback name, g_callbacks maps that name to a typed function,
// and gui_dispatch joins the two when the event happens. User commands come in through
// gui_deliver_command and gui_deliver_close, which act at once or queue them while the window is
// busy; gui_run_held_commands replays the queue later. This flag carries a GUI_CLOSE answer out to
// the running loop and also stops the replay.
bool g_callback_closed_loop = false;

namespace {

// Values are the caller's pointers, so a text must stay alive for as long as its name is set.
std::map<std::string, const char*> g_globals;
std::map<std::string, GuiElement*> g_handles;
std::map<std::string, GuiBinding> g_callbacks;

// The idle function is running: it may wait in a message box, and every window counts as busy.
int g_idle_running = 0;

struct HeldCommand {
  GuiElement* element;  // valid until gui_close, which drops what is held
  std::string event;
  GuiEventArgs args;
};
// Kept in order of arrival; an entry whose window is still busy is passed over without losing its
// place.
std::deque<HeldCommand> g_held;

bool busy(const GuiElement* dialog) {
  return g_idle_running > 0 || (dialog && dialog->callbacks_running > 0);
}

// Counts a callback as running in its element's dialog for as long as it lives.
class RunningCallback {
 public:
  // A null dialog is accepted: an element outside any dialog is counted nowhere. Counting by
  // object lifetime keeps the early returns in gui_dispatch balanced.
  explicit RunningCallback(GuiElement* dialog) : dialog_(dialog) {
    if (dialog_) ++dialog_->callbacks_running;
  }
  ~RunningCallback() {
    if (dialog_) --dialog_->callbacks_running;
  }
  // A copy would count down twice for a single count up.
  RunningCallback(const RunningCallback&) = delete;
  RunningCallback& operator=(const RunningCallback&) = delete;

 private:
  GuiElement* dialog_;
};

// Names whose value an element never takes from its ancestors.
bool inherited_name(const char* name) {
  // Names are compared with exact case. ACTIVE set to NO on a box reaches its children, while its
  // SIZE stays its own.
  static const char* const own_only[] = {"SIZE", "RASTERSIZE", "X", "Y", "VALUE", "TITLE",
                                         "ALIGNMENT"};
  for (const char* n : own_only)
    if (std::strcmp(n, name) == 0) return false;
  return true;
}

// The toolkit's defaults for the names it knows; null for the rest.
const char* default_attribute(const GuiElement* e, const char* name) {
  if (std::strcmp(name, "ACTIVE") == 0) return "YES";
  switch (e->cls) {
    case GuiClass::Valuator:
      if (std::strcmp(name, "SIZE") == 0) return "80x18";
      if (std::strcmp(name, "VALUE") == 0) return "0";
      if (std::strcmp(name, "MIN") == 0) return "0";
      if (std::strcmp(name, "MAX") == 0) return "1";
      if (std::strcmp(name, "TYPE") == 0) return "HORIZONTAL";
      break;
    case GuiClass::Toggle:
      if (std::strcmp(name, "VALUE") == 0) return "OFF";
      break;
    case GuiClass::Canvas:
      if (std::strcmp(name, "BUFFER") == 0) return "SINGLE";
      break;
    default:
      break;
  }
  return nullptr;
}

// A menu's ancestor is the dialog that shows it.
GuiElement* ancestor(const GuiElement* e) {
  // The parent goes first; the owner dialog matters only for a menu at the root of its own tree.
  if (e->parent) return e->parent;
  return e->owner_dialog;
}

// Binds name to function, or unbinds it for a null one; gives the binding replaced.
template <class F> GuiBinding bind(const char* name, GuiCallbackKind kind, F function) {
  GuiBinding before;
  if (!name) return before;
  auto it = g_callbacks.find(name);
  if (it != g_callbacks.end()) before = it->second;
  if (function) {
    // Functions of every kind share one stored pointer type. Each must be cast back to its exact
    // type before the call, and kind records which type that is.
    g_callbacks[name] = GuiBinding{kind, reinterpret_cast<void (*)()>(function)};
  } else if (it != g_callbacks.end()) {
    g_callbacks.erase(it);
  }
  return before;
}

// bind, giving the function replaced when it was of the same kind, else null.
template <class F> F rebind(const char* name, GuiCallbackKind kind, F function) {
  const GuiBinding before = bind(name, kind, function);
  // A function of another kind is not returned, since the caller would call it with the wrong
  // signature. Rebinding a name from Element to ElementInt therefore gives null, although a
  // binding was replaced.
  return before.kind == kind ? reinterpret_cast<F>(before.function) : nullptr;
}

}  // namespace

std::vector<std::unique_ptr<GuiElement>>& gui_all_elements() {
  static std::vector<std::unique_ptr<GuiElement>> elements;
  return elements;
}

GuiElement* gui_new_element(GuiClass cls) {
  auto e = std::make_unique<GuiElement>();
  e->cls = cls;
  gui_all_elements().push_back(std::move(e));
  // The raw pointer survives growth of the vector, because only the owning pointers move, not the
  // elements.
  return gui_all_elements().back().get();
}

void gui_adopt(GuiElement* parent, GuiElement* child) {
  // The first parent wins, so an element never appears in two child lists or twice in one.
  if (!parent || !child || child->parent) return;
  child->parent = parent;
  parent->children.push_back(child);
}

const char* gui_class_name(GuiClass cls) {
  switch (cls) {
    case GuiClass::Dialog: return "dialog";
    case GuiClass::VBox: return "vbox";
    case GuiClass::HBox: return "hbox";
    case GuiClass::Frame: return "frame";
    case GuiClass::Fill: return "fill";
    case GuiClass::Label: return "label";
    case GuiClass::Button: return "button";
    case GuiClass::Toggle: return "toggle";
    case GuiClass::Valuator: return "val";
    case GuiClass::Menu: return "menu";
    case GuiClass::Submenu: return "submenu";
    case GuiClass::MenuItem: return "item";
    case GuiClass::Separator: return "separator";
    case GuiClass::Image: return "image";
    case GuiClass::Canvas: return "glcanvas";
  }
  return "";
}

const char* gui_own_attribute(const GuiElement* e, const char* name) {
  if (!e || !name) return nullptr;
  auto it = e->attributes.find(name);
  return it == e->attributes.end() ? nullptr : it->second;
}

void gui_store_copy(GuiElement* e, const std::string& name, const std::string& value) {
  std::string& copy = e->owned[name];
  copy = value;
  // The pointer leads into the string held in owned, whose map node does not move. Storing the
  // same name again may reallocate the text, so pointers read earlier must not be kept across it.
  e->attributes[name] = copy.c_str();
  gui_native_attribute_changed(e, name.c_str());
}

bool gui_value_is(const char* value, const char* word) {
  return value && strcasecmp(value, word) == 0;
}

GuiElement* gui_dialog_of(GuiElement* e) {
  // The walk starts at the element itself, so a dialog gives itself; a menu item climbs through
  // its menu to the owner dialog.
  for (; e; e = ancestor(e))
    if (e->cls == GuiClass::Dialog) return e;
  return nullptr;
}

void gui_set_attribute(GuiElement* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (value) {
    e->attributes[name] = value;
  } else {
    e->attributes.erase(name);
  }
  // A copy made earlier is no longer the value; drop it unless the caller handed it back.
  auto copy = e->owned.find(name);
  // Addresses are compared, not texts. When the caller passes back the pointer it got for this
  // name, erasing the copy would free the very text just stored.
  if (copy != e->owned.end() && copy->second.c_str() != value) e->owned.erase(copy);
  gui_native_attribute_changed(e, name);
}

void gui_set_attribute_format(GuiElement* e, const char* name, const char* format, ...) {
  if (!e || !name || !format) return;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a list copied beforehand.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // The measured length leaves out the terminator: "%dx%d" with 80 and 18 measures 5, is written
    // into 6 bytes, then cut back to 5. A zero or negative length skips this and stores an empty
    // text.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  gui_store_copy(e, name, text);
}

GuiElement* gui_set_attributes(GuiElement* e, const char* text) {
  if (!e || !text) return e;
  const char* p = text;
  // Splits at commas, then at the first equals sign: "SIZE=80x18, ACTIVE = NO" stores SIZE as
  // "80x18" and ACTIVE as "NO". Pieces without an equals sign or with a blank name are skipped.
  // There is no quoting, so a value cannot contain a comma.
  while (*p) {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    std::string pair(p, end);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(" \t");
        size_t b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
      };
      std::string name = trim(pair.substr(0, eq));
      if (!name.empty()) gui_store_copy(e, name, trim(pair.substr(eq + 1)));
    }
    // Steps over the comma, or stays on the terminator so that the loop ends.
    p = *end ? end + 1 : end;
  }
  return e;
}

const char* gui_get_attribute(GuiElement* e, const char* name) {
  if (!e || !name) return nullptr;
  if (std::strcmp(name, "WID") == 0) return gui_native_wid(e);
  // A live native value takes precedence over the stored one. Its text sits in a single buffer per
  // element, so the next live read on the same element may overwrite it.
  if (gui_native_live_value(e, name, &e->live)) return e->live.c_str();
  if (const char* own = gui_own_attribute(e, name)) return own;
  if (inherited_name(name)) {
    // The nearest ancestor with a value of its own wins. Ancestors' defaults are not consulted;
    // only the element's own class supplies a default.
    for (GuiElement* a = ancestor(e); a; a = ancestor(a))
      if (const char* v = gui_own_attribute(a, name)) return v;
  }
  return default_attribute(e, name);
}

void gui_set_global(const char* name, const char* value) {
  if (!name) return;
  if (value) {
    g_globals[name] = value;
  } else {
    g_globals.erase(name);
  }
}

const char* gui_get_global(const char* name) {
  if (!name) return nullptr;
  auto it = g_globals.find(name);
  return it == g_globals.end() ? nullptr : it->second;
}

GuiElement* gui_set_handle(const char* name, GuiElement* e) {
  if (!name) return nullptr;
  GuiElement* before = gui_get_handle(name);
  if (e) {
    g_handles[name] = e;
  } else {
    g_handles.erase(name);
  }
  return before;
}

GuiElement* gui_get_handle(const char* name) {
  if (!name) return nullptr;
  auto it = g_handles.find(name);
  return it == g_handles.end() ? nullptr : it->second;
}

GuiCallback gui_register_callback(const char* name, GuiCallback f) {
  return rebind(name, GuiCallbackKind::Element, f);
}
GuiCallbackInt gui_register_callback(const char* name, GuiCallbackInt f) {
  return rebind(name, GuiCallbackKind::ElementInt, f);
}
GuiCallbackDouble gui_register_callback(const char* name, GuiCallbackDouble f) {
  return rebind(name, GuiCallbackKind::ElementDouble, f);
}
GuiCallbackSize gui_register_callback(const char* name, GuiCallbackSize f) {
  return rebind(name, GuiCallbackKind::ElementSize, f);
}
GuiIdleCallback gui_register_callback(const char* name, GuiIdleCallback f) {
  return rebind(name, GuiCallbackKind::Idle, f);
}
// A literal nullptr would be ambiguous among the function pointer overloads; this exact match
// resolves it. The kind is irrelevant here, as a null function only unbinds.
void gui_register_callback(const char* name, std::nullptr_t) {
  bind(name, GuiCallbackKind::None, static_cast<GuiCallback>(nullptr));
}

GuiBinding gui_binding(const char* name) {
  // A null or unknown name gives kind None, so the result of gui_own_attribute can be passed in
  // unchecked.
  if (!name) return GuiBinding{};
  auto it = g_callbacks.find(name);
  return it == g_callbacks.end() ? GuiBinding{} : it->second;
}

void gui_clear_callbacks() {
  g_callbacks.clear();
  g_handles.clear();
  g_globals.clear();
}

bool gui_has_callback(GuiElement* e, const char* event) {
  return gui_binding(gui_own_attribute(e, event)).kind != GuiCallbackKind::None;
}

int gui_dispatch(GuiElement* e, const char* event, const GuiEventArgs& args) {
  if (!e) return GUI_CONTINUE;
  // Looked up now, so a name bound after the element was made still counts.
  GuiBinding b = gui_binding(gui_own_attribute(e, event));
  // Found before the call, so hiding the dialog afterwards needs no walk through the tree.
  GuiElement* dialog = gui_dialog_of(e);
  RunningCallback running(dialog);
  int result = GUI_CONTINUE;
  switch (b.kind) {
    case GuiCallbackKind::Element:
      result = reinterpret_cast<GuiCallback>(b.function)(e);
      break;
    case GuiCallbackKind::ElementInt:
      // An event with too few values for the bound kind does not call the function: a size
      // callback needs ints to be 2, so an event carrying one integer is dropped.
      if (args.ints < 1) return GUI_CONTINUE;
      result = reinterpret_cast<GuiCallbackInt>(b.function)(e, args.i1);
      break;
    case GuiCallbackKind::ElementDouble:
      if (!args.has_double) return GUI_CONTINUE;
      result = reinterpret_cast<GuiCallbackDouble>(b.function)(e, args.d);
      break;
    case GuiCallbackKind::ElementSize:
      if (args.ints < 2) return GUI_CONTINUE;
      result = reinterpret_cast<GuiCallbackSize>(b.function)(e, args.i1, args.i2);
      break;
    // Covers an unbound name and also an idle function, which takes no element and cannot answer
    // an event.
    default:
      return GUI_CONTINUE;
  }
  if (result == GUI_CLOSE) {
    // The callback may have been the last thing to touch the tree (the exit callback frees
    // the application's record); the element itself stays valid until gui_close.
    gui_hide_dialog(dialog);
    g_callback_closed_loop = true;
  }
  return result;
}

int gui_call_idle(bool* bound) {
  // Looked up on every call, so the idle function can be replaced or unbound between calls. The
  // bound output separates having no idle function from one that answered GUI_CONTINUE.
  GuiBinding b = gui_binding(GUI_IDLE_NAME);
  *bound = b.kind == GuiCallbackKind::Idle;
  if (!*bound) return GUI_CONTINUE;
  // A count rather than a flag, so an idle call nested in another does not mark the windows free
  // when it returns.
  ++g_idle_running;
  int result = reinterpret_cast<GuiIdleCallback>(b.function)();
  --g_idle_running;
  if (result == GUI_CLOSE) g_callback_closed_loop = true;
  return result;
}

int gui_close_request(GuiElement* dialog) {
  int result = gui_dispatch(dialog, "CLOSE_CB", GuiEventArgs{});
  // GUI_CLOSE has hidden it already; any other answer lets the close box hide it.
  if (result != GUI_CLOSE) gui_hide_dialog(dialog);
  return result;
}

void gui_hide_dialog(GuiElement* dialog) {
  if (!dialog || !dialog->visible) return;
  // Cleared before the native call, so a repeated request during it returns at once.
  dialog->visible = false;
  gui_native_hide(dialog);
}

bool gui_any_dialog_visible() {
  for (auto& e : gui_all_elements())
    if (e->cls == GuiClass::Dialog && e->visible) return true;
  return false;
}

void gui_deliver_command(GuiElement* e, const char* event, const GuiEventArgs& args) {
  // An element outside any dialog is held only while the idle function runs.
  if (busy(gui_dialog_of(e))) {
    g_held.push_back(HeldCommand{e, event, args});
    return;
  }
  gui_dispatch(e, event, args);
}

void gui_deliver_close(GuiElement* dialog) {
  if (!busy(dialog)) {
    gui_close_request(dialog);
  } else if (dialog && dialog->shown_outside_loops) {
    gui_request_loop_end();
  } else {
    // The event name marks this entry as a close request, which gui_run_held_commands recognises
    // and sends through gui_close_request.
    g_held.push_back(HeldCommand{dialog, "CLOSE_CB", GuiEventArgs{}});
  }
}

void gui_run_held_commands() {
  // The index advances only past busy entries, so one blocked window does not hold up commands for
  // the others.
  for (size_t i = 0; i < g_held.size();) {
    if (busy(gui_dialog_of(g_held[i].element))) {
      ++i;
      continue;
    }
    // Copied out and erased before it runs, because the command may add to the queue or re-enter
    // this function, which would invalidate a reference or index into it.
    HeldCommand command = g_held[i];
    g_held.erase(g_held.begin() + static_cast<std::ptrdiff_t>(i));
    // Plain dispatch would leave the window open when nothing is bound to CLOSE_CB or the answer
    // is not GUI_CLOSE.
    if (command.event == "CLOSE_CB" && command.element->cls == GuiClass::Dialog) {
      gui_close_request(command.element);
    } else {
      gui_dispatch(command.element, command.event.c_str(), command.args);
    }
    // The command may have ended the loop, or held or run others: start again from the front.
    if (gui_loop_end_requested() || g_callback_closed_loop) return;
    // Entries passed over earlier get another look: with a blocked entry ahead of a free one, the
    // blocked one is tested again after the free one has run.
    i = 0;
  }
}

void gui_drop_held_commands() { g_held.clear(); }
