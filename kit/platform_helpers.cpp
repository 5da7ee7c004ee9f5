#include "kit/platform_helpers.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>
#include <langinfo.h>
#include <strings.h>

#include <chrono>
#include <clocale>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "kit/rules.h"

namespace kit {
namespace {

// The widget a screen reader sees for a window: the tree view inside a data
// view (its handle is the scrolled window around it), else the widget that
// takes the window's input.
GtkWidget* accessibleWidget(wxWindow* window) {
  if (auto* dataView = dynamic_cast<wxDataViewCtrl*>(window)) return dataView->GtkGetTreeView();
  if (GtkWidget* connect = window->GetConnectWidget()) return connect;
  return window->GetHandle();
}

// Names a message box by its title as it appears (see nameMessageBoxesByTitle).
gboolean nameMessageBoxOnMap(GSignalInvocationHint*, guint count, GValue const* values, gpointer) {
  if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (object == nullptr || !GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
  char const* title = gtk_window_get_title(GTK_WINDOW(object));
  if (title == nullptr || *title == '\0') return TRUE;
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(object))) atk_object_set_name(accessible, title);
  return TRUE;
}

bool utf8Characters() {
  char const* set = nl_langinfo(CODESET);
  return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
}

}  // namespace

bool useUtf8Characters() {
  if (utf8Characters()) return true;
  for (char const* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && utf8Characters()) return true;
  }
  return false;
}

void exposeAsDialog(wxWindow* dialog) {
  auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
  if (widget == nullptr) return;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_role(accessible, ATK_ROLE_DIALOG);
}

void exposeTextEntry(wxDialog& dialog, wxString const& boxName) {
  exposeAsDialog(&dialog);
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* box = dynamic_cast<wxTextCtrl*>(child)) {
      setAccessibleValue(box, boxName, {});
      return;
    }
  }
}

void nameMessageBoxesByTitle() {
  static bool const installed = [] {
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, nameMessageBoxOnMap, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

bool highContrast() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.a11y.interface", TRUE);
  if (schema == nullptr) return false;
  bool on = false;
  if (g_settings_schema_has_key(schema, "high-contrast")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    on = g_settings_get_boolean(settings, "high-contrast");
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return on;
}

void setAccessibleValue(wxWindow* window, wxString const& name, std::function<wxString()>) {
  if (window == nullptr) return;
  GtkWidget* widget = accessibleWidget(window);
  if (widget == nullptr) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible != nullptr) atk_object_set_name(accessible, name.utf8_str());
}

wxString accessibleName(wxWindow* window) {
  if (window == nullptr) return {};
  GtkWidget* widget = accessibleWidget(window);
  if (widget == nullptr) return {};
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  char const* name = accessible != nullptr ? atk_object_get_name(accessible) : nullptr;
  return name != nullptr ? wxString::FromUTF8(name) : wxString();
}

void setAccessibleDescription(wxWindow* window, wxString const& text) {
  if (window != nullptr) window->SetToolTip(text);
}

void notifyValueChanged(wxWindow*) {}

void setPictureSize(wxDataViewColumn* column, int size) {
  if (column == nullptr) return;
  auto* gtkColumn = GTK_TREE_VIEW_COLUMN(column->GetGtkHandle());
  if (gtkColumn == nullptr) return;
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtkColumn));
  for (GList* cell = cells; cell != nullptr; cell = cell->next) {
    if (GTK_IS_CELL_RENDERER_PIXBUF(cell->data)) {
      gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(cell->data), size, size);
    }
  }
  g_list_free(cells);
}

void growToFit(wxWindow* window) {
  if (window == nullptr) return;
  wxWindow* top = wxGetTopLevelParent(window);
  if (top == nullptr) return;
  top->Layout();
  wxSize const now = top->GetSize();
  wxSize const best = top->GetBestSize();
  top->SetSize(wxSize(std::max(now.x, best.x), std::max(now.y, best.y)));
}

bool isHelpKey(wxKeyEvent const& event) {
  return isHelpKeyCode(event.GetKeyCode(), event.GetModifiers());
}

bool isRefreshKey(wxKeyEvent const& event) {
  return isRefreshKeyCode(event.GetKeyCode(), event.GetModifiers());
}

std::string resourcesDir() {
  // The install layout keeps every resource in <prefix>/Resources.
  wxFileName dir(wxStandardPaths::Get().GetInstallPrefix(), "");
  dir.AppendDir("Resources");
  return dir.GetPath().utf8_string();
}

void cancelNativeDialog(wxWindow& dialog) {
  auto* widget = static_cast<GtkWidget*>(dialog.GetHandle());
  if (widget != nullptr && GTK_IS_DIALOG(widget)) gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
}

bool launchBrowser(std::string const& address) {
  // "--" would be taken as a file name by xdg-open; an address that starts
  // with "-" is refused instead of being read as an option.
  if (address.empty() || address.front() == '-') return false;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char program[] = "xdg-open";
  std::string argument = address;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t child = 0;
  int const failed = posix_spawnp(&child, program, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  // xdg-open normally hands the address on and ends at once, its status
  // telling whether a browser took it. Where it runs the browser itself it
  // stays: after a short wait that counts as started, and a thread reaps it.
  for (int waited = 0; waited < 150; ++waited) {
    int status = 0;
    pid_t const done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

}  // namespace kit
