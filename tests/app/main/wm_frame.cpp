// Kept apart from the tests: Xlib's macros clash with GoogleTest's names.
#include "tests/app/main/wm_frame.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace talvoro::testing {

bool inWindowManagerFrame(GtkWidget* toplevel) {
  GdkWindow* gdk = gtk_widget_get_window(toplevel);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, GDK_WINDOW_XID(gdk), &root, &parent, &children, &count)) return false;
  if (children != nullptr) XFree(children);
  return parent != 0 && parent != root;
}

}  // namespace talvoro::testing
