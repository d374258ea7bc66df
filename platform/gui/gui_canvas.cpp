// Drawing into an OpenGL canvas.
#include "platform/gui/gui_element.h"
#include "platform/gui/gui_native.h"

// Both calls forward only a non-null Canvas element to the native layer; anything else is silently
// ignored.
void gl_canvas_make_current(GuiElement* canvas) {
  if (canvas && canvas->cls == GuiClass::Canvas) gui_native_make_current(canvas);
}

void gl_canvas_swap_buffers(GuiElement* canvas) {
  if (canvas && canvas->cls == GuiClass::Canvas) gui_native_swap_buffers(canvas);
}
