#include "kit/platform_helpers.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/sequence.h"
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

// GTK makes a message box's texts selectable, so Tab stops on each of them
// between the buttons; they are read with the box and need no stop.
void keepTabOnButtons(GtkMessageDialog* dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
  if (area == nullptr || !GTK_IS_CONTAINER(area)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (GTK_IS_LABEL(child->data)) gtk_label_set_selectable(GTK_LABEL(child->data), FALSE);
  }
  g_list_free(children);
}

// A class whose ATK method of type `Method` (a function pointer) was
// replaced, with the class's own method.
template <typename Method>
struct Replaced {
  GType type;
  Method original;
};

// Every class whose method of that type was replaced.
template <typename Method>
std::vector<Replaced<Method>>& replacedClasses() {
  static std::vector<Replaced<Method>> all;
  return all;
}

// The own method of the nearest class of `object` whose method was
// replaced (a class made later inherits the replacement); none when no
// class of it was.
template <typename Method>
Method originalOf(AtkObject* object) {
  Method original = nullptr;
  for (GType type = G_OBJECT_TYPE(object); type != 0 && original == nullptr; type = g_type_parent(type)) {
    for (auto const& entry : replacedClasses<Method>()) {
      if (entry.type == type) original = entry.original;
    }
  }
  return original;
}

using GetAttributes = AtkAttributeSet* (*)(AtkObject*);
using RefStateSet = AtkStateSet* (*)(AtkObject*);

// A control's spoken value: ATK has no call for it, so the accessible's class
// answers the "valuetext" attribute, which a screen reader reads instead of
// the bare number, from the function kept on the object.
using ValueText = std::function<wxString()>;
constexpr char const kValueTextKey[] = "talvoro-value-text";

AtkAttributeSet* attributesWithValueText(AtkObject* object) {
  auto const original = originalOf<GetAttributes>(object);
  AtkAttributeSet* set = original != nullptr ? original(object) : nullptr;
  auto const* text = static_cast<ValueText const*>(g_object_get_data(G_OBJECT(object), kValueTextKey));
  // The bus may still hold an object whose control is gone.
  bool const alive = !GTK_IS_ACCESSIBLE(object) || gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) != nullptr;
  if (text == nullptr || !alive) return set;
  wxString const said = (*text)();
  if (said.empty()) return set;
  auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  attribute->name = g_strdup("valuetext");
  attribute->value = g_strdup(said.utf8_str());
  return g_slist_prepend(set, attribute);
}

void provideValueText(AtkObject* accessible, ValueText value) {
  auto* type = ATK_OBJECT_GET_CLASS(accessible);
  if (type->get_attributes != attributesWithValueText) {
    replacedClasses<GetAttributes>().push_back({G_TYPE_FROM_CLASS(type), type->get_attributes});
    type->get_attributes = attributesWithValueText;
  }
  g_object_set_data_full(G_OBJECT(accessible), kValueTextKey, new ValueText(std::move(value)),
                         [](gpointer kept) { delete static_cast<ValueText*>(kept); });
}

// The toolkit tells a screen reader that the menu item the keyboard is on
// is focused, but that item's state does not say so: a screen reader that reads the state afresh
// (the first time it meets the item, so the first F10 of a session) drops
// the focus event. The classes of menu items add the state for it.
AtkStateSet* statesWithMenuFocus(AtkObject* object) {
  auto const original = originalOf<RefStateSet>(object);
  AtkStateSet* set = original != nullptr ? original(object) : atk_state_set_new();
  if (set == nullptr || !atk_state_set_contains_state(set, ATK_STATE_SELECTED)) return set;
  // The keyboard is on the innermost selected item: one whose submenu, if
  // any, has nothing selected.
  GtkWidget* item = GTK_IS_ACCESSIBLE(object) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) : nullptr;
  if (item == nullptr || !GTK_IS_MENU_ITEM(item)) return set;
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
  bool const inner = submenu == nullptr || !GTK_IS_MENU_SHELL(submenu) ||
                     gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(submenu)) == nullptr;
  if (inner) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

// A list's cell answers "no header cells" (a list has no row headers) with
// no array at all, and the accessibility bridge then frees that missing
// array (GLib-CRITICAL g_ptr_array_unref) each time a screen reader reads a
// cell, as it does when a dialog closes back to a list. The cells answer an
// empty array instead.
using HeaderCells = GPtrArray* (*)(AtkTableCell*);

struct HeadersOf {
  GType type;
  HeaderCells columns;
  HeaderCells rows;
};

std::vector<HeadersOf>& headerOverrides() {
  static std::vector<HeadersOf> all;
  return all;
}

HeadersOf const* headersFor(AtkTableCell* cell) {
  for (GType type = G_OBJECT_TYPE(cell); type != 0; type = g_type_parent(type)) {
    for (auto const& entry : headerOverrides()) {
      if (entry.type == type) return &entry;
    }
  }
  return nullptr;
}

GPtrArray* headersOrNone(HeaderCells original, AtkTableCell* cell) {
  GPtrArray* found = original != nullptr ? original(cell) : nullptr;
  return found != nullptr ? found : g_ptr_array_new_with_free_func(g_object_unref);
}

GPtrArray* columnHeadersOrNone(AtkTableCell* cell) {
  HeadersOf const* kept = headersFor(cell);
  return headersOrNone(kept != nullptr ? kept->columns : nullptr, cell);
}

GPtrArray* rowHeadersOrNone(AtkTableCell* cell) {
  HeadersOf const* kept = headersFor(cell);
  return headersOrNone(kept != nullptr ? kept->rows : nullptr, cell);
}

// Names a message box by its title as it appears (see nameMessageBoxesByTitle).
gboolean nameMessageBoxOnMap(GSignalInvocationHint*, guint count, GValue const* values, gpointer) {
  if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (object == nullptr || !GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
  keepTabOnButtons(GTK_MESSAGE_DIALOG(object));
  char const* title = gtk_window_get_title(GTK_WINDOW(object));
  if (title == nullptr || *title == '\0') return TRUE;
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(object))) atk_object_set_name(accessible, title);
  return TRUE;
}

AtkObject* accessibleOf(wxWindow* window) {
  GtkWidget* widget = window != nullptr ? accessibleWidget(window) : nullptr;
  return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

// `from` keeps one relation of the kind, to `to` alone.
void relateOnly(AtkObject* from, AtkRelationType type, AtkObject* to) {
  AtkRelationSet* set = atk_object_ref_relation_set(from);
  while (AtkRelation* old = atk_relation_set_get_relation_by_type(set, type)) atk_relation_set_remove(set, old);
  g_object_unref(set);
  atk_object_add_relationship(from, type, to);
}

// Labelled-by and label-for (or described-by and description-for) both ways.
void tie(AtkObject* control, AtkRelationType toText, AtkObject* text, AtkRelationType toControl) {
  relateOnly(control, toText, text);
  relateOnly(text, toControl, control);
}

// Keyboard focus for an entry without GTK's select-all (see focusWithoutSelecting).
void grabWithoutSelecting(GtkWidget* widget, gpointer) {
  g_signal_stop_emission_by_name(widget, "grab-focus");
  gtk_entry_grab_focus_without_selecting(GTK_ENTRY(widget));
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

// Tells a screen reader that a top-level window came on the screen (see
// reportWindowsShown).
gboolean reportShownOnMapEvent(GSignalInvocationHint*, guint count, GValue const* values, gpointer) {
  if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_TOPLEVEL) return TRUE;
  GtkWidget* widget = GTK_WIDGET(object);
  if (!gtk_widget_get_mapped(widget)) return TRUE;
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
    atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
  }
  return TRUE;
}

void reportWindowsShown() {
  static bool const installed = [] {
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, reportShownOnMapEvent, nullptr,
                               nullptr);
    return true;
  }();
  (void)installed;
}

void reportMenuFocus() {
  static bool const installed = [] {
    // The check and radio items' own answers start from this class's, so
    // replacing it alone covers them (replacing theirs too would loop).
    GType const type = GTK_TYPE_MENU_ITEM_ACCESSIBLE;
    // Kept for the program's life, as the replacement is.
    auto* type_class = static_cast<AtkObjectClass*>(g_type_class_ref(type));
    if (type_class->ref_state_set != statesWithMenuFocus) {
      replacedClasses<RefStateSet>().push_back({type, type_class->ref_state_set});
      type_class->ref_state_set = statesWithMenuFocus;
    }
    return true;
  }();
  (void)installed;
}

void answerEmptyCellHeaders() {
  static bool const installed = [] {
    // Each kind of cell holds its own copy of the cell calls.
    for (GType type : {GTK_TYPE_CELL_ACCESSIBLE, GTK_TYPE_RENDERER_CELL_ACCESSIBLE, GTK_TYPE_TEXT_CELL_ACCESSIBLE,
                       GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE, GTK_TYPE_IMAGE_CELL_ACCESSIBLE,
                       GTK_TYPE_CONTAINER_CELL_ACCESSIBLE}) {
      // Kept for the program's life, as the replacement is.
      gpointer type_class = g_type_class_ref(type);
      auto* calls = static_cast<AtkTableCellIface*>(g_type_interface_peek(type_class, ATK_TYPE_TABLE_CELL));
      if (calls == nullptr || calls->get_column_header_cells == columnHeadersOrNone) continue;
      headerOverrides().push_back({type, calls->get_column_header_cells, calls->get_row_header_cells});
      calls->get_column_header_cells = columnHeadersOrNone;
      calls->get_row_header_cells = rowHeadersOrNone;
    }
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

void setAccessibleValue(wxWindow* window, wxString const& name, std::function<wxString()> value) {
  if (window == nullptr) return;
  GtkWidget* widget = accessibleWidget(window);
  if (widget == nullptr) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible == nullptr) return;
  atk_object_set_name(accessible, name.utf8_str());
  if (value) provideValueText(accessible, std::move(value));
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
  if (window == nullptr) return;
  window->SetToolTip(text);
  // Said as the tool tip by default; set, so it stays the help text even
  // where the toolkit would take another text.
  if (AtkObject* accessible = accessibleOf(window)) atk_object_set_description(accessible, text.utf8_str());
}

void labelWith(wxWindow* control, wxWindow* label) {
  AtkObject* named = accessibleOf(control);
  AtkObject* caption = accessibleOf(label);
  if (named == nullptr || caption == nullptr) return;
  auto* text = dynamic_cast<wxStaticText*>(label);
  atk_object_set_name(named, (text != nullptr ? text->GetLabelText() : label->GetLabel()).utf8_str());
  // GTK's own idea of the label (a mnemonic label) agrees, so it adds nothing else.
  GtkWidget* labelWidget = accessibleWidget(label);
  if (labelWidget != nullptr && GTK_IS_LABEL(labelWidget)) {
    gtk_label_set_mnemonic_widget(GTK_LABEL(labelWidget), accessibleWidget(control));
  }
  tie(named, ATK_RELATION_LABELLED_BY, caption, ATK_RELATION_LABEL_FOR);
}

void describeWith(wxWindow* control, wxWindow* help, wxString const& text) {
  setAccessibleDescription(control, text);
  AtkObject* described = accessibleOf(control);
  AtkObject* helpText = accessibleOf(help);
  if (described == nullptr || helpText == nullptr) return;
  tie(described, ATK_RELATION_DESCRIBED_BY, helpText, ATK_RELATION_DESCRIPTION_FOR);
}

void labelGroup(wxStaticBox* box) {
  auto* frame = box != nullptr ? static_cast<GtkWidget*>(box->GetHandle()) : nullptr;
  if (frame == nullptr || !GTK_IS_FRAME(frame)) return;
  AtkObject* group = gtk_widget_get_accessible(frame);
  GtkWidget* caption = gtk_frame_get_label_widget(GTK_FRAME(frame));
  atk_object_set_name(group, box->GetLabelText().utf8_str());
  if (caption == nullptr) return;
  tie(group, ATK_RELATION_LABELLED_BY, gtk_widget_get_accessible(caption), ATK_RELATION_LABEL_FOR);
}

void focusWithoutSelecting(wxTextCtrl* box) {
  GtkWidget* widget = box != nullptr ? box->GetConnectWidget() : nullptr;
  if (widget == nullptr || !GTK_IS_ENTRY(widget)) return;
  g_signal_connect(widget, "grab-focus", G_CALLBACK(grabWithoutSelecting), nullptr);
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

bool startWatched(std::vector<std::string> const& argv, StartWatch watch) {
  if (argv.empty()) return false;
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers;
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  int const failed = posix_spawnp(&child, pointers[0], nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  // How soon the child failed, measured by the machine's clock on both ends
  // (here and on the watching thread); compared with no other stamp.
  auto const started = std::chrono::steady_clock::now();
  try {
    // Waits for the child on a sequence of its own, which ends with it.
    talvoro::Sequence("child-watch").post([child, started, watch = std::move(watch)] {
      int status = 0;
      pid_t done = 0;
      do {
        done = waitpid(child, &status, 0);
      } while (done < 0 && errno == EINTR);
      if (done != child) return;
      bool const succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (succeeded || std::chrono::steady_clock::now() - started > watch.window) return;
      if (watch.post && watch.failed) watch.post(watch.failed);
    });
  } catch (std::system_error const& e) {
    // No thread to wait with: the program runs on, and is reaped only by
    // the end of this process.
    spdlog::warn("kit: nothing waits for {} ({})", argv.front(), e.what());
  }
  return true;
}

bool launchBrowser(std::string const& address, std::function<void()> failed) {
  // "--" would be taken as a file name by xdg-open; an address that starts
  // with "-" is refused instead of being read as an option.
  if (address.empty() || address.front() == '-') return false;
  StartWatch watch;
  watch.post = [](std::function<void()> task) {
    // The same way back as the program's executor takes.
    if (auto* app = wxAppConsole::GetInstance()) app->CallAfter(std::move(task));
  };
  watch.failed = std::move(failed);
  return startWatched({"xdg-open", address}, std::move(watch));
}

}  // namespace kit
