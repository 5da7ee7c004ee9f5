#pragma once

typedef struct _GtkWidget GtkWidget;

namespace talvoro::testing {

// Whether a window manager has taken the top-level window in: it sits in a
// frame of the manager's instead of straight under the root window.
bool inWindowManagerFrame(GtkWidget* toplevel);

}  // namespace talvoro::testing
